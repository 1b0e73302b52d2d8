#include "platform/Painting.h"

#include "support/QelLog.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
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
// Eight pixels: the source (with force) where the mask is black, the destination elsewhere.
__attribute__((target("avx2"), always_inline)) inline __m256i MaskedStep(__m256i o, __m256i s, __m256i k, __m256i f) {
    const __m256i take = _mm256_cmpeq_epi32(_mm256_and_si256(k, _mm256_set1_epi32(0xFFFFFF)), _mm256_setzero_si256());
    return _mm256_blendv_epi8(o, _mm256_or_si256(s, f), take);
}

// Eight pixels a step, and the last few of a row in one masked step: the
// hand's cards are blitted in strips some twenty pixels wide, where a scalar
// tail would cost as much as the rest of the row.
__attribute__((target("avx2"))) void MaskedRowAvx2(QRgb* __restrict out, const QRgb* __restrict in,
                                                   const QRgb* __restrict m, int w, QRgb force) {
    const __m256i f = _mm256_set1_epi32(static_cast<int>(force));
    int i = 0;
    for (; i + 8 <= w; i += 8) {
        auto* o = reinterpret_cast<__m256i*>(out + i);
        const __m256i r =
            MaskedStep(_mm256_loadu_si256(o), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + i)), f);
        _mm256_storeu_si256(o, r);
    }
    if (i < w) {
        // Lanes below the count left: only they are read and written.
        const __m256i lanes =
            _mm256_cmpgt_epi32(_mm256_set1_epi32(w - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        auto* o = reinterpret_cast<int*>(out + i);
        const __m256i r = MaskedStep(_mm256_maskload_epi32(o, lanes),
                                     _mm256_maskload_epi32(reinterpret_cast<const int*>(in + i), lanes),
                                     _mm256_maskload_epi32(reinterpret_cast<const int*>(m + i), lanes), f);
        _mm256_maskstore_epi32(o, lanes, r);
    }
}
#endif

// The widest loop the processor has, chosen at the first blit. Not an ifunc:
// a resolver runs while the program is still being relocated, before a
// sanitizer's runtime is up.
using MaskedRowFn = void (*)(QRgb*, const QRgb*, const QRgb*, int, QRgb);
MaskedRowFn MaskedRow() {
    static const MaskedRowFn row = [] {
#if defined(__x86_64__)
        if (__builtin_cpu_supports("avx2")) return static_cast<MaskedRowFn>(MaskedRowAvx2);
#endif
        return static_cast<MaskedRowFn>(MaskedRowPlain);
    }();
    return row;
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
        // The rows, their strides and the row loop found once (scanLine checks
        // for sharing at every call).
        const MaskedRowFn row = MaskedRow();
        const qsizetype outStride = dst.bytesPerLine(), inStride = src.bytesPerLine(),
                        maskStride = mask.bytesPerLine();
        uchar* outRow = dst.bits() + static_cast<qsizetype>(c.y) * outStride;
        const uchar* inRow = src.constBits() + static_cast<qsizetype>(c.sy) * inStride;
        const uchar* maskRow = mask.constBits() + static_cast<qsizetype>(c.sy) * maskStride;
        for (int j = 0; j < c.h; ++j) {
            row(reinterpret_cast<QRgb*>(outRow) + c.x, reinterpret_cast<const QRgb*>(inRow) + c.sx,
                reinterpret_cast<const QRgb*>(maskRow) + c.sx, c.w, force);
            outRow += outStride;
            inRow += inStride;
            maskRow += maskStride;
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
        // Every row of the fill is a stretch of one row of a band: the bitmap's
        // rows repeated across a width, with the grid at 0. The table refills
        // its cloth at every partial paint, so the band is built once per bitmap
        // and each row is then one copy. The pattern starts at x = 0 whatever
        // the destination, so a band as wide as the widest destination serves
        // every narrower one: the same cloth under the table and the point
        // board, or a pane's tile at several widths, shares one band (tile
        // height x widest width).
        const QRgb force = AlphaForce(*bitmap, dst);
        // Two bands: the table's cloth and a pane's background take turns.
        struct Band {
            qint64 key = 0;
            QRgb force = 0;
            QImage image;
            bool Holds(const QImage& bitmap, QRgb f) const {
                return !image.isNull() && key == bitmap.cacheKey() && force == f;
            }
        };
        static Band bands[2];
        static int older = 0;
        int use = bands[0].Holds(*bitmap, force) ? 0 : bands[1].Holds(*bitmap, force) ? 1 : -1;
        if (use < 0 || bands[use].image.width() < dst.width()) {
            if (use < 0) use = older;
            Band& b = bands[use];
            // A new band, or one that grows to the widest width asked for.
            const int width = dst.width();
            b.image = QImage(width, h, QImage::Format_ARGB32);
            for (int y = 0; y < h; ++y) {
                const auto* in = reinterpret_cast<const QRgb*>(bitmap->constScanLine(y));
                auto* out = reinterpret_cast<QRgb*>(b.image.scanLine(y));
                for (int x = 0; x < width; ++x)
                    out[x] = in[x % w] | force;
            }
            b.key = bitmap->cacheKey();
            b.force = force;
        }
        older = 1 - use;
        const Band& band = bands[use];
        const size_t rowBytes = static_cast<size_t>(r.width()) * sizeof(QRgb);
        const qsizetype stride = dst.bytesPerLine(), bandStride = band.image.bytesPerLine();
        uchar* const bits = dst.bits();
        const uchar* const bandBits = band.image.constBits();
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(reinterpret_cast<QRgb*>(bits + y * stride) + r.left(),
                        reinterpret_cast<const QRgb*>(bandBits + (y % h) * bandStride) + r.left(), rowBytes);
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
