/*
 * Supplies the dialog and title fonts and converts template geometry to pixels. A DialogUnits
 * measures its font once, when built, and its conversions scale by those two base sizes through
 * MulDiv, so a changed font needs a new object.
 */
#include "pages/dialog_units.h"

#include <QFontMetrics>

namespace {

constexpr const char* kDialogFamily = "IPAPGothic";
constexpr int kDialogPointSize = 9;
constexpr int kTitleCellPixels = 18;

// a * b / c rounded to the nearest, as MulDiv does.
int MulDiv(int a, int b, int c)
{
    // The product is taken in 64 bits so that it cannot overflow. 75 units at base 7 give (525 +
    // 2) / 4 = 131.
    return int((static_cast<long long>(a) * b + c / 2) / c);
}

}  // namespace

QFont DialogFont()
{
    QFont font(QString::fromLatin1(kDialogFamily), kDialogPointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont TitleFont()
{
    QFont font = DialogFont();
    font.setBold(true);
    font.setPixelSize(kTitleCellPixels);
    // A pixel size sets the em; the cell (ascent + descent) may be taller.
    const int cell = QFontMetrics(font).height();
    // The size shrinks in proportion: a cell of 24 pixels at size 18 gives 18 * 18 / 24, rounded
    // to 14.
    if (cell > kTitleCellPixels)
        font.setPixelSize(MulDiv(kTitleCellPixels, kTitleCellPixels, cell));
    return font;
}

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Halves the rounding over 52 letters: 370 pixels give 370 / 26 = 14, then (14 + 1) / 2 = 7.
    m_nBaseX = (alphabet / 26 + 1) / 2;
    m_nBaseY = metrics.height();
}

int DialogUnits::ToPixelsX(int units) const
{
    return MulDiv(units, m_nBaseX, 4);
}

int DialogUnits::ToPixelsY(int units) const
{
    return MulDiv(units, m_nBaseY, 8);
}

QRect DialogUnits::ToPixels(int x, int y, int width, int height) const
{
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(width), ToPixelsY(height));
}

QSize DialogUnits::ToPixels(int width, int height) const
{
    return QSize(ToPixelsX(width), ToPixelsY(height));
}
