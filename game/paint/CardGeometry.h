#pragma once
// The card's size, my raised cards' lift and the status box.

#include <QRect>

constexpr int kCardWidth = 71;
constexpr int kCardHeight = 96;
// My hand: the raised cards stand this much above the lowered ones.

// The status box in the table's top-left corner.
inline QRect StatusRect() {
    return QRect(0, 0, 132, 100);
}
