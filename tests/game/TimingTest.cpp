// The one speed factor of the table's pauses: as written at 1, none at 0,
// and never negative.
#include "game/anim/Timing.h"

#include <gtest/gtest.h>

namespace {

TEST(TimingTest, ThePauseFactorScalesEveryPauseAndOneLeavesThemAsWritten) {
    const struct {
        double factor;
        int ms, want;
    } rows[] = {{1, kPauseShownCardsMs, 2000},
                {1, kPauseAfterOtherPlayMs, 500},
                {0, kPauseShownCardsMs, 0},
                {0.5, kPauseBeforeBottomMs, 250},
                {-3, kPauseBeforeAutoBuryMs, 0}};
    for (const auto& r : rows) {
        SetPauseFactor(r.factor);
        EXPECT_EQ(ScaledPause(r.ms), r.want) << r.factor;
    }
    SetPauseFactor(1);
    EXPECT_EQ(PauseFactor(), 1.0);
}

} // namespace
