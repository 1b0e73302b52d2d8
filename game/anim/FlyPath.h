#pragma once
// The path of a flying card: the straight line from where it lies to where it
// lands, in equal steps, each the card's rectangle (71 x 96) at that step.

#include <QPoint>
#include <QRect>

#include <vector>

// At most this many steps; a longer path is cut to it.
constexpr int kMaxFlySteps = 64;

// steps rectangles from `from` to `to` (the last exactly at `to`); empty when
// steps < 2. The step sizes are single precision and every corner is truncated
// toward zero, so the path is the same on every machine.
std::vector<QRect> BuildFlyPath(QPoint from, QPoint to, int steps);

// The number of steps of a card flying from a seat's played area.
int FlyStepsOfSeat(int seat);
