#include "game/model/TableObject.h"

#include "rules/RulesObject.h"

CTableObject::~CTableObject() = default;

int CTableObject::GetCardId(int suit, int rank) {
    // Suit and rank often come from a server image: no card for values outside the deck.
    if (suit < 0 || suit > 4 || rank < 1 || rank > 13 || (suit == 4 && rank > 2)) return -1;
    return Rules().CardIdOf(suit, rank);
}

void CTableObject::SeatOrientation(int seat, int& a, int& b) {
    if (seat == 0 || seat == 2) {
        a = 1;
        b = 3;
    } else if (seat == 1 || seat == 3) {
        a = 0;
        b = 2;
    }
}
