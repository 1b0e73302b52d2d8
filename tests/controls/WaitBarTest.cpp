/*
 * Checks a six-band progress bar by comparing the colours it reports per band with the pixels of
 * its back buffer. SetColors computes the bands, DrawBar paints them, and each timer step moves
 * the colours along by one band and repaints, so the tests size and colour the bar before the
 * first DrawBar.
 */
#include "framework/controls/WaitBar.h"

#include "platform/Message.h"

#include <gtest/gtest.h>

namespace {

COLORREF Rgb3(int r, int g, int b) {
    return static_cast<COLORREF>(r | (g << 8) | (b << 16));
}

TEST(WaitBar, BandColoursFadeToTheEdge) {
    CWaitBar bar;
    bar.SetColors(Rgb3(0, 90, 60), Rgb3(120, 160, 80));
    // Band 3 has the first colour, and each band away from it adds a third of the difference in
    // whole numbers. Green goes from 90 to 160 in steps of 70 / 3 = 23, so band 0, three steps
    // out, gets 159 and not 160.
    const COLORREF expected[6] = {Rgb3(120, 159, 78), Rgb3(80, 136, 72), Rgb3(40, 113, 66),
                                  Rgb3(0, 90, 60),    Rgb3(40, 113, 66), Rgb3(80, 136, 72)};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bar.Band(i), expected[i]) << i;

    bar.SetColors(0x336699, 0x336699);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bar.Band(i), 0x336699u) << i;

    // A channel that would pass the edge stops at it (step 85 from 255 to 0).
    bar.SetColors(Rgb3(255, 0, 0), Rgb3(0, 0, 0));
    EXPECT_EQ(bar.Band(0), Rgb3(0, 0, 0));
    EXPECT_EQ(bar.Band(5), Rgb3(85, 0, 0));
}

TEST(WaitBar, BandPositionsAndRotation) {
    CWaitBar bar;
    bar.resize(100, 8);
    bar.SetColors(Rgb3(0, 90, 60), Rgb3(120, 160, 80));
    bar.DrawBar();
    auto pixelBand = [&](int x) { return bar.BackBuffer().pixel(x, 4); };
    auto band = [&](int i) { return ColorFromRef(bar.Band(i)).rgb(); };
    // Bands of 100 / 6 = 16 px, the last one 20.
    const int firstX[6] = {0, 16, 32, 48, 64, 80};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pixelBand(firstX[i]), band(i)) << i;
        EXPECT_EQ(pixelBand(i == 5 ? 99 : firstX[i] + 15), band(i)) << i;
    }

    // A step changes what Band returns, so the colours are copied first; band 5 wraps round to
    // band 0.
    const COLORREF before[6] = {bar.Band(0), bar.Band(1), bar.Band(2), bar.Band(3), bar.Band(4), bar.Band(5)};
    bar.OnTimer(CWaitBar::TIMER_STEP);
    EXPECT_EQ(bar.Band(0), before[5]);
    EXPECT_EQ(bar.Band(3), before[2]);
    EXPECT_EQ(pixelBand(48), ColorFromRef(before[2]).rgb());
    bar.SetDirection(0);
    bar.OnTimer(CWaitBar::TIMER_STEP);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bar.Band(i), before[i]) << i;
}

// Bands are 65 / 6 = 10 px high, so row 10 starts band 1 and the last band takes rows 50 to 64.
TEST(WaitBar, VerticalBarStacksBands) {
    CWaitBar bar;
    bar.resize(10, 65);
    bar.SetHorizontal(false);
    bar.SetColors(Rgb3(0, 90, 60), Rgb3(120, 160, 80));
    bar.DrawBar();
    EXPECT_EQ(bar.BackBuffer().pixel(3, 9), ColorFromRef(bar.Band(0)).rgb());
    EXPECT_EQ(bar.BackBuffer().pixel(3, 10), ColorFromRef(bar.Band(1)).rgb());
    EXPECT_EQ(bar.BackBuffer().pixel(3, 64), ColorFromRef(bar.Band(5)).rgb());
}

TEST(WaitBar, TimerOne) {
    CWaitBar bar;
    bar.StartTimer(200);
    EXPECT_TRUE(bar.Port()->HasTimer(1));
    bar.StopTimer();
    EXPECT_FALSE(bar.Port()->HasTimer(1));
}

} // namespace
