#pragma once
// Small helpers for the rules tests: card ids by suit and rank, and id lists padded with -1.

#include <initializer_list>
#include <vector>

#include "rules/VuSkRule.h"

enum { D = 0, C = 1, H = 2, S = 3, J = 4 };

// Id of copy `copy` (0..2) of the card (suit, rank); jokers: rank 1 small, 2 big.
inline int Id(int suit, int rank, int copy = 0) {
    if (suit == 4) return 156 + (rank - 1) + 2 * copy;
    return suit * 39 + copy * 13 + rank - 1;
}

inline int Kind(int suit, int rank) {
    return suit * 14 + rank;
}

// Ranks by name: '2' is 1 ... 'A' is 13.
enum { R2 = 1, R3, R4, R5, R6, R7, R8, R9, R10, RJ, RQ, RK, RA };

// An id list of `size` places, the given ids first, then -1.
inline std::vector<int> Ids(std::initializer_list<int> ids, int size = 64) {
    std::vector<int> v(ids);
    if ((int)v.size() < size) v.resize(size, -1);
    return v;
}

inline std::vector<int> Ids(std::vector<int> v, int size) {
    if ((int)v.size() < size) v.resize(size, -1);
    return v;
}

// n copies (0..n-1) of one card.
inline std::vector<int> Copies(int suit, int rank, int n) {
    std::vector<int> v;
    for (int c = 0; c < n; ++c)
        v.push_back(Id(suit, rank, c));
    return v;
}

inline std::vector<int> Join(std::initializer_list<std::vector<int>> parts, int size = 64) {
    std::vector<int> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    if ((int)v.size() < size) v.resize(size, -1);
    return v;
}

// A rules object with no server ini and the given option word.
class TestRules : public CVuSkRule {
  public:
    explicit TestRules(int options = 0x35440) {
        SetIniPath("");
        Reset(1);
        SetOptions(options);
    }
    // Puts ids into chair's hand: card records in state 1 and the chair's kind counts.
    void GiveHand(int chair, const std::vector<int>& ids) {
        for (int id : ids) {
            if (id < 0) continue;
            m_cards.push_back(CARD{id, CardSuit(id), CardRank(id), CARD_STATE_HAND, chair, 0, 0});
            ++m_handKinds[chair][KindOf(id)];
        }
    }
    const int (*Hands() const)[KIND_SLOTS] { return m_handKinds; }
};

inline std::vector<int> KindsOf(CVuSkRule& r, const std::vector<int>& ids) {
    std::vector<int> k(64, 0);
    r.IdsToKinds(ids.data(), (int)ids.size(), k.data());
    return k;
}
