#pragma once
// Small painters of the owner-drawn menu: colour lightening, check and radio
// marks, embossed disabled images. They draw on QImage, pixel-exact; rectangles
// are QRects (right and bottom are the last pixels inside).

#include "framework/GameHelpers.h"

#include <QImage>
#include <QRect>

struct MenuImageList;

// Every channel x becomes x + f × (255 − x), truncated, for 0 < f <= 1; any
// other f gives c back.
COLORREF LightenColor(COLORREF c, double f);

void FillRectRef(QImage& dc, const QRect& r, COLORREF c);
// Top and left edges in one colour, right and bottom in the other.
void Draw3dRectRef(QImage& dc, const QRect& r, COLORREF topLeft, COLORREF bottomRight);
// An etched line along the top of r: shadow, then highlight below it.
void DrawEtchedTop(QImage& dc, const QRect& r);

// A 6 × 6 filled dot with its box's top-left at (x, y).
void DrawRadioDot(QImage& dc, int x, int y, COLORREF c);
// Seven vertical strokes of 3 pixels forming a tick from (x, y + 2).
void DrawCheckTick(QImage& dc, int x, int y, COLORREF c);
void DrawClassicCheck(QImage& dc, const QRect& r, bool selected, bool radio, bool newLook);
void DrawFlatCheck(QImage& dc, const QRect& r, bool radio, COLORREF highlight);

// An icon-sized bitmap in the menu colour with image index of the list drawn
// over it.
QImage IconToBitmap(const MenuImageList& list, int index);
// The bitmap's shape (pixels neither button face nor highlight) in the shadow
// colour at (x, y) on the background, with a highlight copy one pixel to the
// right and below. bitmap is overwritten.
void DrawEmbossedBitmap(QImage& dc, int x, int y, int w, int h, QImage& bitmap, int srcX, int srcY,
                        COLORREF background);
// Draws an image of the list with its transparent pixels left out.
void DrawListImage(QImage& dc, const MenuImageList& list, int index, int x, int y);
