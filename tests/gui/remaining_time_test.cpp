// The remaining time under the progress bars of the backup and restore runs:
// its label text. The estimate is tested with the backup set runs
// (tests/unit/backupset/remaining_estimate_test.cpp).
#include "pages/remaining_time.h"

#include <QtTest>

#include <chrono>

class RemainingTimeTest : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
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
    QCOMPARE(RemainingTimeText(std::chrono::seconds(seconds)), text);
}

QTEST_APPLESS_MAIN(RemainingTimeTest)
#include "remaining_time_test.moc"
