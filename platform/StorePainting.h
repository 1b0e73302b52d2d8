#pragma once
// The pieces a window needs to paint straight into Qt's raster backing store
// (the top-level window's one picture, which keeps its pixels between paints)
// instead of keeping a surface of its own. UI thread only.

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>

class QPaintDevice;

// The backing store's picture when device is one the painting code handles
// (32-bit RGB, or premultiplied ARGB where every pixel is opaque, one device
// pixel per pixel) and it holds the whole of rect; null otherwise. X11's is
// premultiplied ARGB, the offscreen platform's RGB.
QImage* PaintableStore(QPaintDevice* device, const QRect& rect);

// Whether drawing into image as 32-bit RGB needs MakeOpaque after it.
bool NeedsOpaqueAlpha(const QImage& image);
// Every pixel of region made fully opaque, as premultiplied ARGB wants the
// pixels of RGB drawing (it may leave the alpha byte as it found it).
void MakeOpaque(QImage& view, const QRegion& region);

// A picture of rect's size over rect of image, no copy: drawing into it draws
// into image. It must not outlive image's pixels.
QImage ViewOf(QImage& image, const QRect& rect);

// A picture of size in memory of its own mapping, zero until drawn: rows never
// touched cost no memory, and all of it goes back to the system with the
// picture, whatever malloc keeps.
QImage MappedPicture(const QSize& size);

// The pixels of region copied from src into dst, at the same places (both
// 32-bit, cut to both pictures).
void CopyRegion(QImage& dst, const QImage& src, const QRegion& region);
