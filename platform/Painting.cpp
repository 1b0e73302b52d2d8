#include "platform/Painting.h"

#include "support/QelLog.h"

#include <QCoreApplication>
#include <QPainter>

namespace {

QRgb KeyRgb(COLORREF c) {
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

bool Inside(const QImage& img, int x, int y) {
    return x >= 0 && y >= 0 && x < img.width() && y < img.height();
}

} // namespace

void DrawTransparentBitmap(QImage& dst, int x, int y, int width, int height, const QImage& src, int srcX,
                           int srcY, COLORREF transparent) {
    const QRgb key = KeyRgb(transparent);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            if (!Inside(src, srcX + i, srcY + j) || !Inside(dst, x + i, y + j)) continue;
            const QRgb p = src.pixel(srcX + i, srcY + j);
            if ((p & 0xFFFFFF) != (key & 0xFFFFFF)) dst.setPixel(x + i, y + j, p);
        }
}

void DrawTransparentBitmap2(QImage& dst, int x, int y, int width, int height, QImage& bitmap,
                            COLORREF transparent) {
    DrawTransparentBitmap(dst, x, y, width, height, bitmap, 0, 0, transparent);
    const QRgb key = KeyRgb(transparent);
    for (int j = 0; j < std::min(height, bitmap.height()); ++j)
        for (int i = 0; i < std::min(width, bitmap.width()); ++i)
            if ((bitmap.pixel(i, j) & 0xFFFFFF) == (key & 0xFFFFFF)) bitmap.setPixel(i, j, qRgb(0, 0, 0));
}

void DrawMaskedBitmap(QImage& dst, int x, int y, int width, int height, const QImage& src, const QImage& mask,
                      int srcX, int srcY) {
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            if (!Inside(src, srcX + i, srcY + j) || !Inside(mask, srcX + i, srcY + j) ||
                !Inside(dst, x + i, y + j))
                continue;
            if ((mask.pixel(srcX + i, srcY + j) & 0xFFFFFF) != 0) continue; // 1 = transparent
            dst.setPixel(x + i, y + j, src.pixel(srcX + i, srcY + j));
        }
}

void TileBitmap(QImage& dst, const QRect& rect, const QImage* bitmap, COLORREF fill) {
    if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0) {
        QPainter p(&dst);
        p.fillRect(rect, ColorFromRef(fill));
        return;
    }
    const int w = bitmap->width(), h = bitmap->height();
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (Inside(dst, x, y)) dst.setPixel(x, y, bitmap->pixel(((x % w) + w) % w, ((y % h) + h) % h));
}

void DisableHighDpiScaling() {
    if (QCoreApplication::instance())
        LogPrintf("painting: high-DPI scaling asked off after the application was made: too late, it stays");
    // Qt reads these once, when the application object is built. A global or
    // per-screen factor would scale even with the platform's scaling off.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
}

QImage KeyColourOut(const QImage& image, COLORREF key) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb rgb = ColorFromRef(key).rgb() & 0xFFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((row[x] & 0xFFFFFF) == rgb) row[x] = 0;
    }
    return out;
}
