#include "platform/Painting.h"

#include "support/QelLog.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

QRgb KeyRgb(COLORREF c) {
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The 32-bit formats whose words pixel() and setPixel() pass through as they
// are (RGB32 with its alpha byte forced to 0xFF): rows of these are copied as
// words, with the same result as the per-pixel calls.
bool IsWordFormat(const QImage& img) {
    const QImage::Format f = img.format();
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

// The OR a word gets on its way from src to dst: pixel() of RGB32 and
// setPixel() into RGB32 both force the alpha byte.
QRgb AlphaForce(const QImage& src, const QImage& dst) {
    return src.format() == QImage::Format_RGB32 || dst.format() == QImage::Format_RGB32 ? 0xFF000000u : 0u;
}

// A blit's rectangle cut to the destination and to every source image (all
// read at the same source offsets). False when nothing is left.
struct Clip {
    int x, y, sx, sy, w, h;
};
bool ClipBlit(const QImage& dst, int x, int y, int width, int height, int srcX, int srcY,
              std::initializer_list<const QImage*> sources, Clip& c) {
    c = {x, y, srcX, srcY, width, height};
    // A position below zero moves both corners and shrinks the size by as much.
    auto cutLeft = [](int& pos, int& other, int& size) {
        if (pos < 0) {
            other -= pos;
            size += pos;
            pos = 0;
        }
    };
    cutLeft(c.x, c.sx, c.w);
    cutLeft(c.y, c.sy, c.h);
    cutLeft(c.sx, c.x, c.w);
    cutLeft(c.sy, c.y, c.h);
    c.w = std::min(c.w, dst.width() - c.x);
    c.h = std::min(c.h, dst.height() - c.y);
    for (const QImage* src : sources) {
        c.w = std::min(c.w, src->width() - c.sx);
        c.h = std::min(c.h, src->height() - c.sy);
    }
    return c.w > 0 && c.h > 0;
}

// One row of a masked blit. Branch-free, so that the loop runs on vectors:
// white (1) keeps the destination, black takes the source.
inline void MaskedRowLoop(QRgb* __restrict out, const QRgb* __restrict in, const QRgb* __restrict m, int w,
                          QRgb force) {
    for (int i = 0; i < w; ++i) {
        const QRgb keep = (m[i] & 0xFFFFFF) != 0 ? 0xFFFFFFFFu : 0u;
        out[i] = (out[i] & keep) | ((in[i] | force) & ~keep);
    }
}

void MaskedRowPlain(QRgb* __restrict out, const QRgb* __restrict in, const QRgb* __restrict m, int w, QRgb force) {
    MaskedRowLoop(out, in, m, w, force);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void MaskedRowAvx2(QRgb* __restrict out, const QRgb* __restrict in,
                                                   const QRgb* __restrict m, int w, QRgb force) {
    MaskedRowLoop(out, in, m, w, force);
}
#endif

// The widest loop the processor has, chosen at the first blit. Not an ifunc:
// a resolver runs while the program is still being relocated, before a
// sanitizer's runtime is up.
void MaskedRow(QRgb* __restrict out, const QRgb* __restrict in, const QRgb* __restrict m, int w, QRgb force) {
    using Row = void (*)(QRgb*, const QRgb*, const QRgb*, int, QRgb);
    static const Row row = [] {
#if defined(__x86_64__)
        if (__builtin_cpu_supports("avx2")) return static_cast<Row>(MaskedRowAvx2);
#endif
        return static_cast<Row>(MaskedRowPlain);
    }();
    row(out, in, m, w, force);
}

} // namespace

void DrawTransparentBitmap(QImage& dst, int x, int y, int width, int height, const QImage& src, int srcX,
                           int srcY, COLORREF transparent) {
    const QRgb key = KeyRgb(transparent) & 0xFFFFFF;
    Clip c;
    if (!ClipBlit(dst, x, y, width, height, srcX, srcY, {&src}, c)) return;
    if (IsWordFormat(dst) && IsWordFormat(src)) {
        const QRgb force = AlphaForce(src, dst);
        for (int j = 0; j < c.h; ++j) {
            const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(c.sy + j)) + c.sx;
            auto* out = reinterpret_cast<QRgb*>(dst.scanLine(c.y + j)) + c.x;
            for (int i = 0; i < c.w; ++i)
                if ((in[i] & 0xFFFFFF) != key) out[i] = in[i] | force;
        }
        return;
    }
    for (int j = 0; j < c.h; ++j)
        for (int i = 0; i < c.w; ++i) {
            const QRgb p = src.pixel(c.sx + i, c.sy + j);
            if ((p & 0xFFFFFF) != key) dst.setPixel(c.x + i, c.y + j, p);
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
    Clip c;
    if (!ClipBlit(dst, x, y, width, height, srcX, srcY, {&src, &mask}, c)) return;
    // The row loop takes its three rows as apart: a picture blitted onto itself goes pixel by pixel.
    const bool apart = dst.constBits() != src.constBits() && dst.constBits() != mask.constBits();
    if (apart && IsWordFormat(dst) && IsWordFormat(src) && IsWordFormat(mask)) {
        const QRgb force = AlphaForce(src, dst);
        // The rows found once (scanLine checks for sharing at every call).
        uchar* outRow = dst.bits() + static_cast<qsizetype>(c.y) * dst.bytesPerLine();
        const uchar* inRow = src.constBits() + static_cast<qsizetype>(c.sy) * src.bytesPerLine();
        const uchar* maskRow = mask.constBits() + static_cast<qsizetype>(c.sy) * mask.bytesPerLine();
        for (int j = 0; j < c.h; ++j) {
            MaskedRow(reinterpret_cast<QRgb*>(outRow) + c.x, reinterpret_cast<const QRgb*>(inRow) + c.sx,
                      reinterpret_cast<const QRgb*>(maskRow) + c.sx, c.w, force);
            outRow += dst.bytesPerLine();
            inRow += src.bytesPerLine();
            maskRow += mask.bytesPerLine();
        }
        return;
    }
    for (int j = 0; j < c.h; ++j)
        for (int i = 0; i < c.w; ++i)
            if ((mask.pixel(c.sx + i, c.sy + j) & 0xFFFFFF) == 0)
                dst.setPixel(c.x + i, c.y + j, src.pixel(c.sx + i, c.sy + j));
}

void TileBitmap(QImage& dst, const QRect& rect, const QImage* bitmap, COLORREF fill) {
    if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0) {
        QPainter p(&dst);
        p.fillRect(rect, ColorFromRef(fill));
        return;
    }
    const QRect r = rect & dst.rect();
    if (r.isEmpty()) return;
    const int w = bitmap->width(), h = bitmap->height();
    if (IsWordFormat(dst) && IsWordFormat(*bitmap)) {
        const QRgb force = AlphaForce(*bitmap, dst);
        const size_t rowBytes = static_cast<size_t>(r.width()) * sizeof(QRgb);
        const qsizetype stride = dst.bytesPerLine();
        uchar* const bits = dst.bits();
        const int width = r.width();
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* out = reinterpret_cast<QRgb*>(bits + y * stride) + r.left();
            // A row one bitmap height up holds the same pixels already: one copy.
            if (y - h >= r.top()) {
                std::memcpy(out, reinterpret_cast<const QRgb*>(bits + (y - h) * stride) + r.left(), rowBytes);
                continue;
            }
            const auto* in = reinterpret_cast<const QRgb*>(bitmap->constScanLine(((y % h) + h) % h));
            // The first bitmap width of the row from the bitmap (in at most two
            // runs); past it the row repeats itself, copied in doubling spans.
            const int first = std::min(w, width);
            int sx = ((r.left() % w) + w) % w;
            for (int x = 0; x < first;) {
                const int run = std::min(w - sx, first - x);
                for (int i = 0; i < run; ++i)
                    out[x + i] = in[sx + i] | force;
                x += run;
                sx = 0;
            }
            for (int done = first; done < width;) {
                const int span = std::min(done, width - done);
                std::memcpy(out + done, out, static_cast<size_t>(span) * sizeof(QRgb));
                done += span;
            }
        }
        return;
    }
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            dst.setPixel(x, y, bitmap->pixel(((x % w) + w) % w, ((y % h) + h) % h));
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
