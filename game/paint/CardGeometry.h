#pragma once
// Where the table's cards lie: the card sizes, my hand's rectangle in the
// view, the played cards' small faces and the status box.

#include <QRect>

constexpr int kCardWidth = 71;
constexpr int kCardHeight = 96;
// The small faces of the played areas and their step.
constexpr int kPlayedWidth = 34;
constexpr int kPlayedHeight = 46;
constexpr int kPlayedStep = 16;
// My hand: the raised cards stand this much above the lowered ones.
constexpr int kHandRaise = 14;

// The status box in the table's top-left corner.
inline QRect StatusRect() {
    return QRect(0, 0, 132, 100);
}

// My hand's rectangle in a view of viewWidth x viewHeight for a hand handWidth wide.
inline QRect MyHandRect(int viewWidth, int viewHeight, int handWidth) {
    return QRect((viewWidth - handWidth) / 2, viewHeight - 150, handWidth, kCardHeight + kHandRaise);
}
