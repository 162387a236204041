// The remaining time under the progress bars of the backup and restore runs:
// its label text and the estimate from the speed measured since the run (or
// its last wait for the user) began.
#include "pages/remaining_time.h"

#include <QtTest>

#include <chrono>
#include <cstdint>

using namespace std::chrono_literals;

class RemainingTimeTest : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void estimate_data();
    void estimate();
};

void RemainingTimeTest::text_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing left") << qint64(0) << "残り時間 ： 1 分未満";
    QTest::newRow("59 s") << qint64(59) << "残り時間 ： 1 分未満";
    QTest::newRow("one minute") << qint64(60) << "残り時間 ： 約 1 分";
    QTest::newRow("61 s rounds up") << qint64(61) << "残り時間 ： 約 2 分";
    QTest::newRow("59 min") << qint64(3540) << "残り時間 ： 約 59 分";
    QTest::newRow("a second short of an hour") << qint64(3599) << "残り時間 ： 約 1 時間";
    QTest::newRow("one hour") << qint64(3600) << "残り時間 ： 約 1 時間";
    QTest::newRow("one hour and a second") << qint64(3601) << "残り時間 ： 約 1 時間 1 分";
    QTest::newRow("1 h 20 min") << qint64(4800) << "残り時間 ： 約 1 時間 20 分";
    QTest::newRow("25 hours") << qint64(90000) << "残り時間 ： 約 25 時間";
}

void RemainingTimeTest::text()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(CRemainingTime::Text(std::chrono::seconds(seconds))), text);
}

void RemainingTimeTest::estimate_data()
{
    QTest::addColumn<quint64>("restartBytes");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<quint64>("done");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<qint64>("seconds");  // -1: no estimate

    QTest::newRow("still measuring") << quint64(0) << qint64(2999) << quint64(300) << quint64(1000) << qint64(-1);
    QTest::newRow("measured for 3 s") << quint64(0) << qint64(3000) << quint64(300) << quint64(1000) << qint64(7);
    QTest::newRow("nothing moved") << quint64(500) << qint64(10000) << quint64(500) << quint64(1000) << qint64(-1);
    // 400 bytes in 4 s since the restart at 400: 100 bytes a second, not 200.
    QTest::newRow("speed from the restart") << quint64(400) << qint64(4000) << quint64(800) << quint64(2000)
                                            << qint64(12);
    QTest::newRow("rounded to the nearest second")
        << quint64(0) << qint64(4000) << quint64(3000) << quint64(4000) << qint64(1);
    QTest::newRow("large set") << quint64(0) << qint64(60000) << quint64(600000000) << quint64(6000000000)
                               << qint64(540);
    QTest::newRow("all done") << quint64(0) << qint64(5000) << quint64(1000) << quint64(1000) << qint64(0);
    QTest::newRow("done past the total") << quint64(0) << qint64(5000) << quint64(1001) << quint64(1000)
                                         << qint64(-1);
}

void RemainingTimeTest::estimate()
{
    QFETCH(quint64, restartBytes);
    QFETCH(qint64, elapsedMs);
    QFETCH(quint64, done);
    QFETCH(quint64, total);
    QFETCH(qint64, seconds);
    const CRemainingTime::Clock::time_point start = CRemainingTime::Clock::time_point{} + 1h;
    CRemainingTime remaining;
    remaining.Restart(restartBytes, start);

    const auto estimate = remaining.Estimate(done, total, start + std::chrono::milliseconds(elapsedMs));
    QCOMPARE(estimate ? qint64(estimate->count()) : qint64(-1), seconds);
}

QTEST_APPLESS_MAIN(RemainingTimeTest)
#include "remaining_time_test.moc"
