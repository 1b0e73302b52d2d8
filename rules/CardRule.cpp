/*
 * Turns card ids into kinds, one number for suit and rank together, and counts, selects and scores
 * cards through them. A kind is suit times m_kindStride plus rank, so an array of counts indexed
 * by kind describes a hand whichever deck each card came from. Conversions back to ids divide by
 * the same stride and search either a given list or the card records. GetCardSuit and GetCardRank
 * are virtual, and the two lookup tables are filled through such calls, so they reflect the layout
 * of the class that fills them after a full reset.
 */
#include "rules/CardRule.h"

#include <cstring>

CCardRule::CCardRule(const RULE_PARAMS& p)
    : CGameTable(p.tableId, p.roomValue, p.levelMultiplier, p.chairCount, p.options, p.creator, p.useLimit),
      m_cardCount(p.cardCount), m_decks(p.decks), m_fullHand(p.fullHand), m_bottomCount(p.bottomCount),
      m_kindCount(p.kindCount), m_kindStride(p.kindStride), m_rankLength(p.rankLength),
      m_turnWait(p.turnWait), m_trustSwitch(p.trustSwitch), m_trickShowSeconds(p.trickShowSeconds),
      m_topBid(p.topBid), m_lowestBid(p.lowestBid), m_allPassBid(p.allPassBid) {
    std::memcpy(m_minTractor, p.minTractor, sizeof(m_minTractor));
    // Loops below index 64-int arrays by kind; keep the loop lengths inside them.
    if (m_kindCount < 0 || m_kindCount > KIND_SLOTS) m_kindCount = 59;
    // PickIdOfKind and AnyIdOfKind divide by the stride, so it must never be zero.
    if (m_kindStride <= 0) m_kindStride = 14;
    if (m_rankLength < 0 || m_rankLength > KIND_SLOTS) m_rankLength = 17;
    if (m_decks < 1 || m_decks > 3) m_decks = 3;
    CCardRule::Reset(1);
}

CCardRule::~CCardRule() {
    CCardRule::Reset(1);
}

// A partial reset clears the cards, auction and trick data but keeps the lookup tables, the first
// dealing chair and the dealt banker.
int CCardRule::Reset(int full) {
    CGameTable::Reset(full);
    if (full) {
        m_kindTableBuilt = false;
        m_firstDealChair = -1;
        m_dealBanker = -1;
    }
    m_cards.clear();
    // The places are matched to the records by size alone, so without this a new deck of the same
    // size would be read through the old deck's indexes.
    ForgetPlaces();
    std::memset(m_handKinds, 0, sizeof(m_handKinds));
    std::memset(m_bottom, 0, sizeof(m_bottom));
    std::memset(m_auction, 0, sizeof(m_auction));
    m_auctionCount = 0;
    m_winningBid = m_allPassBid;
    m_dealPosition = 0;
    m_flipIndex = -1;
    m_flipCard = -1;
    m_pointsTaken = 0;
    std::memset(m_pointCards, 0, sizeof(m_pointCards));
    std::memset(m_pointCardCount, 0, sizeof(m_pointCardCount));
    m_trickPlayCount = 0;
    return 1;
}

void CCardRule::BuildKindTable() {
    for (int id = 0; id < CARD_IDS; ++id) {
        int k = KindOf(id);
        m_kindOfId[id] = static_cast<int16_t>(k >= 0 && k < KIND_SLOTS ? k : -1);
        m_pointsOfId[id] = static_cast<int16_t>(CardPoints(id));
    }
    m_kindTableBuilt = true;
}

// Adds to the counts already in kinds, so the caller zeroes the array first or accumulates several
// lists on purpose.
int CCardRule::IdsToKinds(const int* ids, int count, int* kinds) {
    const int16_t* table = KindTable();
    int n = 0;
    ForEachId(ids, count, [&](int, int id) {
        if (!IsCardId(id)) return;
        int k = table[id];
        if (k < 0 || k >= KIND_SLOTS) return;
        ++kinds[k];
        ++n;
    });
    return n;
}

// A nonzero count selects every listed id of that kind, not just that many: kinds[5] = 1 with two
// ids of kind 5 returns both. The result is in kind order, and out must not be the same array as
// ids because it is cleared first.
int CCardRule::SelectIdsByKinds(const int* kinds, const int* ids, int count, int* out) {
    for (int i = 0; i < count; ++i)
        out[i] = -1;
    int n = 0;
    for (int k = 0; k < m_kindCount; ++k) {
        if (kinds[k] == 0) continue;
        for (int i = 0; i < count && n < count; ++i) {
            if (IsCardId(ids[i]) && KindOf(ids[i]) == k) out[n++] = ids[i];
        }
    }
    return n;
}

int CCardRule::KindsToIds(const int* kinds, int* out, int chair) {
    for (int i = 0; i < PLAY_SLOTS; ++i)
        out[i] = -1;
    // Picks are marked on a copy, so repeated kinds get different cards while the real records
    // keep their state.
    std::vector<CARD> copy = m_cards;
    int n = 0;
    for (int k = 0; k < m_kindCount; ++k) {
        for (int c = 0; c < kinds[k] && n < PLAY_SLOTS; ++c) {
            int id = PickIdOfKind(copy, chair, k);
            if (id < 0) break;
            out[n++] = id;
        }
    }
    return n;
}

int CCardRule::PickIdOfKind(std::vector<CARD>& cards, int chair, int kind) {
    // With stride 14, kind 31 splits into suit 2 and rank 3.
    int suit = kind / m_kindStride, rank = kind % m_kindStride;
    for (CARD& c : cards) {
        if (c.id != -1 && c.owner == chair && c.state == CARD_STATE_HAND && c.suit == suit &&
            c.rank == rank) {
            // Leaving the hand state makes the next call for this kind find another copy.
            c.state = CARD_STATE_PICKED;
            return c.id;
        }
    }
    return -1;
}

int CCardRule::AnyIdOfKind(int kind) {
    int suit = kind / m_kindStride, rank = kind % m_kindStride;
    for (const CARD& c : m_cards) {
        if (c.suit == suit && c.rank == rank) return c.id;
    }
    return -1;
}

int CCardRule::KindOf(int id) {
    return GetCardSuit(id) * m_kindStride + GetCardRank(id);
}

int CCardRule::CountKinds(const int* kinds) {
    int n = 0;
    for (int k = 0; k < m_kindCount; ++k)
        n += kinds[k] != 0;
    return n;
}

int CCardRule::CountRanks(const int* ranks) {
    int n = 0;
    for (int r = 0; r < m_rankLength; ++r)
        n += ranks[r] != 0;
    return n;
}

int CCardRule::CountInKinds(const int* kinds) {
    int n = 0;
    for (int k = 0; k < m_kindCount; ++k)
        n += kinds[k];
    return n;
}

int CCardRule::CountInRanks(const int* ranks) {
    int n = 0;
    for (int r = 0; r < m_rankLength; ++r)
        n += ranks[r];
    return n;
}

int CCardRule::FirstKind(const int* kinds) {
    for (int k = 0; k < m_kindCount; ++k)
        if (kinds[k] != 0) return k;
    return -1;
}

int CCardRule::FirstRank(const int* ranks) {
    for (int r = 0; r < m_rankLength; ++r)
        if (ranks[r] != 0) return r;
    return -1;
}

// Placeholders: only the game's class knows the card layout.
int CCardRule::GetCardSuit(int /*id*/) {
    return 0;
}
int CCardRule::GetCardRank(int id) {
    return id + 1;
}
int CCardRule::CardIdOf(int /*suit*/, int /*rank*/) {
    return -1;
}

// Bits set in mask are ignored: 0x15 and 0x25 match under mask 0xF0, since both leave 5.
int CCardRule::SameUnderMask(int a, int b, int mask) {
    return (a & ~mask) == (b & ~mask);
}

int CCardRule::CardPoints(int id) {
    if (!IsCardId(id)) return 0;
    int r = GetCardRank(id);
    // Rank 1 is the '2', so rank 4 is the '5', 9 the '10' and 12 the king.
    if (r == 4) return 5;
    if (r == 9 || r == 12) return 10;
    return 0;
}

int CCardRule::IsPointsCard(int id) {
    if (!IsCardId(id)) return 0;
    int r = GetCardRank(id);
    return r == 4 || r == 9 || r == 12;
}

int CCardRule::CountByKind(const int* ids, int count, int* kinds, std::map<int, std::vector<int>>& byKind) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        int id = ids[i];
        if (!IsCardId(id)) continue;
        int k = KindOf(id);
        if (k < 0 || k >= KIND_SLOTS) continue;
        ++kinds[k];
        byKind[k].push_back(id);
        ++n;
    }
    return n;
}
