/*
 * Handles fixed lists of 48 card places where -1 marks an empty place and the placeholder 0 counts
 * as a card. Builders clamp the count and treat null as empty; the raw-list helpers expect a valid
 * pointer.
 */
#include "game/model/CardList.h"

#include "rules/GameHelpers.h"

#include <algorithm>


CCardList CCardList::Of(const int* list48) {
    CCardList l;
    if (list48) std::copy(list48, list48 + kPlaces, l.m_ids.begin());
    return l;
}

CCardList CCardList::Of(const int* ids, int n) {
    CCardList l;
    n = std::clamp(n, 0, kPlaces);
    if (ids) std::copy(ids, ids + n, l.m_ids.begin());
    return l;
}

CCardList CCardList::Backs(int n) {
    CCardList l;
    n = std::clamp(n, 0, kPlaces);
    for (int i = 0; i < n; ++i)
        l[i] = 0;
    return l;
}

int CCardList::Count(const int* list48) {
    int n = 0;
    for (int i = 0; i < kPlaces; ++i)
        n += list48[i] != -1;
    return n;
}

int CCardList::First(const int* list48) {
    return FirstNotMinusOne(list48, kPlaces);
}

bool CCardList::Has(const int* list48, int id) {
    for (int i = 0; i < kPlaces; ++i)
        if (list48[i] == id) return true;
    return false;
}

void CCardList::Clear(int* list48) {
    FillMinusOne(list48, kPlaces);
}

// Kept entries go through tmp because the member Pack passes one list as both input and output; 5,
// -1, 0, 7 becomes 5, 0, 7, then -1.
void CCardList::Pack(const int* in48, int* out48) {
    int tmp[kPlaces];
    int n = 0;
    for (int i = 0; i < kPlaces; ++i)
        if (in48[i] != -1) tmp[n++] = in48[i];
    for (int i = 0; i < kPlaces; ++i)
        out48[i] = i < n ? tmp[i] : -1;
}
