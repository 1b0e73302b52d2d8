#pragma once
// The rectangle the painters keep to. The table draws a part of itself
// straight into its one persistent surface (no scratch copy of it), so while a
// part is drawn every painter must leave the pixels outside that part as they
// are: its painters take their QPainter clip and their blits' bounds from
// here. Clips nest (an inner clip is cut to the outer one); with none set the
// painters draw as far as they reach. UI thread only.

#include "platform/Painting.h"

#include <QImage>
#include <QPainter>
#include <QRect>

class CPaintClip {
  public:
    explicit CPaintClip(const QRect& clip);
    ~CPaintClip();
    CPaintClip(const CPaintClip&) = delete;
    CPaintClip& operator=(const CPaintClip&) = delete;

    // null while no clip is set.
    static const QRect* Current();
    // Whether anything drawn in rect would show.
    static bool Touches(const QRect& rect);

  private:
    QRect m_clip;
    const QRect* m_outer;
};

// Sets the current clip on a painter just made (device coordinates).
void ClipPainter(QPainter& p);
// The platform's blits cut to the current clip; same arguments.
void ClippedMaskedBitmap(QImage& dst, int x, int y, int width, int height, const QImage& src, const QImage& mask,
                         int srcX, int srcY);
void ClippedTransparentBitmap(QImage& dst, int x, int y, int width, int height, const QImage& src, int srcX,
                              int srcY, COLORREF transparent);
