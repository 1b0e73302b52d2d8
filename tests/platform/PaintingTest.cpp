#include "platform/Painting.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

namespace {

QImage Row(std::initializer_list<QRgb> pixels) {
    QImage img(static_cast<int>(pixels.size()), 1, QImage::Format_RGB32);
    int x = 0;
    for (QRgb p : pixels)
        img.setPixel(x++, 0, p);
    return img;
}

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
    TileBitmap(dst, QRect(1, 0, 3, 2), &tile, 0);
    EXPECT_EQ(dst.pixel(0, 0), kGround);
    EXPECT_EQ(dst.pixel(1, 0), qRgb(8, 8, 8)); // anchored at the origin
    EXPECT_EQ(dst.pixel(2, 1), qRgb(9, 9, 9));
    EXPECT_EQ(dst.pixel(3, 1), qRgb(8, 8, 8));
    TileBitmap(dst, QRect(0, 0, 1, 1), nullptr, 0x0000FF);
    EXPECT_EQ(dst.pixel(0, 0), qRgb(255, 0, 0));
    const QImage empty;
    TileBitmap(dst, QRect(0, 1, 1, 1), &empty, 0x00FF00);
    EXPECT_EQ(dst.pixel(0, 1), qRgb(0, 255, 0));
}

} // namespace
