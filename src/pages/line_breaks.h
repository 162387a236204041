// Breaking Japanese text into lines of a given width. A line may be broken
// between any two characters, except that no line begins with a closing mark
// or a small kana (、。」）？！ぁっゃー and the like) and no line ends with an
// opening mark (「（ and the like).
#pragma once

class QFontMetrics;
class QString;

// text with a line break added wherever one of its lines is wider than
// width pixels in metrics; the line breaks it has stay as they are. A part
// that cannot be broken by the rules is broken where it reaches the width.
QString BreakLongLines(const QString& text, const QFontMetrics& metrics, int width);
