/*
 * Maps chairs to screen seats and back around the own chair; with own chair 2, chair 3 is seat 0
 * and seat 0 is chair 3.
 */
#include "game/model/TableContext.h"

int ITableContext::ChairToSeat(int chair) const {
    if (chair < 0 || chair > 3) return -1;
    const int own = OwnChair();
    if (own < 0 || own > 3) return -1;
    return (chair - own + 3) % 4; // own -> 3, own + 1 -> 0, own + 2 -> 1, own + 3 -> 2
}

int ITableContext::SeatToChair(int seat) const {
    if (seat < 0 || seat > 3) return -1;
    const int own = OwnChair();
    if (own < 0 || own > 3) return -1;
    return (own + seat + 1) % 4;
}
