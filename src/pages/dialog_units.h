// Dialog templates give their geometry in dialog units of the dialog font:
// a horizontal unit is a quarter of the font's average character width, a
// vertical unit an eighth of its height.
#pragma once

#include <QFont>
#include <QRect>

// The font of every page and dialog: the Japanese proportional Gothic at 9
// points.
QFont DialogFont();
// The page title font: the dialog font's face, bold, 18 pixels from the top
// of its tallest glyph cell to the bottom of its lowest.
QFont TitleFont();

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    QRect ToPixels(int x, int y, int width, int height) const;
    QSize ToPixels(int width, int height) const;

private:
    int m_nBaseX;  // average width of "A".."Z" and "a".."z"
    int m_nBaseY;  // font height
};
