#pragma once
// GDI-style painting on QImage: colours as COLORREF, the key-colour, mask and
// tiled blits, and the start-up switch for Qt's high-DPI scaling. Every blit is
// pixel-exact (no smoothing, exact key colours and masks) and clipped to both
// images. UI thread only.

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdint>

using COLORREF = uint32_t; // 0x00BBGGRR

inline QColor ColorFromRef(COLORREF c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Blits with every pixel of the key colour left out.
void DrawTransparentBitmap(QImage& dst, int x, int y, int width, int height, const QImage& src, int srcX,
                           int srcY, COLORREF transparent);
// Source from the bitmap's top-left corner; key pixels are set to black in it.
void DrawTransparentBitmap2(QImage& dst, int x, int y, int width, int height, QImage& bitmap,
                            COLORREF transparent);
// mask: 1 (white) = transparent, at the same offsets as the source.
void DrawMaskedBitmap(QImage& dst, int x, int y, int width, int height, const QImage& src, const QImage& mask,
                      int srcX, int srcY);
// Tiles the bitmap over rect with the grid anchored at the origin; a null or
// empty bitmap fills rect with the colour.
void TileBitmap(QImage& dst, const QRect& rect, const QImage* bitmap, COLORREF fill);
// A copy with alpha in which every pixel of the key colour (exactly) is fully transparent: a picture drawn
// on a key colour (portraits on teal, faces on white) made ready for Qt's own drawing.
QImage KeyColourOut(const QImage& image, COLORREF key);

// Call first in main, before the QApplication exists: one device pixel per
// logical pixel on every screen, whatever the environment asks for, so that
// layouts in pixels and pixel-exact blits stay exact.
void DisableHighDpiScaling();
