/*
 * Checks how a gradient is cut into bands of whole pixels and how those bands reach the screen.
 * Colours and a length first become a list of colour and width pairs, which can be clipped to a
 * range, limited in number or rotated. A direction then maps a band's offsets to a rectangle, and
 * drawing joins both steps. Expected colours are worked out by hand, with channel values
 * truncated, so a change in rounding shows up here.
 */
#include "framework/controls/Gradient.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

constexpr COLORREF kTeal = 0x808000;
constexpr COLORREF kWhite = 0xFFFFFF;

// QColor's rgb() has full alpha, as has a pixel read from a Format_RGB32 image, so the two compare
// directly.
QRgb Rgb(COLORREF c) {
    return ColorFromRef(c).rgb();
}

TEST(Gradient, TealTealWhiteBands) {
    CGradient g;
    // Three colours make two halves of 105 px: the first gets trunc(52.5) = 52 px in one band
    // since its ends are equal, and the other 53 px blend in one-pixel bands, 54 in all.
    g.SetColors({kTeal, kTeal, kWhite});
    ASSERT_EQ(g.GetPercentages(), (std::vector<double>{50.0, 50.0}));
    GradientBands bands;
    g.MakeBands(bands, 105, 0, -1, CGradient::kUnlimited);
    ASSERT_EQ(bands.size(), 54u);
    EXPECT_EQ(bands[0].color, kTeal);
    EXPECT_EQ(bands[0].width, 52);
    for (size_t i = 1; i < bands.size(); ++i)
        EXPECT_EQ(bands[i].width, 1) << i;
    EXPECT_EQ(bands[1].color, kTeal);
    // One step short of white: 0 + trunc(52 * 255 / 53), 128 + trunc(52 * 127 / 53).
    EXPECT_EQ(bands.back().color, 0xFCFCFAu);
}

TEST(Gradient, EqualColoursGiveOneBand) {
    CGradient g;
    GradientBands bands;
    g.BandColours(bands, 0x123456, 0x123456, 80, 0, -1, CGradient::kUnlimited);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].width, 80);
    EXPECT_EQ(bands[0].color, 0x123456u);
}

TEST(Gradient, SubrangeAndBandLimit) {
    CGradient g;
    GradientBands bands;
    // 0 -> 10 in red over 20 px: ten bands of two; the range [3, 9) cuts the
    // first kept band and the last.
    g.BandColours(bands, 0x000000, 0x00000A, 20, 3, 9, CGradient::kUnlimited);
    // Colour k covers pixels 2k and 2k + 1, so colours 1 to 4 remain: pixel 3, then 4-5 and 6-7,
    // then pixel 8.
    ASSERT_EQ(bands.size(), 4u);
    EXPECT_EQ(bands[0].color, 1u);
    EXPECT_EQ(bands[0].width, 1);
    EXPECT_EQ(bands[3].color, 4u);
    EXPECT_EQ(bands[3].width, 1);
    bands.clear();
    // A limit of 4 widens the colour step to 255 / 4 = 63.75, and the last band starts three steps
    // in, short of the end colour.
    g.BandColours(bands, 0x000000, 0x0000FF, 100, 0, -1, 4);
    ASSERT_EQ(bands.size(), 4u);
    EXPECT_EQ(bands[3].color, 191u); // trunc(3 * 63.75)
}

TEST(Gradient, ShiftRotatesBands) {
    CGradient g;
    g.SetColors({0x000000, 0x000002});
    GradientBands plain;
    g.MakeBands(plain, 10, 0, -1, CGradient::kUnlimited);
    // No shift and a whole turn either way must leave the bands as they were, without an extra
    // split or an empty band.
    for (int shift : {0, 10, -10}) {
        GradientBands shifted;
        g.MakeBandsShifted(shifted, shift, 10, 0, -1, CGradient::kUnlimited);
        ASSERT_EQ(shifted.size(), plain.size()) << shift;
        for (size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(shifted[i].color, plain[i].color);
            EXPECT_EQ(shifted[i].width, plain[i].width);
        }
    }
    // Bands {0 x5, 1 x5}; shifted by 3 -> {1 x3, 0 x5, 1 x2}; clipped to [2, 9).
    GradientBands shifted;
    g.MakeBandsShifted(shifted, 3, 10, 2, 9, CGradient::kUnlimited);
    ASSERT_EQ(shifted.size(), 3u);
    EXPECT_EQ(shifted[0].color, 1u);
    EXPECT_EQ(shifted[0].width, 1);
    EXPECT_EQ(shifted[1].color, 0u);
    EXPECT_EQ(shifted[1].width, 5);
    EXPECT_EQ(shifted[2].color, 1u);
    EXPECT_EQ(shifted[2].width, 1);
}

TEST(Gradient, BandRectPerDirection) {
    CGradient g;
    const QRect r(10, 20, 100, 50);
    // Offsets 5 to 15 count from the edge where the gradient starts, so directions 1 and 3 measure
    // back from the far edge: 110 - 15 = 95 and 70 - 15 = 55.
    struct Row {
        int direction;
        QRect expected;
    } rows[] = {{0, QRect(15, 20, 10, 50)},
                {1, QRect(95, 20, 10, 50)},
                {2, QRect(10, 25, 100, 10)},
                {3, QRect(10, 55, 100, 10)}};
    for (const Row& row : rows) {
        g.SetDirection(row.direction);
        EXPECT_EQ(g.BandRect(r, 5, 15), row.expected) << row.direction;
    }
    g.SetDirection(2);
    // An end of -1 stands for the full length, as it does when bands are made.
    EXPECT_EQ(g.BandRect(r, 0, -1), r);
}

TEST(Gradient, DrawTopToBottomAndBottomToTop) {
    CGradient g;
    g.SetColors({kTeal, kTeal, kWhite});
    for (int direction : {2, 3}) {
        g.SetDirection(direction);
        QImage img(20, 105, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter dc(&img);
        g.Draw(dc, img.rect());
        dc.end();
        // Mirrors the row for direction 3, so one set of expectations, counted from the starting
        // edge, serves both directions.
        auto at = [&](int y) { return img.pixel(7, direction == 2 ? y : 104 - y); };
        EXPECT_EQ(at(0), Rgb(kTeal));
        EXPECT_EQ(at(52), Rgb(kTeal)); // first band of the blend is still teal
        EXPECT_NE(at(53), Rgb(kTeal));
        EXPECT_EQ(at(104), Rgb(0xFCFCFA));
    }
}

TEST(Gradient, PaletteHoldsOneEntryPerBand) {
    CGradient g;
    g.SetColors({0x000000, 0xFFFFFF});
    g.CreatePalette();
    EXPECT_TRUE(g.GetPalette().empty()); // switch off
    g.SetUsePalette(true);
    g.CreatePalette();
    // Black to white differs by 255 per channel, so the palette's size is capped below one entry
    // per colour step.
    ASSERT_EQ(g.GetPalette().size(), 236u);
    EXPECT_EQ(g.GetPalette().front(), 0u);
    // Changing the colours must drop the old palette, or its entries would no longer match the
    // bands.
    g.SetColors({0x000000});
    EXPECT_TRUE(g.GetPalette().empty()); // rebuilt on demand
}

} // namespace
