#include "pages/line_breaks.h"

#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace {

const QString kNoLineStart = QStringLiteral(
    "、。，．・：；？！゛゜ヽヾゝゞ々ー）］｝」』】〕〉》’”"
    "ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ"
    ",.:;?!)]}");
const QString kNoLineEnd = QStringLiteral("（［｛「『【〔〈《‘“([{");

bool MayBreakBefore(const QString& line, qsizetype at)
{
    return !kNoLineStart.contains(line[at]) && !kNoLineEnd.contains(line[at - 1]);
}

// The end of the row that begins at start, for a rest of line wider than
// width: at least one character, as many as fit, less those the rules move
// on to the next row.
qsizetype RowEnd(const QString& line, qsizetype start, const QFontMetrics& metrics, int width)
{
    qsizetype fits = start + 1;
    while (metrics.horizontalAdvance(line.mid(start, fits + 1 - start)) <= width)
        ++fits;
    for (qsizetype at = fits; at > start; --at) {
        if (MayBreakBefore(line, at))
            return at;
    }
    return fits;
}

}  // namespace

QString BreakLongLines(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList rows;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        qsizetype start = 0;
        while (metrics.horizontalAdvance(line.mid(start)) > width) {
            const qsizetype end = RowEnd(line, start, metrics, width);
            rows << line.mid(start, end - start);
            start = end;
        }
        rows << line.mid(start);
    }
    return rows.join(QLatin1Char('\n'));
}
