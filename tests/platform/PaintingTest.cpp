/*
 * Checks transparent, masked and tiled blits, first on tiny images with hand-written expected
 * pixels, then against plain per-pixel loops that act as the reference. In the larger tests a
 * seeded generator makes the source, mask and background. The expected and actual images start as
 * equal copies of one background, so comparing whole images also catches a write outside the
 * clipped rectangle. Nothing is shared between tests except constants and helpers.
 */
#include "platform/Painting.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

namespace {

// Builds an image one pixel high with a column per listed value. RGB32 reads back with full alpha,
// as qRgb() values have, so tests can compare pixel() with them directly.
QImage Row(std::initializer_list<QRgb> pixels) {
    QImage img(static_cast<int>(pixels.size()), 1, QImage::Format_RGB32);
    int x = 0;
    for (QRgb p : pixels)
        img.setPixel(x++, 0, p);
    return img;
}

// Magenta is the same with red and blue swapped, so it matches the 0xFF00FF argument in either
// byte order.
constexpr QRgb kKey = qRgb(255, 0, 255);
constexpr QRgb kGround = qRgb(1, 2, 3);

TEST(Painting, TransparentBlitsLeaveTheKeyColourOut) {
    QImage dst(4, 1, QImage::Format_RGB32);
    dst.fill(kGround);
    const QImage src = Row({kKey, qRgb(10, 20, 30), kKey, qRgb(40, 50, 60)});
    DrawTransparentBitmap(dst, 0, 0, 4, 1, src, 0, 0, 0xFF00FF);
    EXPECT_EQ(dst.pixel(0, 0), kGround);
    EXPECT_EQ(dst.pixel(1, 0), qRgb(10, 20, 30));
    EXPECT_EQ(dst.pixel(2, 0), kGround);
    EXPECT_EQ(dst.pixel(3, 0), qRgb(40, 50, 60));
    // Destination x 2 meets source x 0, a key pixel, and stays; x 3 takes source x 1, replacing
    // the (40, 50, 60) written before. The other columns and rows of the 10 by 10 request fall
    // outside.
    DrawTransparentBitmap(dst, 2, 0, 10, 10, src, 0, 0, 0xFF00FF); // clipped, no write outside
    EXPECT_EQ(dst.pixel(3, 0), qRgb(10, 20, 30));

    // The second form blits from the corner and blackens the key pixels in the source.
    QImage bitmap = Row({kKey, qRgb(7, 7, 7)});
    dst.fill(kGround);
    DrawTransparentBitmap2(dst, 1, 0, 2, 1, bitmap, 0xFF00FF);
    EXPECT_EQ(dst.pixel(1, 0), kGround);
    EXPECT_EQ(dst.pixel(2, 0), qRgb(7, 7, 7));
    EXPECT_EQ(bitmap.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(bitmap.pixel(1, 0), qRgb(7, 7, 7));
}

TEST(Painting, MaskedBlitTakesTheMaskAtTheSourceOffsets) {
    QImage dst(3, 1, QImage::Format_RGB32);
    dst.fill(kGround);
    const QImage src = Row({qRgb(9, 0, 0), qRgb(0, 9, 0), qRgb(0, 0, 9), qRgb(9, 9, 9)});
    const QImage mask = Row({qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(0, 0, 0)});
    // Destination x reads source and mask at x + 1. Were the mask read from 0 instead, x 0 would
    // be copied and x 1 left as ground, the reverse of what is expected.
    DrawMaskedBitmap(dst, 0, 0, 3, 1, src, mask, 1, 0);
    EXPECT_EQ(dst.pixel(0, 0), kGround); // mask 1 at source x 1
    EXPECT_EQ(dst.pixel(1, 0), qRgb(0, 0, 9));
    EXPECT_EQ(dst.pixel(2, 0), qRgb(9, 9, 9));
}

TEST(Painting, TilesAnchoredAtTheOriginAndFillWithoutABitmap) {
    QImage dst(4, 2, QImage::Format_RGB32);
    dst.fill(kGround);
    QImage tile(2, 1, QImage::Format_RGB32);
    tile.setPixel(0, 0, qRgb(9, 9, 9));
    tile.setPixel(1, 0, qRgb(8, 8, 8));
    // The column is x % 2 counted from the image's edge, so x 1 shows the second tile pixel;
    // counted from the rectangle's left it would show the first.
    TileBitmap(dst, QRect(1, 0, 3, 2), &tile, 0);
    EXPECT_EQ(dst.pixel(0, 0), kGround);
    EXPECT_EQ(dst.pixel(1, 0), qRgb(8, 8, 8)); // anchored at the origin
    EXPECT_EQ(dst.pixel(2, 1), qRgb(9, 9, 9));
    EXPECT_EQ(dst.pixel(3, 1), qRgb(8, 8, 8));
    // The fill colour has red in its low byte, unlike QRgb: 0x0000FF comes out as pure red.
    TileBitmap(dst, QRect(0, 0, 1, 1), nullptr, 0x0000FF);
    EXPECT_EQ(dst.pixel(0, 0), qRgb(255, 0, 0));
    const QImage empty;
    // A null image counts as no bitmap, just like a null pointer.
    TileBitmap(dst, QRect(0, 1, 1, 1), &empty, 0x00FF00);
    EXPECT_EQ(dst.pixel(0, 1), qRgb(0, 255, 0));
}

// The blits copy whole rows where the formats allow: the result must be the
// pixel-by-pixel one (pixel() and setPixel() with every pixel clipped) for
// every pair of formats and every way a rectangle can stick out.
QImage Noise(int w, int h, QImage::Format f, uint32_t seed) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Unsigned arithmetic wraps, so a given seed yields the same picture on every run.
            seed = seed * 1103515245u + 12345u;
            QRgb p = seed;
            // The top four bits choose: 0 to 4 give the key colour under the seed's own alpha, 7
            // gives opaque white, and other values stay as generated.
            if ((seed >> 28) < 5) p = (seed & 0xFF000000u) | (kKey & 0xFFFFFF); // some key pixels
            if ((seed >> 28) == 7) p = qRgba(255, 255, 255, 255);               // some mask-white pixels
            img.setPixel(x, y, p);
        }
    // Formats without alpha drop it here and the premultiplied one scales its colours. The
    // reference loops read the converted image, so any rounding affects both sides alike.
    return img.convertToFormat(f);
}

bool In(const QImage& img, int x, int y) {
    return x >= 0 && y >= 0 && x < img.width() && y < img.height();
}

TEST(Painting, RowBlitsGiveThePixelByPixelResultForEveryFormatAndClip) {
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32,
                                      QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888};
    struct Case {
        int x, y, w, h, sx, sy;
    };
    // The source is 9 by 8 and the destination 12 by 10. In turn: fully inside; out at the left
    // and top; past the right and bottom of both; a negative source offset; larger than both; zero
    // width. With offset -2, -3 at 1, 1 the first pixel drawn is source 0, 0 at destination 3, 4,
    // so clipping one side must shift the other.
    const Case cases[] = {{2, 3, 5, 4, 1, 1},   {-3, -2, 9, 8, 0, 0}, {8, 7, 9, 9, 2, 2},
                          {1, 1, 6, 6, -2, -3}, {0, 0, 40, 40, 0, 0}, {3, 3, 0, 5, 0, 0}};
    for (QImage::Format df : formats)
        for (QImage::Format sf : formats) {
            const QImage src = Noise(9, 8, sf, 7), mask = Noise(9, 8, sf, 11);
            const QImage ground = Noise(12, 10, df, 3);
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << df << " <- " << sf << " at " << c.x << "," << c.y);
                QImage want = ground.copy(), got = ground.copy();
                for (int j = 0; j < c.h; ++j)
                    for (int i = 0; i < c.w; ++i)
                        if (In(src, c.sx + i, c.sy + j) && In(want, c.x + i, c.y + j)) {
                            const QRgb p = src.pixel(c.sx + i, c.sy + j);
                            // Only the colour bits decide whether a pixel is the key, but a copied
                            // pixel keeps its alpha.
                            if ((p & 0xFFFFFF) != (kKey & 0xFFFFFF)) want.setPixel(c.x + i, c.y + j, p);
                        }
                DrawTransparentBitmap(got, c.x, c.y, c.w, c.h, src, c.sx, c.sy, 0xFF00FF);
                EXPECT_EQ(got, want) << "transparent";

                want = ground.copy(), got = ground.copy();
                for (int j = 0; j < c.h; ++j)
                    for (int i = 0; i < c.w; ++i)
                        if (In(src, c.sx + i, c.sy + j) && In(want, c.x + i, c.y + j) &&
                            (mask.pixel(c.sx + i, c.sy + j) & 0xFFFFFF) == 0)
                            want.setPixel(c.x + i, c.y + j, src.pixel(c.sx + i, c.sy + j));
                DrawMaskedBitmap(got, c.x, c.y, c.w, c.h, src, mask, c.sx, c.sy);
                EXPECT_EQ(got, want) << "masked";

                want = ground.copy(), got = ground.copy();
                const QRect r(c.x, c.y, c.w, c.h);
                // QRect's right() is left plus width minus one, so the zero-width case gives 2
                // against a left of 3 and draws nothing. For the rectangle starting at -3, visible
                // x 0 still shows tile column 0.
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x)
                        if (In(want, x, y)) want.setPixel(x, y, src.pixel(((x % 9) + 9) % 9, ((y % 8) + 8) % 8));
                TileBitmap(got, r, &src, 0);
                EXPECT_EQ(got, want) << "tiled";
            }
        }
}

// The cloth is tiled under views of several widths in turn, with another
// bitmap between: a narrow fill, a wider one, a narrow one again, each gives
// the pixel-by-pixel pattern from x = 0.
TEST(Painting, TilesOfOneBitmapAtSeveralWidthsInTurnKeepThePattern) {
    const QImage cloth = Noise(7, 5, QImage::Format_RGB32, 17), other = Noise(6, 4, QImage::Format_RGB32, 19);
    // 3 is narrower than either tile, and 40 is a multiple of neither width, so the pattern is
    // also cut partway through a tile.
    for (int width : {10, 31, 12, 40, 3, 40}) {
        for (const QImage* tile : {&cloth, &other}) {
            SCOPED_TRACE(testing::Message() << width << " wide, " << tile->width() << "-pixel tile");
            // The noise background makes a pixel the fill missed stand out.
            QImage want = Noise(width, 9, QImage::Format_RGB32, 23), got = want.copy();
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < width; ++x) want.setPixel(x, y, tile->pixel(x % tile->width(), y % tile->height()));
            TileBitmap(got, got.rect(), tile, 0);
            ASSERT_EQ(got, want);
        }
    }
}

// The masked rows go eight pixels a step with the rest in one masked step:
// every width of a row, and every start, gives the pixel-by-pixel result.
TEST(Painting, MaskedRowsOfEveryWidthGiveThePixelByPixelResult) {
    const QImage src = Noise(40, 3, QImage::Format_RGB32, 5), mask = Noise(40, 3, QImage::Format_RGB32, 9);
    const QImage ground = Noise(44, 3, QImage::Format_RGB32, 13);
    for (int x = 0; x < 3; ++x)
        for (int w = 1; w <= 40 - x; ++w) {
            // Source and destination columns differ by one, and x + w stays within 40, so no
            // clipping occurs. A width of 13, for example, is one step of eight and a rest of
            // five.
            QImage want = ground.copy(), got = ground.copy();
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < w; ++i)
                    if ((mask.pixel(x + i, j) & 0xFFFFFF) == 0) want.setPixel(x + i + 1, j, src.pixel(x + i, j));
            DrawMaskedBitmap(got, x + 1, 0, w, 3, src, mask, x, 0);
            ASSERT_EQ(got, want) << "from " << x << ", " << w << " wide";
        }
}

} // namespace
