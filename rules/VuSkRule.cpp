/*
 * Lays this game's own rules over the level rules: its settings, its permanent trumps and its
 * checks on throws. A full Reset takes settings from the ini profile after the lower levels have
 * reset theirs. The trump questions rest on GetTrumpClass, whose class number is also the strength
 * that ComparePermanentTrumps goes by. The throw checks turn ids into counts per kind and take
 * tractors and tuples out of working copies, unit by unit.
 */
#include "rules/VuSkRule.h"

#include <cstring>

#include "rules/RulesIni.h"
#include "support/QelUtil.h"

namespace {

std::string DefaultIniPath() {
    return GetExeFolder() + "VuSksvr.ini";
}

} // namespace

CVuSkRule::CVuSkRule(const RULE_PARAMS& params) : CLevelRule(params), m_iniPath(DefaultIniPath()) {
    CVuSkRule::Reset(1);
    // Answers remembered while the lower levels were being built used their rules, not this game's.
    m_memoSerial = NextMemoSerial();
}

CVuSkRule::~CVuSkRule() {
    CVuSkRule::Reset(1);
}

// With neither an overlay nor a path the reader stays empty and GetInt hands back its defaults, as
// with a lone path that cannot be opened.
void CVuSkRule::ReadIni(CRulesIni& ini) const {
    if (!m_iniOverlay.empty())
        ini.Load(m_iniPath, m_iniOverlay);
    else if (!m_iniPath.empty())
        ini.Load(m_iniPath);
}

int CVuSkRule::Reset(int full) {
    CLevelRule::Reset(full);
    for (int& id : m_gameBottom)
        id = -1;
    if (full) {
        CRulesIni ini;
        ReadIni(ini);
        m_maxAuction = ini.GetInt("gameset", "maxauction", 5);
        int rank = ini.GetInt("gameset", "rank", 9);
        // A level rank outside the ranks would break every card order; fall back to the '10'.
        m_levelRank = (rank >= 1 && rank <= 13) ? rank : 9;
        std::memset(m_scoreHistory, 0, sizeof(m_scoreHistory));
        std::memset(m_historyTotals, 0, sizeof(m_historyTotals));
        std::memset(m_chairTotals, 0, sizeof(m_chairTotals));
        std::memset(m_exitRequests, 0, sizeof(m_exitRequests));
    }
    std::memset(m_redFivesTaken, 0, sizeof(m_redFivesTaken));
    std::memset(m_redFivesLost, 0, sizeof(m_redFivesLost));
    m_redFiveFlag = 0;
    m_scoreMultiplier = 1;
    // Has to follow both the ini read, which may change the level rank, and the lower Reset, whose
    // values it replaces. Rank 1 is the '2', as 9 is the '10'. Other ranks set only the bury time
    // here.
    if (m_levelRank == 1) {
        m_fullHand = 45;
        m_bottomCount = 6;
        SetOptions(GetOptions() | OPT_SIX_BOTTOM);
        m_pointsPerStep = 20;
        m_buryWait = 45;
    } else {
        m_buryWait = 60;
    }
    std::memset(m_auctionTimeUsed, 0, sizeof(m_auctionTimeUsed));
    m_defendersLast = 0;
    return 1;
}

int CVuSkRule::GetCardSuit(int id) {
    return CardSuit(id);
}
int CVuSkRule::GetCardRank(int id) {
    return CardRank(id);
}

int CVuSkRule::GetKindCount(const int* ids, int count, int kind) {
    if (kind < 0 || kind >= KIND_SLOTS) return 0;
    int kinds[KIND_SLOTS] = {};
    IdsToKinds(ids, count, kinds);
    return kinds[kind];
}

// ---------------------------------------------------------------- permanent trumps

int CVuSkRule::IsLevelCard(int suit, int rank, int /*x*/, int /*t*/, int L) {
    return suit != 4 && rank == L;
}

int CVuSkRule::IsTrumpColourThree(int suit, int rank, int /*x*/, int t, int /*L*/) {
    // Only a suit card: with no trump suit (t = 4) the big joker (suit 4, rank 2) must not count as a '3'.
    // A trump suit outside 0..4 (a damaged table image) names no colour.
    if (rank != 2 || suit < 0 || suit > 3 || t < 0 || t > 4) return 0;
    // Suits two apart share a colour: t = 1 accepts suits 1 and 3. With t = 4 the second test
    // gives 6 % 4 = 2, so suit 2 alone qualifies.
    return suit == t || suit == (t + 2) % 4;
}

int CVuSkRule::IsJoker(int suit, int /*rank*/, int /*x*/, int /*t*/, int /*L*/) {
    return suit == 4;
}

int CVuSkRule::IsRedFive(int suit, int rank, int /*x*/, int /*t*/, int /*L*/) {
    return suit == 2 && rank == 4;
}

// The classes rise in strength from 0 to 3, and -1 is no permanent trump. The level test comes
// first, so with L = 4 the card of suit 2 and rank 4 is class 0, not the red five of class 3.
int CVuSkRule::GetTrumpClass(int suit, int rank, int x, int t, int L) {
    if (suit < 0 || suit > 4 || rank <= 0) return -1;
    if (IsLevelCard(suit, rank, x, t, L)) return 0;
    if (IsTrumpColourThree(suit, rank, x, t, L)) return 1;
    if (IsJoker(suit, rank, x, t, L)) return 2;
    if (IsRedFive(suit, rank, x, t, L)) return 3;
    return -1;
}

int CVuSkRule::IsPermanentTrump(int suit, int rank, int x, int t, int L) {
    return GetTrumpClass(suit, rank, x, t, L) >= 0;
}

// Gives 1 when A wins, -1 when B wins and -2 when A is no permanent trump. Identical cards are
// settled first, by tieFlag alone. Level cards outside the trump suit tie too: with t = 1 and L =
// 9, suits 0 and 3 give 1 if tieFlag is set, otherwise 0.
int CVuSkRule::ComparePermanentTrumps(int sA, int rA, int sB, int rB, int tieFlag, int x, int t, int L) {
    if (sA == sB && rA == rB) return tieFlag ? 1 : 0;
    int cA = GetTrumpClass(sA, rA, x, t, L), cB = GetTrumpClass(sB, rB, x, t, L);
    switch (cA) {
    case 3:
        return 1;
    case 2:
        if (cB == 3) return -1;
        if (cB == 2) return rA > rB ? 1 : -1;
        return 1;
    case 1:
        if (cB == 3 || cB == 2) return -1;
        if (cB != 1) return 1;
        if (sA == t) return 1;
        if (sB == t) return -1;
        return tieFlag ? 1 : 0;
    case 0:
        if (cB == 3 || cB == 2 || cB == 1) return -1;
        if (cB != 0) return 1;
        if (sA == t) return 1;
        if (sB == t) return -1;
        return tieFlag ? 1 : 0;
    default:
        return -2;
    }
}

int CVuSkRule::NextKindUp(int kind, int t, int L) {
    int s = kind / m_kindStride, r = kind % m_kindStride;
    // At the level of '10', a '2' whose '3' has become a permanent trump gets no neighbour above,
    // so a run cannot step over the gap.
    if ((GetOptions() & OPT_NO_GAP_TRACTOR) && L == 9 && r == 1 && s >= 0 && s <= 3 &&
        IsTrumpColourThree(s, 2, 0, t, L))
        return -1;
    return CLevelRule::NextKindUp(kind, t, L);
}

int CVuSkRule::NextTrumpKindUp(int kind, int x, int t, int L) {
    int s = kind / m_kindStride, r = kind % m_kindStride;
    if ((GetOptions() & OPT_NO_GAP_TRACTOR) && L == 9 && r == 1 && s >= 0 && s <= 3) return -1;
    return CLevelRule::NextTrumpKindUp(kind, x, t, L);
}

int CVuSkRule::AdjacentTrumps(int, int, int, int, int, int, int) {
    return 0;
}

int CVuSkRule::GetPlaySuitEx(const int* ids, int count, int t, int L) {
    int kinds[KIND_SLOTS] = {};
    IdsToKinds(ids, count, kinds);
    int suit = PlaySuit(kinds, t, L);
    if (suit != -1) return suit;
    for (int i = 0; i < count; ++i)
        if (IsCardId(ids[i])) return LogicalSuit(ids[i], t, L);
    return -1;
}

int CVuSkRule::IsGameMessageId(int id) {
    return id >= 19840324 && id <= 19840334;
}

// ---------------------------------------------------------------- checks

int CVuSkRule::CheckLeadEx(const int* others, const int* ids, int count, int t, int L) {
    int type = CheckLead(ids, count, t, L);
    if ((GetOptions() & OPT_NO_BEAT_CHECK) || type != CT_OTHER) return type;
    int lead[KIND_SLOTS] = {}, rest[KIND_SLOTS] = {};
    IdsToKinds(ids, count, lead);
    IdsToKinds(others, count, rest);
    // The led cards are taken out of others first: 3 held and 2 led leave 1. A kind with fewer
    // than were led is left alone, so no count goes negative.
    for (int k = 1; k < KIND_SLOTS; ++k)
        if (lead[k] != 0 && rest[k] >= lead[k]) rest[k] -= lead[k];
    int suit = PlaySuit(lead, t, L);
    for (int n = m_decks; n >= 2; --n) {
        int unit[KIND_SLOTS], other[KIND_SLOTS], len = 0, olen = 0;
        // The argument 1 takes each found tractor out of lead, so the loop ends; the search in
        // rest passes 0 and leaves it whole for the next unit. One stronger tractor there refuses
        // the lead.
        while (FindTractor(m_minTractor[n], n, lead, suit, unit, 1, len = 0, t, L)) {
            if (FindTractor(m_minTractor[n], n, rest, suit, other, 0, olen = 0, t, L) &&
                CompareTractors(unit, other, t, L) < 0)
                return 0;
        }
    }
    // What the tractors left is tested from the widest tuple down to singles, so a triple is not
    // split into a pair and a single.
    for (int n = m_decks; n >= 1; --n) {
        while (true) {
            int unit[KIND_SLOTS] = {}, other[KIND_SLOTS] = {};
            if (!FindTuple(n, lead, suit, unit, 1, t, L)) break;
            if (FindTuple(n, rest, suit, other, 0, t, L) && CompareTuples(unit, other, t, L) < 0) return 0;
        }
    }
    return CT_OTHER;
}

// On a cut with the option set, tractors are tried first, then tuples, then the single card, and
// units without the lowest card are dropped on the way. For a pair of kings and a lone 6 in a
// plain suit, the pair is passed over and the 6 is returned. The hands are not consulted on this
// path.
int CVuSkRule::CheckThrow(const int* throwKinds, int chair, const int (*hands)[KIND_SLOTS], int cut, int* out,
                          int t, int L) {
    if (!cut || !(GetOptions() & OPT_CUT_LOWEST_UNIT))
        return CLevelRule::CheckThrow(throwKinds, chair, hands, cut, out, t, L);
    for (int i = 0; i < PLAY_SLOTS; ++i)
        out[i] = -1;
    int suit = PlaySuit(throwKinds, t, L);
    if (suit < 0) return 0;
    // The cut is the unit of the throw that holds its lowest card.
    int thr[KIND_SLOTS];
    std::memcpy(thr, throwKinds, sizeof(thr));
    int lowest = LowestKind(throwKinds, 0, t, L);
    int unit[KIND_SLOTS];
    for (int n = m_decks; n >= 2; --n) {
        int len = 0;
        while (FindTractor(m_minTractor[n], n, thr, suit, unit, 1, len = 0, t, L))
            if (unit[lowest] != 0) {
                KindsToIds(unit, out, chair);
                return 1;
            }
    }
    for (int n = m_decks; n >= 2; --n) {
        while (true) {
            std::memset(unit, 0, sizeof(unit));
            if (!FindTuple(n, thr, suit, unit, 1, t, L)) break;
            if (unit[lowest] != 0) {
                KindsToIds(unit, out, chair);
                return 1;
            }
        }
    }
    std::memset(unit, 0, sizeof(unit));
    unit[lowest] = 1;
    KindsToIds(unit, out, chair);
    return 1;
}
