/*
 * Judges card plays for a given trump suit t and level rank L. Cards arrive as ids and are turned
 * into arrays of counts per kind, a kind being suit * m_kindStride + rank. Permanent trumps and
 * logical suits give the card order and the neighbour relation; the tuple and tractor finders
 * search with those two, and the follow, throw and ruff checks split plays into units with the
 * finders. The finders use up the array they are given when take is set, so the checks work on
 * copies. Repeated answers sit in memos keyed by object serial, t, L and options, so a change of
 * any of these must reach the key.
 */
#include "rules/LevelRule.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Inserts kind k into the first m entries of kinds, kept lowest first by the
// rules' own order (tractor order), and counts it.
template <class Rule> void InsertInOrder(Rule& rule, int* kinds, int& m, int k, int t, int L) {
    // The new kind goes before the first entry that ranks above it, or at the end when none does.
    // With ranks 3 and 7 of one suit held, rank 5 gets pos 1 and the 7 moves up. The comparison
    // runs with tractorFlag 1, so the order matches the one AreAdjacent is later asked about.
    int pos = m;
    for (int i = 0; i < m; ++i)
        if (rule.CompareKinds(kinds[i], k, 0, 1, t, L) > 0) {
            pos = i;
            break;
        }
    // Shifting runs from the top down so that no entry is overwritten before it is copied. The
    // caller's array needs room for one more entry; the callers size it KIND_SLOTS and insert a
    // kind at most once.
    for (int i = m; i > pos; --i)
        kinds[i] = kinds[i - 1];
    kinds[pos] = k;
    ++m;
}

void ClearKinds(int* kinds) {
    std::memset(kinds, 0, sizeof(int) * KIND_SLOTS);
}

// Slot 0 is left out because kind 0 names no card; LogicalSuitOfKind answers -1 for it.
int CardsIn(const int* kinds) {
    int n = 0;
    for (int k = 1; k < KIND_SLOTS; ++k)
        n += kinds[k];
    return n;
}

// a -= b where a holds enough of a kind.
void SubtractWhereHeld(int* a, const int* b) {
    // A kind of which a holds too few is left untouched instead of being cut to zero: 1 held and 2
    // to subtract leaves 1. Counts that start at zero or more therefore stay there.
    for (int k = 1; k < KIND_SLOTS; ++k)
        if (b[k] != 0 && a[k] >= b[k]) a[k] -= b[k];
}

// An all-zero b counts as held, so a request for nothing succeeds.
bool HoldsAll(const int* a, const int* b) {
    for (int k = 1; k < KIND_SLOTS; ++k)
        if (a[k] < b[k]) return false;
    return true;
}

} // namespace

// The memos are matched by this number and not by the object's address, because the thread-wide
// ones outlive a rule object and a later object may reuse its address. The counter is atomic so
// that objects built on different threads still get different numbers; the first one handed out is
// 1.
uint64_t CLevelRule::NextMemoSerial() {
    static std::atomic<uint64_t> serial{0};
    return ++serial;
}

CLevelRule::CLevelRule(const RULE_PARAMS& p)
    : CCardRule(p), m_memoSerial(NextMemoSerial()), m_callWait(p.callWait), m_buryWait(p.buryWait),
      m_pointsPerStep(p.pointsPerStep), m_levelThreshold(p.levelThreshold), m_lowestLevel(p.lowestLevel),
      m_highestLevel(p.highestLevel) {
    // The qualified call stays at this class: a derived part does not exist yet here, and in the
    // destructor it is already gone.
    CLevelRule::Reset(1);
}

CLevelRule::~CLevelRule() {
    CLevelRule::Reset(1);
}

// A partial reset starts a new round and keeps trump suit, level rank, chair levels and the series
// end level. With full set these go back to zero too. The base class is reset first in both cases.
int CLevelRule::Reset(int full) {
    CCardRule::Reset(full);
    if (full) {
        m_trumpSuit = 0;
        m_levelRank = 0;
        std::memset(m_chairLevels, 0, sizeof(m_chairLevels));
        m_seriesEndLevel = 0;
    }
    m_decidedCount = 0;
    m_trumpCaller = -1;
    std::memset(m_calls, 0, sizeof(m_calls));
    m_callCardCount = 0;
    m_trickBest = 0;
    m_leadCount = 0;
    m_leadSuit = 0;
    // Counted up and not zeroed, so a value noted before the reset differs from the one after it.
    ++m_tableMoves;
    for (int i = 0; i < RULES_CHAIRS; ++i) {
        m_trickChairs[i] = -1;
        m_trickTypes[i] = 0;
        // -1 marks an empty card slot, the same mark FillFollow and CheckThrow write into their
        // outputs; 0 would not do, since suit 0 rank 1 has id 0.
        for (int j = 0; j < PLAY_SLOTS; ++j)
            m_trickPlays[i][j] = -1;
        ClearKinds(m_trickKinds[i]);
    }
    return 1;
}

// Ranks count from 1 and each suit spans 13 ids per deck. With two decks, suit 1 rank 3 gives 3 +
// 26 - 1 = 28, which lies in the first 13 of that suit's 26 ids.
int CLevelRule::CardIdOf(int suit, int rank) {
    return rank + suit * m_decks * 13 - 1;
}

int CLevelRule::CardPoints(int id) {
    return CCardRule::CardPoints(id);
}

// ---------------------------------------------------------------- logical suits

int CLevelRule::IsPermanentTrump(int suit, int rank, int x, int t, int L) {
    // Base rules: the jokers and every level card; inside tractors (with 0x800) the trump suit's level card
    // counts as a plain trump.
    if (suit == 4) return 1;
    // With t = 1 and L = 5 both the 5 of suit 1 and the 5 of suit 0 are permanent. When x and
    // OPT_WRAP_ANY_LEVEL are set, the 5 of suit 1 drops out and takes its place among the plain
    // trumps, while the 5 of suit 0 stays permanent.
    if (suit < 0 || suit > 3 || rank != L) return 0;
    if (x && (GetOptions() & OPT_WRAP_ANY_LEVEL) && suit == t) return 0;
    return 1;
}

// The card order and the group code ask the same few questions over and over: the answers are remembered
// per thread for one (object, trump, level, options). Each answer is still computed through the rules; the
// memo is checked again after computing, so a nested question with other arguments cannot mix them up.
namespace {
// 0x7f: not known yet.
using AnswerMemo = KeyedTable<signed char, 80>;
// The answers stored so far belong to the old key, so every byte goes back to the unknown mark.
// The mark can't collide with an answer: the trump memo holds 0 or 1, the suit memo small suit
// numbers.
void Rekey(AnswerMemo& memo, uint64_t serial, int t, int L, int options) {
    memo.Key(serial, t, L, options);
    std::memset(memo.value, 0x7f, sizeof(memo.value));
}
// Being per thread, the memos need no lock, but all rule objects used on a thread share them. Two
// objects asked in turn rekey the memo each time, which costs speed and not correctness.
thread_local AnswerMemo g_trumpMemo;
thread_local AnswerMemo g_suitMemo;
} // namespace

int CLevelRule::IsTrump(int suit, int rank, int t, int L) {
    // The memo has 80 entries, five suits of 16 ranks at suit * 16 + rank, so rank 2 of suit 4
    // sits at 66. Anything outside that range would index past the table and is answered directly.
    if (suit < 0 || suit > 4 || rank < 0 || rank > 15)
        return IsPermanentTrump(suit, rank, 0, t, L) || suit == t;
    int opts = GetOptions(), i = suit * 16 + rank;
    if (g_trumpMemo.Matches(m_memoSerial, t, L, opts) && g_trumpMemo.value[i] != 0x7f)
        return g_trumpMemo.value[i];
    int v = IsPermanentTrump(suit, rank, 0, t, L) || suit == t;
    if (!g_trumpMemo.Matches(m_memoSerial, t, L, opts)) Rekey(g_trumpMemo, m_memoSerial, t, L, opts);
    g_trumpMemo.value[i] = (signed char)v;
    return v;
}

int CLevelRule::LogicalSuitOfKind(int kind, int t, int L) {
    // The logical suit is t for permanent trumps and the printed suit otherwise. A kind that is a
    // multiple of the stride has rank 0, names no card and gives -1.
    if (kind <= 0 || kind >= KIND_SLOTS || kind % m_kindStride == 0) return -1;
    // A trump value outside 0 to 4 can itself be the answer, and it might not fit a signed char or
    // might equal the unknown mark, so such calls skip the memo.
    if (t < 0 || t > 4)
        return IsPermanentTrump(kind / m_kindStride, kind % m_kindStride, 0, t, L) ? t : kind / m_kindStride;
    int opts = GetOptions();
    if (g_suitMemo.Matches(m_memoSerial, t, L, opts) && g_suitMemo.value[kind] != 0x7f)
        return g_suitMemo.value[kind];
    int s = kind / m_kindStride, r = kind % m_kindStride;
    int v = IsPermanentTrump(s, r, 0, t, L) ? t : s;
    if (!g_suitMemo.Matches(m_memoSerial, t, L, opts)) Rekey(g_suitMemo, m_memoSerial, t, L, opts);
    g_suitMemo.value[kind] = (signed char)v;
    return v;
}

// The table is filled before the key is stamped, so a half-filled table can't be taken for a valid
// one. It is refilled in place when t, L or the options change: use the returned pointer before
// asking with other values.
const int8_t* CLevelRule::SuitTable(int t, int L) {
    int opts = GetOptions();
    if (!m_suitTable.Matches(m_memoSerial, t, L, opts)) {
        for (int i = 0; i < CARD_IDS; ++i)
            m_suitTable.value[i] = static_cast<int8_t>(LogicalSuitOfId(i, t, L));
        m_suitTable.Key(m_memoSerial, t, L, opts);
    }
    return m_suitTable.value;
}

int CLevelRule::LogicalSuit(int id, int t, int L) {
    if (!IsCardId(id)) return -1;
    return SuitTable(t, L)[id];
}

int CLevelRule::LogicalSuitOfId(int id, int t, int L) {
    // Ids whose kind is not usable as a table index are judged from their suit and rank by the
    // same permanent-trump test.
    int k = KindOf(id);
    if (k > 0 && k < KIND_SLOTS && k % m_kindStride != 0) return LogicalSuitOfKind(k, t, L);
    int s = GetCardSuit(id), r = GetCardRank(id);
    return IsPermanentTrump(s, r, 0, t, L) ? t : s;
}

int CLevelRule::CountKindsOfSuit(const int* kinds, int suit, int t, int L) {
    int n = 0;
    for (int k = 1; k < m_kindCount; ++k) {
        if (kinds[k] == 0 || k % m_kindStride == 0) continue;
        if (LogicalSuitOfKind(k, t, L) == suit) n += kinds[k];
    }
    return n;
}

// This and CountSuits read the table LogicalSuit answers from.
int CLevelRule::CountOfSuit(const int* ids, int count, int suit, int t, int L) {
    const int8_t* suits = SuitTable(t, L);
    int n = 0;
    ForEachId(ids, count, [&](int, int id) { n += IsCardId(id) && suits[id] == suit; });
    return n;
}

// Gives the one logical suit shared by all kinds held, or -1 for an empty play or mixed suits.
// With t = 2 and L = 5, the 5 of suit 1 and the 9 of suit 2 give 2; adding the 6 of suit 1 gives
// -1.
int CLevelRule::PlaySuit(const int* kinds, int t, int L) {
    // One pass: the logical suit of every kind held (the same answer as counting each suit in turn).
    int seen = -1, first = -2;
    for (int k = 1; k < KIND_SLOTS; ++k) {
        if (kinds[k] == 0) continue;
        int s = LogicalSuitOfKind(k, t, L);
        if (first == -2) first = s;
        if (k >= m_kindCount || k % m_kindStride == 0 || s < 0 || s > 4) continue;
        if (seen >= 0 && s != seen) return -1;
        seen = s;
    }
    return first == -2 ? -1 : first;
}

// Suits here are logical ones, so jokers, level cards and plain trumps together count as one suit.
// CompareRuff relies on this when it turns away a follow of two or more suits.
int CLevelRule::CountSuits(const int* ids, int count, int t, int L) {
    const int8_t* suits = SuitTable(t, L);
    int seen[5] = {};
    ForEachId(ids, count, [&](int, int id) {
        if (!IsCardId(id)) return;
        int s = suits[id];
        if (s >= 0 && s <= 4) seen[s] = 1;
    });
    return seen[0] + seen[1] + seen[2] + seen[3] + seen[4];
}

// ---------------------------------------------------------------- card order

int CLevelRule::CompareKinds(int A, int B, int tieFlag, int tractorFlag, int t, int L) {
    // The result is 1 when A ranks higher and -1 when B does. Equal kinds give 0 even with
    // tieFlag, so a caller that tests for < 0 treats an equal card as not beating the first one.
    // With tieFlag set, cards the order can't separate go to A.
    if (A == B) return 0;
    int sA = A / m_kindStride, rA = A % m_kindStride, sB = B / m_kindStride, rB = B % m_kindStride;
    int trumpA = IsTrump(sA, rA, t, L), trumpB = IsTrump(sB, rB, t, L);
    if (trumpA && trumpB) {
        // Among trumps the permanent ones beat the plain ones. tractorFlag is passed on because it
        // can turn the trump suit's level card into a plain trump, which is then ranked by its
        // rank.
        int pA = IsPermanentTrump(sA, rA, tractorFlag, t, L),
            pB = IsPermanentTrump(sB, rB, tractorFlag, t, L);
        if (pA && pB) return ComparePermanentTrumps(sA, rA, sB, rB, tieFlag, tractorFlag, t, L);
        if (pA) return 1;
        if (pB) return -1;
        return CompareRanks(sA, rA, sB, rB, tieFlag, tractorFlag, t, L);
    }
    if (trumpA) return 1;
    if (trumpB) return -1;
    return CompareSuitRank(sA, rA, sB, rB, tieFlag, t, L);
}

int CLevelRule::CompareIds(int idA, int idB, int tieFlag, int tractorFlag, int t, int L) {
    // -2 means no comparison was possible. It is also below zero, so a caller must rule out empty
    // slots before reading the sign, as CompareCards does.
    if (!IsCardId(idA) || !IsCardId(idB)) return -2;
    return CompareKinds(KindOf(idA), KindOf(idB), tieFlag, tractorFlag, t, L);
}

int CLevelRule::CompareCards(int idA, int idB, int t, int L) {
    // Ids that name no card sort below every card, by value, so sorting stays a total order.
    bool vA = IsCardId(idA), vB = IsCardId(idB);
    if (!vA || !vB) {
        if (vA) return 1;
        if (vB) return -1;
        return idA > idB ? 1 : (idA < idB ? -1 : 0);
    }
    int r = CompareIds(idA, idB, 0, 0, t, L);
    if (r != 0) return r;
    int sA = GetCardSuit(idA), sB = GetCardSuit(idB);
    return sA > sB ? 1 : (sA < sB ? -1 : 0);
}

int CLevelRule::ComparePermanentTrumps(int sA, int rA, int sB, int rB, int tieFlag, int tractorFlag, int t,
                                       int L) {
    // Base order: big joker > small joker > trump-suit level card > other level cards.
    if (sA == sB && rA == rB) return tieFlag ? 1 : 0;
    int pA = IsPermanentTrump(sA, rA, tractorFlag, t, L), pB = IsPermanentTrump(sB, rB, tractorFlag, t, L);
    if (!pA || !pB) return -2;
    if (sA == 4 && sB == 4) return rA > rB ? 1 : -1;
    if (sA == 4) return 1;
    if (sB == 4) return -1;
    if (tractorFlag && (GetOptions() & OPT_WRAP_ANY_LEVEL) && sA == t) return -2;
    if (sA == t) return 1;
    if (sB == t) return -1;
    return 1; // another suit's level card named first wins
}

int CLevelRule::CompareRanks(int /*sA*/, int rA, int /*sB*/, int rB, int tieFlag, int /*tractorFlag*/,
                             int /*t*/, int /*L*/) {
    if (rA > rB) return 1;
    if (rA < rB) return -1;
    return tieFlag ? 1 : 0;
}

int CLevelRule::CompareSuitRank(int sA, int rA, int sB, int rB, int tieFlag, int /*t*/, int /*L*/) {
    // For side suits the suit decides before the rank. With tieFlag the first card wins over
    // another suit whatever the ranks: rank 1 of suit 0 against rank 13 of suit 1 gives 1. Without
    // it the higher suit number wins and the result is -1, which keeps a sorted hand grouped by
    // suit.
    if (sA == sB) return rA > rB ? 1 : (rA < rB ? -1 : 0);
    if (tieFlag) return 1;
    return sA > sB ? 1 : -1;
}

int CLevelRule::IsSideLevelCard(int suit, int rank, int x, int t, int L) {
    return IsPermanentTrump(suit, rank, x, t, L) && suit != t && suit != 4 && rank == L;
}

// An empty array gives -1. The candidate is named first in the comparison, so of two side suits'
// level cards, which the base order gives to the first named, the one with the higher kind number
// is returned.
int CLevelRule::HighestKind(const int* kinds, int tractorFlag, int t, int L) {
    int best = FirstKind(kinds);
    if (best < 0) return -1;
    for (int k = best + 1; k < KIND_SLOTS; ++k)
        if (kinds[k] != 0 && CompareKinds(k, best, 0, tractorFlag, t, L) > 0) best = k;
    return best;
}

// Finds the top plain trump, the card from which a tractor steps up to a side suit's level card.
// It is rank 13, or rank 12 when L is 13 and the level card counts as permanent.
int CLevelRule::HighestKindOfSuit(int x, int t, int L) {
    if (t < 0 || t > 3) return -1;
    for (int k = t * m_kindStride + 13; k >= t * m_kindStride + 1; --k)
        if (!IsPermanentTrump(t, k % m_kindStride, x, t, L)) return k;
    return -1;
}

// The level card is stepped over: with L = 5 the kind above rank 4 is rank 6. Past rank 13 the
// answer is -1, which no kind number equals, so AdjacentAcrossLevel sees no neighbour.
int CLevelRule::NextTrumpKindUp(int kind, int x, int t, int L) {
    if (t < 0 || t > 3) return -1;
    for (int k = kind + 1; k <= t * m_kindStride + 13; ++k)
        if (k / m_kindStride == t && !IsPermanentTrump(t, k % m_kindStride, x, t, L)) return k;
    return -1;
}

// The same search for side suits. In the trump suit every kind is a trump, so the answer there is
// -1.
int CLevelRule::NextKindUp(int kind, int t, int L) {
    int s = kind / m_kindStride;
    if (kind <= 0 || s < 0 || s > 3) return -1;
    // The suit's end is inclusive: the 'A' follows the 'K'.
    for (int k = kind + 1; k <= s * m_kindStride + 13; ++k)
        if (!IsTrump(s, k % m_kindStride, t, L)) return k;
    return -1;
}

// An empty array gives 0, not -1 as HighestKind does. Runs of eight zero counts are skipped at
// once: k += 7 and the loop's own step together move eight slots.
int CLevelRule::LowestKind(const int* kinds, int tractorFlag, int t, int L) {
    int low = 0;
    for (int k = 0; k < KIND_SLOTS; ++k) {
        if ((k & 7) == 0 && EightZero(kinds + k)) {
            k += 7;
            continue;
        }
        if (kinds[k] != 0) {
            low = k;
            break;
        }
    }
    for (int k = low + 1; k < KIND_SLOTS; ++k) {
        if ((k & 7) == 0 && EightZero(kinds + k)) {
            k += 7;
            continue;
        }
        if (kinds[k] != 0 && CompareKinds(k, low, 0, tractorFlag, t, L) < 0) low = k;
    }
    return low;
}

// Slots without a card are passed over, and -1 comes back when there is none. Equal cards keep the
// earlier id because only a strictly lower one replaces it.
int CLevelRule::LowestId(const int* ids, int count, int tractorFlag, int t, int L) {
    int low = -1;
    for (int i = 0; i < count; ++i) {
        int id = ids[i];
        if (!IsCardId(id)) continue;
        if (low < 0 || CompareKinds(KindOf(id), KindOf(low), 0, tractorFlag, t, L) < 0) low = id;
    }
    return low;
}

// ---------------------------------------------------------------- neighbours

int CLevelRule::AreAdjacent(int A, int B, int x, int t, int L) {
    // The relation has a direction: it asks whether B is the next step above A, so arguments must
    // come lowest first. With t = 2, L = 5 and no linking options set, the chain at the top of
    // trumps is rank 13 of suit 2, a side suit's 5, the 5 of suit 2, small joker, big joker.
    if (A == B) return 0;
    int sA = A / m_kindStride, rA = A % m_kindStride, sB = B / m_kindStride, rB = B % m_kindStride;
    int trumpA = IsTrump(sA, rA, t, L), trumpB = IsTrump(sB, rB, t, L);
    if (trumpA && trumpB) {
        int pA = IsPermanentTrump(sA, rA, x, t, L), pB = IsPermanentTrump(sB, rB, x, t, L);
        if (pA && pB) return AdjacentTrumps(sA, rA, sB, rB, x, t, L);
        if (!pA && pB)
            return !(GetOptions() & OPT_NO_SIDE_LEVEL_LINK) && A == HighestKindOfSuit(x, t, L) &&
                   IsSideLevelCard(sB, rB, x, t, L);
        if (!pA && !pB) return AdjacentAcrossLevel(sA, rA, sB, rB, x, t, L);
        return 0;
    }
    if (!trumpA && !trumpB) return AdjacentInSuit(sA, rA, sB, rB, t, L);
    return 0;
}

int CLevelRule::AdjacentTrumps(int sA, int rA, int sB, int rB, int x, int t, int L) {
    // Base links: small joker -> big joker; trump-suit level card -> small joker; another suit's level card
    // -> trump-suit level card (no trump suit, or tractors with 0x800: level card -> small joker).
    bool open = !(GetOptions() & OPT_NO_SIDE_LEVEL_LINK);
    // The small joker leads only to the big one, and nothing follows the big joker. This comes
    // before the test of open, so OPT_NO_SIDE_LEVEL_LINK leaves the joker pair linked while it
    // cuts the level cards' links.
    if (sA == 4 && rA == 1) return sB == 4 && rB == 2;
    bool bSmallJoker = sB == 4 && rB == 1;
    if (sA == 4 || rA != L || !open) return 0;
    bool noTrumpSuit = t < 0 || t > 3;
    if (sA == t) return bSmallJoker;
    if (noTrumpSuit || (x && (GetOptions() & OPT_WRAP_ANY_LEVEL))) return bSmallJoker;
    return sB == t && rB == L;
}

// True only for the two ranks on either side of the level: with L = 5 that is 4 and 6. Ordinary
// neighbours such as 7 and 8 are found by the callers through the next-kind search.
int CLevelRule::RanksConsecutive(int /*sA*/, int rA, int /*sB*/, int rB, int /*t*/, int L) {
    return rA + 1 == L && rB == L + 1;
}

int CLevelRule::AdjacentAcrossLevel(int sA, int rA, int sB, int rB, int x, int t, int L) {
    if (sA != sB) return 0;
    // The gap must be decided before the search below. NextTrumpKindUp steps over the level card
    // and would link 4 to 6 at L = 5 even when OPT_NO_GAP_TRACTOR forbids it. AdjacentInSuit keeps
    // the same order for side suits.
    if (RanksConsecutive(sA, rA, sB, rB, t, L)) return (GetOptions() & OPT_NO_GAP_TRACTOR) ? 0 : 1;
    return NextTrumpKindUp(sA * m_kindStride + rA, x, t, L) == sB * m_kindStride + rB;
}

int CLevelRule::AdjacentInSuit(int sA, int rA, int sB, int rB, int t, int L) {
    if (sA != sB) return 0;
    if (RanksConsecutive(sA, rA, sB, rB, t, L)) return (GetOptions() & OPT_NO_GAP_TRACTOR) ? 0 : 1;
    return NextKindUp(sA * m_kindStride + rA, t, L) == sB * m_kindStride + rB;
}

// ---------------------------------------------------------------- classification

int CLevelRule::TupleTypeOf(int n) {
    return n == 2 ? CT_PAIR : (n == 3 ? CT_TRIPLE : 0);
}
int CLevelRule::TractorTypeOf(int n) {
    return n == 2 ? CT_TRACTOR2 : (n == 3 ? CT_TRACTOR3 : 0);
}

int CLevelRule::IsTuple(const int* kinds, int n) {
    // With n cards in all, a kind that holds n of them leaves none for other kinds, so the loop
    // need not check the rest. Two different single cards also total 2 but no kind reaches 2.
    if (n <= 0 || CountInKinds(kinds) != n) return 0;
    for (int k = 0; k < m_kindCount; ++k)
        if (kinds[k] == n) return 1;
    return 0;
}

// Accepts only a play that is one whole tractor: each kind holds exactly n cards and, sorted
// lowest first, each is the next step above the one before. Three neighbouring pairs have total 6
// and m = 3.
int CLevelRule::IsTractor(const int* kinds, int minLength, int n, int t, int L) {
    if (n <= 0) return 0;
    int total = CardsIn(kinds);
    if (total < minLength * n || total % n != 0) return 0;
    int sorted[KIND_SLOTS];
    int m = 0;
    for (int k = 1; k < KIND_SLOTS; ++k) {
        if (kinds[k] == 0) continue;
        if (kinds[k] != n) return 0;
        InsertInOrder(*this, sorted, m, k, t, L);
    }
    // m == 0 is tested apart because minLength can be 0, and an empty array would then pass the
    // length tests.
    if (m < minLength || m == 0) return 0;
    for (int i = 0; i + 1 < m; ++i)
        if (!AreAdjacent(sorted[i], sorted[i + 1], 1, t, L)) return 0;
    return 1;
}

int CLevelRule::IsTractorPlay(const int* kinds, int minLength, int n, int t, int L) {
    if (minLength == 0 || n <= 0) return 0;
    // Every kind must hold exactly n cards, with or without the 'A'-below-'2' rule: decide that first.
    for (int k = 1; k < KIND_SLOTS; ++k)
        if (kinds[k] != 0 && kinds[k] != n) return 0;
    int suit = PlaySuit(kinds, t, L);
    if (suit < 0) return 0;
    int opts = GetOptions();
    // For a suit holding both its '2' and its 'A', the 'A' is taken out and the rest must be a
    // tractor one step shorter. A pair of each with minLength 2 leaves the '2's, which pass with
    // minLength 1. At level 1 or 13 one of the two is the level card, so the link needs
    // OPT_WRAP_ANY_LEVEL.
    if ((opts & OPT_ACE_BELOW_TWO) && suit <= 3) {
        int two = suit * m_kindStride + 1, ace = suit * m_kindStride + 13;
        if (kinds[two] == n && kinds[ace] == n && ((L != 1 && L != 13) || (opts & OPT_WRAP_ANY_LEVEL))) {
            int copy[KIND_SLOTS];
            std::memcpy(copy, kinds, sizeof(copy));
            copy[ace] = 0;
            return IsTractor(copy, minLength - 1, n, t, L);
        }
    }
    return IsTractor(kinds, minLength, n, t, L);
}

int CLevelRule::GetCardType(const int* ids, int count, int t, int L) {
    int opts = GetOptions();
    // Only the last classified play is remembered, and it matches only with the same ids in the
    // same order. Plays longer than PLAY_SLOTS do not fit the memo's id array and are worked out
    // each time.
    bool memo = count > 0 && count <= PLAY_SLOTS;
    if (memo && m_typeMemo.count == count && m_typeMemo.key.Matches(m_memoSerial, t, L, opts) &&
        std::equal(ids, ids + count, m_typeMemo.ids))
        return m_typeMemo.type;
    int kinds[KIND_SLOTS] = {};
    int type = CT_OTHER;
    if (IdsToKinds(ids, count, kinds) == 0)
        type = CT_NONE;
    else if (IsTuple(kinds, 1))
        type = CT_SINGLE;
    else if (IsTuple(kinds, 2))
        type = CT_PAIR;
    else if (IsTuple(kinds, 3))
        type = CT_TRIPLE;
    else if (IsTractorPlay(kinds, m_minTractor[2], 2, t, L))
        type = CT_TRACTOR2;
    else if (IsTractorPlay(kinds, m_minTractor[3], 3, t, L))
        type = CT_TRACTOR3;
    if (memo) {
        std::copy(ids, ids + count, m_typeMemo.ids);
        m_typeMemo.count = count;
        m_typeMemo.type = type;
        m_typeMemo.key.Key(m_memoSerial, t, L, opts);
    }
    return type;
}

// ---------------------------------------------------------------- tuples and tractors

int CLevelRule::FindTuple(int n, int* kinds, int suit, int* out, int take, int t, int L) {
    // (An array of fewer than n cards has no kind of n cards, so the kind test below covers that case.)
    if (n <= 0) return 0;
    // Picks the highest kind of the suit with at least n cards, so a larger set may be split:
    // asked for a pair, three of a kind give two and, with take, leave one.
    int best = -1;
    for (int k = 1; k < KIND_SLOTS; ++k) {
        if (kinds[k] < n || LogicalSuitOfKind(k, t, L) != suit) continue;
        if (best < 0 || CompareKinds(k, best, 0, 0, t, L) > 0) best = k;
    }
    if (best < 0) return 0;
    // The cards are added to out, which is not cleared here; callers that want one unit pass a
    // zeroed array.
    out[best] += n;
    if (take) kinds[best] -= n;
    return 1;
}

// Searches runs from the highest candidate down. On entry length 0 asks for as long a run as there
// is and receives its length; a positive value asks for exactly that many steps. Unlike FindTuple
// it clears out itself, and out stays empty on failure.
int CLevelRule::FindTractorRun(int minLength, int n, int* kinds, int suit, int* out, int take, int& length,
                               int t, int L) {
    ClearKinds(out);
    // A minimum of 0 means no tractor of that size.
    if (minLength <= 0 || n <= 0 || CardsIn(kinds) < minLength * n) return 0;
    int cand[KIND_SLOTS];
    int m = 0;
    for (int k = 1; k < KIND_SLOTS; ++k) {
        if (kinds[k] < n || LogicalSuitOfKind(k, t, L) != suit) continue;
        InsertInOrder(*this, cand, m, k, t, L);
    }
    if (m < minLength) return 0;
    int want = length;
    int cur = cand[m - 1];
    int run = 1;
    out[cur] = n;
    for (int i = m - 2; i >= 0; --i) {
        int lower = cand[i];
        if (AreAdjacent(lower, cur, 1, t, L)) {
            out[lower] = n;
            cur = lower;
            ++run;
            if (want > 0 && run == want) break;
        } else {
            // A run that is long enough ends the search; a shorter one is dropped and a new run
            // starts at the lower card. With minimum 2, ranks 3, 4 and 9 drop the 9 and yield 3
            // and 4, while 2, 3, 7, 8 and 9 yield 7 to 9.
            if (run >= minLength) break;
            ClearKinds(out);
            cur = lower;
            run = 1;
            out[cur] = n;
        }
    }
    if (run < minLength || (want > 0 && run < want)) {
        ClearKinds(out);
        return 0;
    }
    if (want <= 0) length = run;
    if (take)
        for (int k = 1; k < KIND_SLOTS; ++k)
            kinds[k] -= out[k];
    return 1;
}

int CLevelRule::FindTractor(int minLength, int n, int* kinds, int suit, int* out, int take, int& length,
                            int t, int L) {
    int opts = GetOptions();
    if ((opts & OPT_ACE_BELOW_TWO) && suit >= 0 && suit <= 3 && n > 0 &&
        ((L != 1 && L != 13) || (opts & OPT_WRAP_ANY_LEVEL))) {
        int two = suit * m_kindStride + 1, ace = suit * m_kindStride + 13;
        if (kinds[two] >= n && kinds[ace] >= n) {
            // The attempt runs on a copy, so a run that does not reach the '2' leaves kinds as it
            // was and the plain search below starts with the 'A' back in place.
            int copy[KIND_SLOTS];
            std::memcpy(copy, kinds, sizeof(copy));
            copy[ace] -= n;
            // The 'A' supplies one step, so the rest has to be one shorter. Pairs of 'A', '2' and
            // '3' with no length asked find a run of 2, and length becomes 3.
            int len = length > 0 ? length - 1 : 0;
            // The 'A' joins only a run that starts at the suit's '2'.
            if (FindTractorRun(minLength - 1, n, copy, suit, out, 1, len, t, L) && out[two] >= n) {
                if (take) std::memcpy(kinds, copy, sizeof(copy));
                out[ace] += n;
                length = len + 1;
                return 1;
            }
        }
    }
    int copy[KIND_SLOTS];
    std::memcpy(copy, kinds, sizeof(copy));
    if (!FindTractorRun(minLength, n, copy, suit, out, 1, length, t, L)) return 0;
    if (take) std::memcpy(kinds, copy, sizeof(copy));
    return 1;
}

int CLevelRule::CompareTractors(const int* A, const int* B, int t, int L) {
    // A tractor with fewer cards can't beat a longer one. Otherwise the top cards decide, so B may
    // be longer and still lose; a tie goes to A, the play being tested.
    if (CountInKinds(B) < CountInKinds(A)) return 1;
    return CompareKinds(HighestKind(A, 1, t, L), HighestKind(B, 1, t, L), 1, 1, t, L);
}

int CLevelRule::CompareTuples(const int* A, const int* B, int t, int L) {
    return CompareKinds(FirstKind(A), FirstKind(B), 1, 0, t, L);
}

// ---------------------------------------------------------------- groups

int CLevelRule::Decompose(int* kinds, int suit, CGroupLists& lists, int t, int L) {
    // Moves all cards of the suit out of kinds, larger sizes first and tractors before tuples of
    // each size. lists[i] takes groups of i units and lists[0] the singles: with two decks, pairs
    // of 3 and 4 and a 9 give one group in lists[2] and one in lists[0]. The lists are added to,
    // not cleared, which RemoveGroup needs.
    CardGroup g;
    for (int n = m_decks; n >= 2; --n) {
        int len = 0;
        while (true) {
            // FindTractor writes the found length back, and a leftover value would make the next
            // search demand exactly that length.
            len = 0;
            if (!FindTractor(m_minTractor[n], n, kinds, suit, g.data(), 1, len, t, L)) break;
            int k = CardsIn(g.data()) / n;
            lists.lists[k > 15 ? 15 : k].push_back(g);
        }
        while (true) {
            g.fill(0);
            if (!FindTuple(n, kinds, suit, g.data(), 1, t, L)) break;
            lists.lists[1].push_back(g);
        }
    }
    // Singles, highest first (ties in kind order): the order repeated FindTuple(1) would give, in one sort.
    int order[KIND_SLOTS];
    int m = 0;
    for (int k = 1; k < KIND_SLOTS; ++k) {
        if (kinds[k] <= 0 || LogicalSuitOfKind(k, t, L) != suit) continue;
        int pos = m;
        while (pos > 0 && CompareKinds(k, order[pos - 1], 0, 0, t, L) > 0)
            --pos;
        for (int i = m; i > pos; --i)
            order[i] = order[i - 1];
        order[pos] = k;
        ++m;
    }
    for (int i = 0; i < m; ++i) {
        int k = order[i];
        while (kinds[k] > 0) {
            g.fill(0);
            g[k] = 1;
            --kinds[k];
            lists.lists[0].push_back(g);
        }
    }
    return 1;
}

int CLevelRule::FreeGroups(CGroupLists& lists) {
    for (auto& l : lists.lists)
        l.clear();
    return 1;
}

// Asks for a group of at least k units with n cards each. Singles lie in lists[0] and the search
// begins at 1, so they are not considered.
int CLevelRule::HasGroup(const CGroupLists& lists, int k, int n) {
    for (int i = k < 1 ? 1 : k; i < 16; ++i)
        for (const CardGroup& g : lists.lists[i])
            if (CardsIn(g.data()) / i == n) return 1;
    return 0;
}

int CLevelRule::RemoveGroup(CGroupLists& lists, int index, int n, int node, int k, int* out, int suit, int t,
                            int L) {
    if (index < 0 || index >= 16 || node < 0 || node >= (int)lists.lists[index].size()) return 0;
    CardGroup rest = lists.lists[index][node];
    // There are two modes. With k above 0, up to n cards of each of the first k kinds are moved
    // from the group to out. With k at 0, out is read as the cards to take away. Taking k = 2 from
    // pairs of 3, 4 and 5 moves the 3s and 4s.
    if (k != 0) {
        int moved = 0;
        for (int kind = 1; kind < KIND_SLOTS && moved < k; ++kind) {
            if (rest[kind] == 0) continue;
            int c = rest[kind] < n ? rest[kind] : n;
            out[kind] += c;
            rest[kind] -= c;
            ++moved;
        }
    } else if (HoldsAll(rest.data(), out)) {
        for (int kind = 1; kind < KIND_SLOTS; ++kind)
            rest[kind] -= out[kind];
    }
    // The group is erased before the rest is split again, since Decompose appends to these same
    // lists. Positions found earlier no longer hold after this, so the callers stop searching once
    // they get here.
    lists.lists[index].erase(lists.lists[index].begin() + node);
    if (CardsIn(rest.data()) > 0) Decompose(rest.data(), suit, lists, t, L);
    return 1;
}

int CLevelRule::TakeGroupOfKind(CGroupLists& lists, int k, int n, int* out, int suit, int t, int L) {
    // Lists are walked upward, so the shortest group that is long enough is broken first and
    // longer tractors are kept for later units.
    for (int i = k < 1 ? 1 : k; i < 16; ++i)
        for (int j = 0; j < (int)lists.lists[i].size(); ++j)
            if (CardsIn(lists.lists[i][j].data()) / i == n)
                return RemoveGroup(lists, i, n, j, k, out, suit, t, L);
    return 0;
}

int CLevelRule::TakeCoveredGroup(CGroupLists& lists, int k, int n, const int* want, int suit, int t, int L) {
    // Starts at lists[0], unlike the other searches, so a single can be matched too. The wanted
    // cards are copied because RemoveGroup takes a writable array.
    for (int i = k < 0 ? 0 : k; i < 16; ++i)
        for (int j = 0; j < (int)lists.lists[i].size(); ++j)
            if (HoldsAll(lists.lists[i][j].data(), want)) {
                int w[KIND_SLOTS];
                std::memcpy(w, want, sizeof(w));
                return RemoveGroup(lists, i, n, j, 0, w, suit, t, L);
            }
    return 0;
}

int CLevelRule::TakePartOfBiggerGroup(CGroupLists& lists, int k, int n, int* out, int suit, int t, int L) {
    for (int i = k < 1 ? 1 : k; i < 16; ++i)
        for (int j = 0; j < (int)lists.lists[i].size(); ++j) {
            // g refers into the list and is invalid once RemoveGroup erases the group, so only
            // kind and n are used after that call. Three 7s asked for a pair give two, and the
            // third goes back as a single.
            const CardGroup& g = lists.lists[i][j];
            if (CardsIn(g.data()) / i <= n) continue;
            for (int kind = 1; kind < KIND_SLOTS; ++kind)
                if (g[kind] >= n) {
                    int want[KIND_SLOTS] = {};
                    want[kind] = n;
                    RemoveGroup(lists, i, n, j, 0, want, suit, t, L);
                    out[kind] += n;
                    return 1;
                }
        }
    return 0;
}

int CLevelRule::SumGroups(const CGroupLists& lists) {
    int n = 0;
    for (const auto& l : lists.lists)
        for (const CardGroup& g : l)
            n += CardsIn(g.data());
    return n;
}

int CLevelRule::AddGroups(const CGroupLists& lists, int* out) {
    for (const auto& l : lists.lists)
        for (const CardGroup& g : l)
            for (int k = 1; k < KIND_SLOTS; ++k)
                out[k] += g[k];
    return CardsIn(out);
}

int CLevelRule::CountGroupKinds(const CGroupLists& lists, int n) {
    int c = 0;
    for (const auto& l : lists.lists)
        for (const CardGroup& g : l)
            for (int k = 1; k < KIND_SLOTS; ++k)
                c += g[k] >= n && g[k] > 0;
    return c;
}

int CLevelRule::AddGroupsCovers(const CGroupLists& lists, const int* want) {
    int sum[KIND_SLOTS] = {};
    AddGroups(lists, sum);
    return HoldsAll(sum, want);
}

int CLevelRule::SubtractGroups(CGroupLists& lists, const int* want, int suit, int t, int L) {
    int sum[KIND_SLOTS] = {};
    AddGroups(lists, sum);
    // The cards are summed and split afresh because taking some away can break one tractor and
    // leave others. Wanted counts larger than those held are ignored.
    SubtractWhereHeld(sum, want);
    FreeGroups(lists);
    Decompose(sum, suit, lists, t, L);
    return 1;
}

int CLevelRule::CanCover(const int* leadKinds, int suit, const int* handKinds, int* out, int take, int t,
                         int L) {
    // Two uses share this walk. With take set, cards answering the lead are picked from the hand
    // and added to out. Without it, out holds the cards played, and the result says whether they
    // answer the lead's units as well as the hand could. Decompose empties its input, hence the
    // copies.
    int lead[KIND_SLOTS], hand[KIND_SLOTS], follow[KIND_SLOTS];
    std::memcpy(lead, leadKinds, sizeof(lead));
    std::memcpy(hand, handKinds, sizeof(hand));
    std::memcpy(follow, out, sizeof(follow));
    // Only the suit's cards take part; dropping the rest first keeps the decompositions short.
    for (int k = 1; k < KIND_SLOTS; ++k) {
        if ((lead[k] | hand[k] | follow[k]) == 0 || LogicalSuitOfKind(k, t, L) == suit) continue;
        lead[k] = hand[k] = follow[k] = 0;
    }
    CGroupLists LL, HL, FL;
    Decompose(lead, suit, LL, t, L);
    Decompose(hand, suit, HL, t, L);
    Decompose(follow, suit, FL, t, L);
    int remaining = CardsIn(leadKinds);
    // Long lead groups are answered first, each with the longest matching piece the hand has. For
    // a lead of 5566, a hand of 7, 7, 9, 9 and 3 has no pair tractor, so it gives the 9s, which
    // leaves 2 cards owed, and then the 7s.
    for (int i = 15; i >= 1; --i) {
        for (const CardGroup& g : LL.lists[i]) {
            int u = CardsIn(g.data()) / i;
            int matched = 0;
            bool stopped = false;
            while (matched < i && !stopped) {
                bool progress = false;
                int k = i - matched;
                while (k > 0) {
                    if (HasGroup(HL, k, u)) {
                        int tmp[KIND_SLOTS] = {};
                        if (take) {
                            TakeGroupOfKind(HL, k, u, tmp, suit, t, L);
                            for (int x = 1; x < KIND_SLOTS; ++x)
                                out[x] += tmp[x];
                        } else {
                            // The hand can supply this piece, so the cards played must contain one
                            // as well. The same cards are then taken from the hand's groups to
                            // keep both sides in step.
                            if (!HasGroup(FL, k, u)) return 0;
                            TakeGroupOfKind(FL, k, u, tmp, suit, t, L);
                            if (!TakeCoveredGroup(HL, 0, u, tmp, suit, t, L)) return 0;
                        }
                        matched += k;
                        remaining -= k * u;
                        k = i - matched;
                        progress = true;
                        continue;
                    }
                    // No more cards of the suit are left than are still owed, so all of them have
                    // to be played and structure no longer matters. When checking, it is enough
                    // that the follow has as many left.
                    if (SumGroups(HL) <= remaining) {
                        if (take) {
                            AddGroups(HL, out);
                            return 1;
                        }
                        return SumGroups(FL) >= SumGroups(HL) ? 1 : 0;
                    }
                    if (k == 1) {
                        // Once no kind holds u cards, triples are answered by pairs. When even
                        // pairs are gone, the unit is given up and its remaining cards are free;
                        // FillFollow tops them up from the suit.
                        if (u > 2 && CountGroupKinds(HL, u) == 0) {
                            --u;
                            progress = true;
                        } else if (u == 2 && CountGroupKinds(HL, 2) == 0) {
                            stopped = true;
                            progress = true;
                        }
                    }
                    --k;
                }
                if (progress) continue;
                // No group of this unit size is left, yet a bigger unit holds a kind of u cards (a triple
                // against a pair): u cards of it answer one unit. Every pass makes progress or stops.
                int tmp[KIND_SLOTS] = {};
                if (take) {
                    if (!TakePartOfBiggerGroup(HL, 1, u, tmp, suit, t, L)) {
                        stopped = true;
                        continue;
                    }
                    for (int x = 1; x < KIND_SLOTS; ++x)
                        out[x] += tmp[x];
                } else {
                    if (!HasGroup(FL, 1, u)) return 0;
                    TakeGroupOfKind(FL, 1, u, tmp, suit, t, L);
                    if (!TakeCoveredGroup(HL, 0, u, tmp, suit, t, L)) return 0;
                }
                matched += 1;
                remaining -= u;
            }
        }
    }
    return 1;
}

int CLevelRule::CanCoverIds(const int* leadIds, int count, int suit, const int* handKinds, int* out, int take,
                            int t, int L) {
    int lead[KIND_SLOTS] = {};
    IdsToKinds(leadIds, count, lead);
    return CanCover(lead, suit, handKinds, out, take, t, L);
}

// ---------------------------------------------------------------- checks

int CLevelRule::CheckLead(const int* ids, int count, int t, int L) {
    // Recognised types pass as they are. Mixed cards are allowed only with OPT_THROW and only in
    // one logical suit; whether other hands beat such a throw is the business of CheckThrow.
    int type = GetCardType(ids, count, t, L);
    if (type != CT_OTHER) return type;
    if (!(GetOptions() & OPT_THROW)) return 0;
    int kinds[KIND_SLOTS] = {};
    IdsToKinds(ids, count, kinds);
    return PlaySuit(kinds, t, L) != -1 ? CT_OTHER : 0;
}

int CLevelRule::SameStructure(const int* hand, int handCount, const int* follow, int followCount, int suit,
                              int leadCount, const int* leadIds, int t, int L) {
    if (followCount != leadCount) return 0;
    int h = CountOfSuit(hand, handCount, suit, t, L);
    // follow is read over handCount slots, so it must be an array as long as the hand, with the
    // unused slots holding no card.
    int f = CountOfSuit(follow, handCount, suit, t, L);
    // A hand short of the suit must play all it has: on a lead of 4 with 3 of the suit held, f has
    // to be 3. With enough cards, every card played must be of the suit. Structure is looked at
    // only under OPT_STRICT_FOLLOW.
    if (h < leadCount) {
        if (f != h) return 0;
    } else if (f != leadCount) {
        return 0;
    }
    if (!(GetOptions() & OPT_STRICT_FOLLOW)) return 1;
    int handKinds[KIND_SLOTS] = {}, followKinds[KIND_SLOTS] = {};
    IdsToKinds(hand, handCount, handKinds);
    IdsToKinds(follow, handCount, followKinds);
    return CanCoverIds(leadIds, leadCount, suit, handKinds, followKinds, 0, t, L);
}

int CLevelRule::FillFollow(const int* hand, int count, int* out, int suit, int leadCount, const int* leadIds,
                           int t, int L) {
    for (int i = 0; i < count; ++i)
        out[i] = -1;
    int limit = leadCount < count ? leadCount : count;
    int written = 0;
    // The second pass over the hand meets cards the structure pass has already written, and this
    // keeps an id from being put in twice.
    auto has = [&](int id) {
        for (int i = 0; i < written; ++i)
            if (out[i] == id) return true;
        return false;
    };
    int h = CountOfSuit(hand, count, suit, t, L);
    // Only with more cards of the suit than needed is there a choice, so only then are structured
    // picks made first. Otherwise all cards of the suit go in, then others in hand order until the
    // lead's count is reached.
    if (h > leadCount) {
        if (GetOptions() & OPT_STRICT_FOLLOW) {
            int handKinds[KIND_SLOTS] = {}, picked[KIND_SLOTS] = {};
            IdsToKinds(hand, count, handKinds);
            CanCoverIds(leadIds, leadCount, suit, handKinds, picked, 1, t, L);
            // As many ids of a kind as were picked: a triple answering a pair gives two of its cards.
            for (int k = 1; k < KIND_SLOTS && written < limit; ++k) {
                int want = picked[k];
                for (int i = 0; i < count && want > 0 && written < limit; ++i)
                    if (IsCardId(hand[i]) && KindOf(hand[i]) == k && !has(hand[i])) {
                        out[written++] = hand[i];
                        --want;
                    }
            }
        }
        for (int i = 0; i < count && written < limit; ++i)
            if (IsCardId(hand[i]) && LogicalSuit(hand[i], t, L) == suit && !has(hand[i]))
                out[written++] = hand[i];
    } else {
        for (int i = 0; i < count && written < limit; ++i)
            if (IsCardId(hand[i]) && LogicalSuit(hand[i], t, L) == suit) out[written++] = hand[i];
        for (int i = 0; i < count && written < limit; ++i)
            if (IsCardId(hand[i]) && LogicalSuit(hand[i], t, L) != suit) out[written++] = hand[i];
    }
    return 1;
}

int CLevelRule::CheckThrowUnits(const int* throwKinds, const int (*hands)[KIND_SLOTS], int chair, int suit,
                                int tuplesFirst, int t, int L) {
    int thr[KIND_SLOTS];
    std::memcpy(thr, throwKinds, sizeof(thr));
    int chairs = GetChairCount();
    if (chairs > RULES_CHAIRS) chairs = RULES_CHAIRS;
    bool skipOwn = (GetOptions() & OPT_NO_BEAT_CHECK) != 0;
    int rest[RULES_CHAIRS][KIND_SLOTS];
    for (int c = 0; c < chairs; ++c) {
        std::memcpy(rest[c], hands[c], sizeof(rest[c]));
        // The thrower's own hand is compared without the thrown cards, so a throw can also be
        // beaten by what its player kept back, unless OPT_NO_BEAT_CHECK skips that chair.
        if (c == chair) SubtractWhereHeld(rest[c], throwKinds);
    }
    auto beatenTractor = [&](const int* unit, int n) {
        for (int c = 0; c < chairs; ++c) {
            if (skipOwn && c == chair) continue;
            int other[KIND_SLOTS], len = 0;
            if (FindTractor(m_minTractor[n], n, rest[c], suit, other, 0, len, t, L) &&
                CompareTractors(unit, other, t, L) < 0)
                return true;
        }
        return false;
    };
    auto beatenTuple = [&](const int* unit, int n) {
        for (int c = 0; c < chairs; ++c) {
            if (skipOwn && c == chair) continue;
            int other[KIND_SLOTS] = {};
            if (FindTuple(n, rest[c], suit, other, 0, t, L) && CompareTuples(unit, other, t, L) < 0)
                return true;
        }
        return false;
    };
    auto tractors = [&](int n) {
        int unit[KIND_SLOTS], len = 0;
        // FindTractor returns the found length through len, so it is zeroed for each pass. take is
        // 1: units leave thr as they are tested, and the loop ends when no tractor remains.
        while (FindTractor(m_minTractor[n], n, thr, suit, unit, 1, len = 0, t, L))
            if (beatenTractor(unit, n)) return false;
        return true;
    };
    auto tuples = [&](int n) {
        while (true) {
            int unit[KIND_SLOTS] = {};
            if (!FindTuple(n, thr, suit, unit, 1, t, L)) return true;
            if (beatenTuple(unit, n)) return false;
        }
    };
    // The order matters with three decks because units use up cards. With a tractor minimum of 2,
    // 555 and 66 here become a triple and a pair; with all tractors first they become 5566 and a
    // single 5.
    if (tuplesFirst) {
        for (int n = m_decks; n >= 1; --n) {
            if (n >= 2 && !tractors(n)) return 0;
            if (!tuples(n)) return 0;
        }
    } else {
        for (int n = m_decks; n >= 2; --n)
            if (!tractors(n)) return 0;
        for (int n = m_decks; n >= 1; --n)
            if (!tuples(n)) return 0;
    }
    return 1;
}

int CLevelRule::CheckThrowTractorsFirst(const int* throwKinds, const int (*hands)[KIND_SLOTS], int chair,
                                        int suit, int t, int L) {
    return CheckThrowUnits(throwKinds, hands, chair, suit, 0, t, L);
}

int CLevelRule::CheckThrowTuplesFirst(const int* throwKinds, const int (*hands)[KIND_SLOTS], int chair,
                                      int suit, int t, int L) {
    return CheckThrowUnits(throwKinds, hands, chair, suit, 1, t, L);
}

// Splits the throw as the tractors-first check does but keeps going after a beaten unit. cut ends
// up as the last one found, so tuples replace tractors, small sizes replace large ones and low
// cards replace high ones. It stays empty, with result 0, when nothing is beaten.
int CLevelRule::CutOfBeatenUnits(const int* throwKinds, const int (*hands)[KIND_SLOTS], int chair, int suit,
                                 int* cut, int t, int L) {
    int thr[KIND_SLOTS];
    std::memcpy(thr, throwKinds, sizeof(thr));
    int chairs = GetChairCount();
    if (chairs > RULES_CHAIRS) chairs = RULES_CHAIRS;
    bool skipOwn = (GetOptions() & OPT_NO_BEAT_CHECK) != 0;
    int rest[RULES_CHAIRS][KIND_SLOTS];
    for (int c = 0; c < chairs; ++c) {
        std::memcpy(rest[c], hands[c], sizeof(rest[c]));
        if (c == chair) SubtractWhereHeld(rest[c], throwKinds);
    }
    bool any = false;
    ClearKinds(cut);
    for (int n = m_decks; n >= 2; --n) {
        int unit[KIND_SLOTS], len = 0;
        while (FindTractor(m_minTractor[n], n, thr, suit, unit, 1, len = 0, t, L)) {
            for (int c = 0; c < chairs; ++c) {
                if (skipOwn && c == chair) continue;
                int other[KIND_SLOTS], ol = 0;
                if (FindTractor(m_minTractor[n], n, rest[c], suit, other, 0, ol, t, L) &&
                    CompareTractors(unit, other, t, L) < 0) {
                    std::memcpy(cut, unit, sizeof(unit));
                    any = true;
                    break;
                }
            }
        }
    }
    for (int n = m_decks; n >= 1; --n) {
        while (true) {
            int unit[KIND_SLOTS] = {};
            if (!FindTuple(n, thr, suit, unit, 1, t, L)) break;
            for (int c = 0; c < chairs; ++c) {
                if (skipOwn && c == chair) continue;
                int other[KIND_SLOTS] = {};
                if (FindTuple(n, rest[c], suit, other, 0, t, L) && CompareTuples(unit, other, t, L) < 0) {
                    std::memcpy(cut, unit, sizeof(unit));
                    any = true;
                    break;
                }
            }
        }
    }
    return any;
}

int CLevelRule::CheckThrow(const int* throwKinds, int chair, const int (*hands)[KIND_SLOTS], int cut,
                           int* out, int t, int L) {
    int suit = PlaySuit(throwKinds, t, L);
    if (suit < 0) return 0;
    int opts = GetOptions();
    int chairs = GetChairCount();
    if (chairs > RULES_CHAIRS) chairs = RULES_CHAIRS;
    bool skipOwn = (opts & OPT_NO_BEAT_CHECK) != 0;
    // Without cut the result tells whether the throw stands, and out is not written. With cut, out
    // receives the cards to be played in its place and the result is 1. A throw of mixed suits
    // gives 0 either way.
    if (!cut) {
        // Under this option units don't count: each thrown kind must hold against every single
        // card of the suit in the compared hands.
        if (opts & OPT_SIX_BOTTOM) {
            for (int d = 1; d < KIND_SLOTS; ++d) {
                if (throwKinds[d] == 0) continue;
                for (int c = 0; c < chairs; ++c) {
                    if (skipOwn && c == chair) continue;
                    int row[KIND_SLOTS];
                    std::memcpy(row, hands[c], sizeof(row));
                    if (c == chair) SubtractWhereHeld(row, throwKinds);
                    for (int k = 1; k < KIND_SLOTS; ++k) {
                        if (row[k] == 0 || LogicalSuitOfKind(k, t, L) != suit) continue;
                        // The throw's card first: an equal card does not beat it.
                        if (CompareKinds(d, k, 1, 0, t, L) < 0) return 0;
                    }
                }
            }
            return 1;
        }
        // The throw stands if either way of splitting it leaves no unit beaten, so the second
        // split is tried only when the first fails.
        if (CheckThrowTractorsFirst(throwKinds, hands, chair, suit, t, L)) return 1;
        return CheckThrowTuplesFirst(throwKinds, hands, chair, suit, t, L);
    }
    for (int i = 0; i < PLAY_SLOTS; ++i)
        out[i] = -1;
    int pick[KIND_SLOTS] = {};
    if (opts & OPT_CUT_ONE) {
        int chosen = -1;
        for (int d = 1; d < KIND_SLOTS; ++d) {
            if (throwKinds[d] == 0) continue;
            bool beaten = false;
            for (int c = 0; c < chairs && !beaten; ++c) {
                int row[KIND_SLOTS];
                std::memcpy(row, hands[c], sizeof(row));
                if (c == chair) SubtractWhereHeld(row, throwKinds);
                for (int k = 1; k < KIND_SLOTS && !beaten; ++k)
                    if (row[k] != 0 && LogicalSuitOfKind(k, t, L) == suit &&
                        CompareKinds(d, k, 1, 0, t, L) < 0)
                        beaten = true;
            }
            if (!beaten) continue;
            // One beaten kind is chosen. OPT_CUT_MOST prefers the kind thrown in most copies, the
            // higher one on equal counts, and takes precedence over OPT_CUT_LOWEST. With neither
            // set, the beaten kind with the highest kind number remains, since later ones
            // overwrite it.
            if (chosen < 0) {
                chosen = d;
            } else if (opts & OPT_CUT_MOST) {
                if (throwKinds[d] > throwKinds[chosen] ||
                    (throwKinds[d] == throwKinds[chosen] && CompareKinds(d, chosen, 0, 0, t, L) > 0))
                    chosen = d;
            } else if (opts & OPT_CUT_LOWEST) {
                if (CompareKinds(d, chosen, 0, 0, t, L) < 0) chosen = d;
            } else {
                chosen = d;
            }
        }
        if (chosen >= 0) pick[chosen] = 1;
    } else {
        // When no unit is beaten, the fallback is the lowest kind of the throw with all its
        // copies, so out still receives cards.
        if (!CutOfBeatenUnits(throwKinds, hands, chair, suit, pick, t, L)) {
            ClearKinds(pick);
            int low = LowestKind(throwKinds, 0, t, L);
            pick[low] = throwKinds[low];
        }
    }
    KindsToIds(pick, out, chair);
    return 1;
}

int CLevelRule::CheckThrowIds(const int* ids, int chair, const int (*hands)[KIND_SLOTS], int cut, int* out,
                              int t, int L) {
    int kinds[KIND_SLOTS] = {};
    // Reads PLAY_SLOTS ids, so the caller's array must be that long.
    IdsToKinds(ids, PLAY_SLOTS, kinds);
    return CheckThrow(kinds, chair, hands, cut, out, t, L);
}

// ---------------------------------------------------------------- trick comparison

int CLevelRule::ComparePlays(const int* A, int typeA, const int* B, int typeB, int t, int L) {
    // A is the play that stands and B the challenger. A tuple or tractor loses only to the same
    // type, and ties stay with A. -2 marks types that have no single comparison, such as a throw.
    switch (typeA) {
    case CT_SINGLE:
        return CompareKinds(LowestKind(A, 0, t, L), LowestKind(B, 0, t, L), 1, 0, t, L);
    case CT_PAIR:
    case CT_TRIPLE:
        if (typeB != typeA) return 1;
        return CompareKinds(LowestKind(A, 0, t, L), LowestKind(B, 0, t, L), 1, 0, t, L);
    case CT_TRACTOR2:
    case CT_TRACTOR3:
        if (typeB != typeA) return 1;
        // Tractors are compared at their low end. A run of 'A', '2' and '3' is thus ranked by its
        // '2', whereas its high end would rank it by the 'A'.
        return CompareKinds(LowestKind(A, 1, t, L), LowestKind(B, 1, t, L), 1, 1, t, L);
    default:
        return -2;
    }
}

int CLevelRule::ComparePlayIds(int count, const int* idsA, int typeA, const int* idsB, int typeB, int t,
                               int L) {
    int a[KIND_SLOTS] = {}, b[KIND_SLOTS] = {};
    IdsToKinds(idsA, count, a);
    IdsToKinds(idsB, count, b);
    return ComparePlays(a, typeA, b, typeB, t, L);
}

int CLevelRule::CompareRuff(int count, const int* leadIds, int /*leadType*/, const int* followIds,
                            int /*followType*/, int* unit, int* unitType, int t, int L) {
    ClearKinds(unit);
    *unitType = 0;
    int first = -1;
    for (int i = 0; i < count; ++i)
        if (IsCardId(leadIds[i])) {
            first = leadIds[i];
            break;
        }
    int leadSuit = LogicalSuit(first, t, L);
    // A lead in trumps can't be ruffed, and without a readable lead card there is nothing to beat.
    // The result is 1 when the lead stands and -1 when the follow's trumps beat it.
    if (leadSuit < 0 || leadSuit == t) return 1;
    if (CountSuits(followIds, count, t, L) >= 2) return 1;
    int lead[KIND_SLOTS] = {}, follow[KIND_SLOTS] = {};
    IdsToKinds(leadIds, count, lead);
    IdsToKinds(followIds, count, follow);
    if (PlaySuit(follow, t, L) != t) return 1;
    bool found = false;
    for (int n = m_decks; n >= 2; --n) {
        int lu[KIND_SLOTS], fu[KIND_SLOTS], len = 0;
        while (FindTractor(m_minTractor[n], n, lead, leadSuit, lu, 1, len = 0, t, L)) {
            // The trumps must give a tractor of exactly the lead's length, so the found length is
            // passed on as a demand. Any unit without an answer leaves the lead standing.
            int want = len;
            if (!FindTractor(m_minTractor[n], n, follow, t, fu, 1, want, t, L)) return 1;
            // Only the first matched unit is reported, tractors before tuples and larger sizes
            // first. For a lead of 99 and K answered by trumps 33 and 7, unit holds the 33.
            if (!found) {
                std::memcpy(unit, fu, sizeof(fu));
                *unitType = TractorTypeOf(n);
                found = true;
            }
        }
    }
    for (int n = m_decks; n >= 2; --n) {
        while (true) {
            int lu[KIND_SLOTS] = {}, fu[KIND_SLOTS] = {};
            if (!FindTuple(n, lead, leadSuit, lu, 1, t, L)) break;
            if (!FindTuple(n, follow, t, fu, 1, t, L)) return 1;
            if (!found) {
                std::memcpy(unit, fu, sizeof(fu));
                *unitType = TupleTypeOf(n);
                found = true;
            }
        }
    }
    // The lead had singles only, so any trumps will do and the highest one stands for the follow.
    if (!found) {
        *unitType = CT_SINGLE;
        int hi = HighestKind(follow, 0, t, L);
        if (hi >= 0) unit[hi] = 1;
    }
    return -1;
}

int CLevelRule::AllDistinct(const int* ids, int count) {
    // Ids are compared as plain numbers, so two empty slots of -1 count as a repeat; pass only the
    // filled part of an array. No ids or one id gives 1.
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (ids[i] == ids[j]) return 0;
    return 1;
}
