/*
 * Scales the table's pauses by one shared factor before UiWait runs them.
 */
#include "game/anim/Timing.h"

#include "platform/UiWait.h"

#include <algorithm>
#include <cmath>

namespace {

double g_pauseFactor = 1.0;

} // namespace

double PauseFactor() {
    return g_pauseFactor;
}

void SetPauseFactor(double factor) {
    // A negative factor becomes 0, making every scaled pause 0 ms.
    g_pauseFactor = std::max(0.0, factor);
}

int ScaledPause(int ms) {
    if (g_pauseFactor == 1.0) return ms;
    // Rounds to nearest: 15 ms at 0.5 gives 8.
    return static_cast<int>(std::lround(ms * g_pauseFactor));
}

bool TablePause(int ms) {
    return UiWait::PauseUnlessPostsWait(ScaledPause(ms));
}

bool TableCutShort() {
    return UiWait::PostsWaiting();
}
