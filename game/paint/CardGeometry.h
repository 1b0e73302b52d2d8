#pragma once
// The cards' sizes and overlaps (written once, with the slots' layouts below
// the painters) and the status box.

#include "game/model/CardGeometry.h"

#include <QRect>

// The status box in the table's top-left corner.
inline QRect StatusRect() {
    return QRect(0, 0, 132, 100);
}
