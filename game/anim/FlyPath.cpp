/*
 * Lays out a card's flight in advance by linear interpolation, with a step count chosen by seat.
 */
#include "game/anim/FlyPath.h"

#include "game/paint/CardGeometry.h"

#include <algorithm>

std::vector<QRect> BuildFlyPath(QPoint from, QPoint to, int steps) {
    std::vector<QRect> path;
    steps = std::min(steps, kMaxFlySteps);
    if (steps < 2) return path;
    // The points have steps - 1 gaps between them: 0 to 90 in 10 steps moves 10 each.
    const float dx = static_cast<float>(to.x() - from.x()) / static_cast<float>(steps - 1);
    const float dy = static_cast<float>(to.y() - from.y()) / static_cast<float>(steps - 1);
    for (int i = 0; i < steps; ++i) {
        const int x = static_cast<int>(static_cast<float>(from.x()) + static_cast<float>(i) * dx);
        const int y = static_cast<int>(static_cast<float>(from.y()) + static_cast<float>(i) * dy);
        path.emplace_back(x, y, kCardWidth, kCardHeight);
    }
    // Float error could truncate the last corner a pixel short, so it is set exactly.
    path.back() = QRect(to.x(), to.y(), kCardWidth, kCardHeight);
    return path;
}

int FlyStepsOfSeat(int seat) {
    static constexpr int kSteps[4] = {30, 15, 10, 20};
    return seat >= 0 && seat < 4 ? kSteps[seat] : 20;
}
