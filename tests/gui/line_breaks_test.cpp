// Breaking message lines too wide for the screen by the rules of Japanese
// text.
#include "pages/dialog_units.h"
#include "pages/line_breaks.h"

#include <QFontMetrics>
#include <QtTest>

class LineBreaksTest : public QObject {
    Q_OBJECT

private slots:
    void breaksOnlyLinesWiderThanTheRoom();
    void beginsNoRowWithAClosingMarkOrSmallKana_data();
    void beginsNoRowWithAClosingMarkOrSmallKana();
};

namespace {

const QString kNoRowStart = QStringLiteral("、。，．・：；？！ー）」』?!)ぁぃぅぇぉっゃゅょァィゥェォッャュョ");

}  // namespace

void LineBreaksTest::breaksOnlyLinesWiderThanTheRoom()
{
    const QFontMetrics metrics(DialogFont());
    const QString text = QStringLiteral("次のファイルはバックアップできません。\nC:\\Korvale\\a.kvm");
    QCOMPARE(BreakLongLines(text, metrics, metrics.horizontalAdvance(text.section('\n', 0, 0))), text);
}

void LineBreaksTest::beginsNoRowWithAClosingMarkOrSmallKana_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("fits");  // the characters that fit the width, the next one may not begin a row
    QTest::newRow("full stop") << QStringLiteral("バックアップできません。よろしいですか?") << 11;
    QTest::newRow("two closing marks") << QStringLiteral("指定されたドライブ」。を選択してください。") << 10;
    QTest::newRow("small tsu") << QStringLiteral("バックアップデータが存在しません。") << 4;
    QTest::newRow("long vowel mark") << QStringLiteral("コルヴェールアプリケーションが動作中です。") << 4;
    QTest::newRow("ASCII question mark") << QStringLiteral("キャンセルしますか? はい") << 9;
    QTest::newRow("after an opening mark") << QStringLiteral("次の「ファイル」を確認してください。") << 3;
}

// The width is that of the first characters that fit: the row they would
// make is shortened so that the next one does not begin with a character
// that may not begin a row (nor does it end with an opening mark).
void LineBreaksTest::beginsNoRowWithAClosingMarkOrSmallKana()
{
    QFETCH(QString, line);
    QFETCH(int, fits);
    const QFontMetrics metrics(DialogFont());
    const int width = metrics.horizontalAdvance(line.left(fits));

    const QStringList rows = BreakLongLines(line, metrics, width).split('\n');
    QVERIFY(rows.size() > 1);
    QCOMPARE(rows.join(QString()), line);
    QVERIFY2(rows.front().size() < fits, qPrintable(rows.join('|')));
    for (const QString& row : rows) {
        QVERIFY2(!row.isEmpty() && !kNoRowStart.contains(row.front()), qPrintable(rows.join('|')));
        QVERIFY2(!row.endsWith(QStringLiteral("「")), qPrintable(rows.join('|')));
        QVERIFY2(row.size() == 1 || metrics.horizontalAdvance(row) <= width, qPrintable(rows.join('|')));
    }
}

QTEST_MAIN(LineBreaksTest)
#include "line_breaks_test.moc"
