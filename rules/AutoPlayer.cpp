/*
 * Chooses the cards a robot player leads or follows with, writing their ids to out and returning
 * how many there are. A choice starts in ChooseLead or ChooseFollow, which store the level, the
 * trump suit and, for a follow, the led suit and the situation in members; the helpers read these,
 * so they must not run first. The hand is expected in rising order with suits together and trumps
 * last, as SortKey ranks cards: the helpers take the first match as the lowest and look for equal
 * cards side by side. A return of 0 with out all -1 means that no choice was made.
 */
#include "rules/AutoPlayer.h"

#include <algorithm>
#include <array>

#include "rules/FixedList.h"
#include "rules/VuSkRule.h"

namespace {

// This card is trump whatever the trump suit is, and it is tested ahead of the level rule, so it
// keeps the top strength even when rank 4 is the level.
bool IsRedFiveCard(int id) {
    return CardSuit(id) == 2 && CardRank(id) == 4;
}

// Collects distinct hand places into out, up to k cards.
struct Picker {
    const int* hand;
    int n;
    int* out;
    int k;
    // Marks places in the hand, not card ids, and lasts through several TakeAll calls, so a later
    // pass adds only what the earlier ones left.
    std::array<char, CARD_IDS> used{};
    int count = 0;
    // n is capped because used has CARD_IDS entries. Clearing out here lets a second Picker on the
    // same array start the choice over.
    Picker(const int* h, int nn, int* o, int kk) : hand(h), n(std::min(nn, CARD_IDS)), out(o), k(kk) {
        for (int i = 0; i < PLAY_SLOTS; ++i)
            out[i] = -1;
    }
    bool Full() const { return count >= k; }
    // A place of -1, which the searches return for nothing found, is ignored, so a caller can pass
    // it on untested.
    void Take(int i) {
        if (Full() || i < 0 || i >= n || used[static_cast<size_t>(i)]) return;
        used[static_cast<size_t>(i)] = 1;
        out[count++] = hand[i];
    }
    // Walks up from the bottom of the hand, so a pass takes its lowest matches first and the order
    // of the passes is the order of preference.
    template <class Pred> void TakeAll(Pred pred) {
        for (int i = 0; i < n && !Full(); ++i)
            if (!used[static_cast<size_t>(i)] && pred(hand[i])) Take(i);
    }
};

} // namespace

// Rank 2 joins the trumps when its suit has the same parity as the trump suit. With trump 1, rank
// 2 of suit 3 is a trump (3 % 2 == 1 % 2), while rank 2 of suit 0 stays in suit 0. With trump 4 no
// ordinary suit is trump, and the rank 2 cards of suits 0 and 2 join.
int CAutoPlayer::EffectiveSuit(int card, int trump, int level) {
    int s = CardSuit(card), r = CardRank(card);
    if (IsRedFiveCard(card) || s == 4 || r == level) return trump;
    if (r == 2) {
        bool colour = trump < 4 ? (s % 2) == (trump % 2) : (s == 0 || s == 2);
        if (colour) return trump;
    }
    return s;
}

// The first matching test decides, so rank 2 of the trump suit gives 197 even when 2 is the level.
// Ordinary trumps get 15 on top of their rank: rank 3 gives 18, above a side suit's rank 13. Side
// suits share one range, so callers must limit the suits before they compare strengths.
int CAutoPlayer::Strength(int card, int trump, int level) {
    int s = CardSuit(card), r = CardRank(card);
    if (IsRedFiveCard(card)) return 200;
    if (s == 4) return r == 2 ? 199 : 198;
    if (r == 2 && s == trump) return 197;
    if (r == 2 && trump < 4 && s == (trump + 2) % 4) return 196;
    if (r == level && s == trump) return 195;
    if (r == level) return 194;
    if (s == trump) return r + 15;
    return r;
}

// EffectiveSuit and Strength of a card for the level in play, from the rules' tables (which are remade when
// their trump suit and level are not the ones asked for).
inline int CAutoPlayer::SuitOf(int card, int trump) const {
    // m_level must already be set for this hand. Ids that IsCardId rejects never index the table;
    // they are worked out directly below.
    if (IsCardId(card)) return m_rules->RobotSuits(trump, m_level)[card];
    return EffectiveSuit(card, trump, m_level);
}
inline int CAutoPlayer::StrengthOf(int card, int trump) const {
    if (IsCardId(card)) return m_rules->RobotStrengths(trump, m_level)[card];
    return Strength(card, trump, m_level);
}

int CAutoPlayer::SortKey(int card, int trump, int levelRank) {
    // One row for each trump value, one column for each card suit. Bands are 13 wide and the trump
    // suit gets the top one: with trump 1, rank 5 gives 44 in suit 1 and 18 in suit 3.
    static const int kBand[5][4] = {
        {39, 0, 13, 26}, {0, 39, 26, 13}, {0, 13, 39, 26}, {0, 13, 26, 39}, {0, 13, 26, 39}};
    int s = CardSuit(card), r = CardRank(card);
    if (IsRedFiveCard(card)) return 167;
    if (s == 4) return r == 2 ? 165 : 164;
    if (s < 0) return 0;
    if (r == 2 && s == trump) return 163;
    if (r == 2 && (s % 2) == (trump % 2)) return 162;
    if (r == levelRank && s == trump) return 161;
    if (r == levelRank && trump >= 0 && trump < 4) {
        // Level cards of the side suits get 158 to 160, skipping the trump suit: with trump 1,
        // suits 0, 2 and 3 give 158, 159 and 160.
        int index = 0;
        for (int o = 0; o < s; ++o)
            if (o != trump) ++index;
        return 158 + index;
    }
    // A trump outside 0 to 4 uses the last row, which leaves the suits in their own order.
    int t = (trump >= 0 && trump <= 4) ? trump : 4;
    return r + kBand[t][s];
}

// Excludes every rank 2, even one that EffectiveSuit leaves in its own suit, but keeps ordinary
// trumps. The tractor searches therefore see gaps at rank 2 and at the level: with level 7, pairs
// of ranks 6 and 8 are not neighbours.
int CAutoPlayer::IsPlain(int card, int level) {
    int s = CardSuit(card), r = CardRank(card);
    return s >= 0 && s < 4 && !IsRedFiveCard(card) && r != level && r != 2;
}

int CAutoPlayer::IsPointsCard(int card) const {
    return m_rules->IsPointsCard(card);
}

// ---------------------------------------------------------------- leads

int CAutoPlayer::ChooseLead(const int* hand, int n, int* out, int trump, int level) {
    // Set before anything else because IsPlain, SuitOf and StrengthOf depend on it.
    m_level = level;
    for (int i = 0; i < PLAY_SLOTS; ++i)
        out[i] = -1;
    if (n <= 0) return 0;
    m_trump = trump;
    CFixedList<int, CARD_IDS> plain;
    for (int i = 0; i < n; ++i)
        if (IsPlain(hand[i], m_level)) plain.push_back(hand[i]);
    if (plain.size() >= 4) {
        // Trumps come last, so a trump in front means that only trumps are left and one search
        // covers them. Otherwise each suit is searched in hand order, and the first tractor found
        // is led even if a later suit has a longer one.
        if (CardSuit(plain[0]) == trump) {
            int got = FindLeadTractor(plain.data(), static_cast<int>(plain.size()), trump, out);
            if (got > 0) return got;
        } else {
            size_t start = 0;
            while (start < plain.size()) {
                size_t end = start;
                while (end < plain.size() && CardSuit(plain[end]) == CardSuit(plain[start]))
                    ++end;
                int got = FindLeadTractor(plain.data() + start, static_cast<int>(end - start),
                                          CardSuit(plain[start]), out);
                if (got > 0) return got;
                start = end;
            }
        }
    }
    return LeadStrongest(hand, n, out, trump);
}

// Looks for the longest run of neighbouring kinds, triples before pairs. Three cards each of ranks
// 5 and 6 give six cards; three of rank 5 and two of rank 6 fail as triples and give two pairs,
// four cards.
int CAutoPlayer::FindLeadTractor(const int* cards, int n, int, int* out) {
    if (n <= 3) return 0;
    int counts[KIND_SLOTS] = {};
    for (int i = 0; i < n; ++i) {
        // A suit has 14 slots for 13 ranks, so one slot stays empty and a run cannot pass from one
        // suit into the next.
        int k = CardSuit(cards[i]) * 14 + CardRank(cards[i]);
        if (k > 0 && k < KIND_SLOTS) ++counts[k];
    }
    CFixedList<int, KIND_SLOTS> triples, pairs;
    for (int k = 1; k < KIND_SLOTS; ++k) {
        // A kind held three times enters both lists, so it can still serve in a run of pairs.
        if (counts[k] >= 3) triples.push_back(k);
        if (counts[k] >= 2) pairs.push_back(k);
    }
    if (triples.size() < 2 && pairs.size() < 2) return 0;
    // Kinds rise, so the later of two equal runs is the higher one: 5, 6, 9, 10 gives start index
    // 2 and length 2. An empty list gives length 0, which the caller turns away.
    auto longestRun = [](const CFixedList<int, KIND_SLOTS>& kinds, int& bestStart, int& bestLen) {
        bestStart = -1;
        bestLen = 0;
        size_t i = 0;
        while (i < kinds.size()) {
            size_t j = i + 1;
            while (j < kinds.size() && kinds[j] == kinds[j - 1] + 1)
                ++j;
            int len = static_cast<int>(j - i);
            if (len >= bestLen) { // a later run of the same length wins
                bestLen = len;
                bestStart = static_cast<int>(i);
            }
            i = j;
        }
    };
    for (int size : {3, 2}) {
        const CFixedList<int, KIND_SLOTS>& kinds = size == 3 ? triples : pairs;
        int start = -1, len = 0;
        longestRun(kinds, start, len);
        if (len < 2) continue;
        for (int i = 0; i < PLAY_SLOTS; ++i)
            out[i] = -1;
        int w = 0;
        for (int r = 0; r < len; ++r) {
            int kind = kinds[static_cast<size_t>(start + r)];
            int taken = 0;
            for (int i = 0; i < n && taken < size; ++i)
                if (CardSuit(cards[i]) * 14 + CardRank(cards[i]) == kind && w < PLAY_SLOTS) {
                    out[w++] = cards[i];
                    ++taken;
                }
        }
        return w;
    }
    return 0;
}

// Leads the strongest card that carries no points, along with its twins, and keeps trumps back
// while a side suit is left.
int CAutoPlayer::LeadStrongest(const int* hand, int n, int* out, int trump) {
    for (int i = 0; i < PLAY_SLOTS; ++i)
        out[i] = -1;
    if (n <= 0) return 0;
    // top must be the uppermost copy, because only the places below it are compared. The result is
    // one, two or three identical cards, and lowLimit keeps the search inside the run.
    auto leadWithTwins = [&](int top, int lowLimit) {
        int w = 0;
        out[w++] = hand[top];
        for (int i = top - 1; i >= lowLimit && w < 3; --i) {
            if (CardSuit(hand[i]) == CardSuit(hand[top]) && CardRank(hand[i]) == CardRank(hand[top]))
                out[w++] = hand[i];
            else
                break;
        }
        return w;
    };
    // A trump at the front means the whole hand is trumps. If all of them carry points, pick stays
    // on the highest card.
    if (SuitOf(hand[0], trump) == trump) {
        int pick = n - 1;
        for (int i = n - 1; i >= 0; --i)
            if (!IsPointsCard(hand[i])) {
                pick = i;
                break;
            }
        return leadWithTwins(pick, 0);
    }
    struct Run {
        int begin, end; // [begin, end)
    };
    CFixedList<Run, 4> runs;
    int start = 0;
    while (start < n && runs.size() < 4) {
        int end = start + 1;
        while (end < n && SuitOf(hand[end], trump) == SuitOf(hand[start], trump))
            ++end;
        runs.push_back({start, end});
        start = end;
    }
    // The first run is not trumps, since that case returned above, so removing the last one never
    // leaves runs empty.
    if (runs.size() > 1 && SuitOf(hand[runs.back().end - 1], trump) == trump) runs.pop_back();
    int bestIndex = -1, bestStrength = -1;
    size_t bestRun = 0;
    for (size_t r = 0; r < runs.size(); ++r)
        for (int i = runs[r].end - 1; i >= runs[r].begin; --i) {
            if (IsPointsCard(hand[i])) continue;
            int st = StrengthOf(hand[i], trump);
            // Going down with a strict test keeps the uppermost copy, as leadWithTwins needs, and
            // lets the earlier suit win a tie.
            if (st > bestStrength) {
                bestStrength = st;
                bestIndex = i;
                bestRun = r;
            }
        }
    // Every side card carries points, so the top of the first suit goes.
    if (bestIndex < 0) return leadWithTwins(runs[0].end - 1, runs[0].begin);
    return leadWithTwins(bestIndex, runs[bestRun].begin);
}

// ---------------------------------------------------------------- follows

CAutoPlayer::Situation CAutoPlayer::Decide() const {
    // When the red five is the best card, only redFiveNotBanker counts; the led ace and the
    // banker's play matter only without it.
    bool safe = (!m_s.bestIsRedFive && (m_s.leaderLedAce || (m_s.bankerPlayed && m_s.bestNotBankerSide))) ||
                (m_s.bestIsRedFive && m_s.redFiveNotBanker);
    if (safe) return SAFE;
    // EARLY needs both conditions: a player in last place gets LATE, and so does one who plays
    // after the banker.
    if (!m_s.last && !m_s.bankerPlayed) return EARLY;
    return LATE;
}

int CAutoPlayer::ChooseFollow(const int* hand, int n, const int* lead, int ledCount, int leadType, int* out,
                              int trump, int level, const SITUATION& situation) {
    m_level = level;
    // Cleared before the checks, so that each early return of 0 leaves an empty choice.
    for (int i = 0; i < PLAY_SLOTS; ++i)
        out[i] = -1;
    if (n <= 0 || ledCount <= 0 || n < ledCount) return 0;
    m_trump = trump;
    m_s = situation;
    int first = -1;
    for (int i = 0; i < PLAY_SLOTS; ++i)
        if (IsCardId(lead[i])) {
            first = lead[i];
            break;
        }
    if (first < 0) return 0;
    // This is the effective suit: a led level card asks for trumps, not for the suit printed on
    // it.
    m_ledSuit = SuitOf(first, trump);
    switch (leadType) {
    case CT_SINGLE:
        return FollowSingle(hand, n, out);
    case CT_PAIR:
        return ledCount == 2 ? FollowPair(hand, n, out) : 0;
    case CT_TRIPLE:
        return ledCount == 3 ? FollowTriple(hand, n, out) : 0;
    // A count that does not divide by the tuple size is turned down: five cards as a pair tractor
    // give 5 % 2 = 1 and so 0.
    case CT_TRACTOR2:
        return ledCount % 2 == 0 ? FollowPairTractor(hand, n, ledCount, out) : 0;
    case CT_TRACTOR3:
        return ledCount % 3 == 0 ? FollowTripleTractor(hand, n, ledCount, out) : 0;
    default:
        return 0; // a throw: the rules engine's filler follows
    }
}

// Finds one place in the hand for the situation, keeping to the led suit whenever the hand has it.
int CAutoPlayer::FollowSingle(const int* hand, int n, int* out) {
    Picker p(hand, n, out, 1);
    auto led = [&](int c) { return SuitOf(c, m_trump) == m_ledSuit; };
    auto trumpCard = [&](int c) { return SuitOf(c, m_trump) == m_trump; };
    bool hasLed = false, hasTrump = false;
    for (int i = 0; i < n; ++i) {
        hasLed |= led(hand[i]);
        hasTrump |= trumpCard(hand[i]);
    }
    auto lowestWhere = [&](auto pred) {
        for (int i = 0; i < n; ++i)
            if (pred(hand[i])) return i;
        return -1;
    };
    auto highestWhere = [&](auto pred) {
        for (int i = n - 1; i >= 0; --i)
            if (pred(hand[i])) return i;
        return -1;
    };
    auto lowestPreferNonPoint = [&](auto pred) {
        int i = lowestWhere([&](int c) { return pred(c) && !IsPointsCard(c); });
        return i >= 0 ? i : lowestWhere(pred);
    };
    // Takes the lowest card that wins, unless winners with points exist; then the highest of
    // those. Against strength 5, winners 6, 8 and 10 give 6, but 10 if 8 and 10 carry points. An
    // equal strength does not win.
    auto beating = [&](auto pred) {
        int pick = -1;
        for (int i = 0; i < n; ++i) {
            if (!pred(hand[i]) || StrengthOf(hand[i], m_trump) <= m_s.bestStrength) continue;
            if (pick < 0)
                pick = i;
            else if (IsPointsCard(hand[i]))
                pick = i;
        }
        return pick;
    };
    auto any = [](int) { return true; };
    int pick = -1;
    switch (Decide()) {
    // Gives points to the trick: the lowest points card of the led suit or, without that suit, of
    // the whole hand.
    case SAFE:
        if (hasLed) {
            pick = lowestWhere([&](int c) { return led(c) && IsPointsCard(c); });
            if (pick < 0) pick = lowestWhere(led);
        } else {
            pick = lowestWhere([&](int c) { return IsPointsCard(c); });
            // Place 0 exists, because ChooseFollow turns away an empty hand.
            if (pick < 0) pick = 0;
        }
        break;
    // The banker is still to come, so the highest card goes in, with points cards held back if
    // possible.
    case EARLY:
        if (hasLed) {
            pick = highestWhere([&](int c) { return led(c) && !IsPointsCard(c); });
            if (pick < 0) pick = highestWhere(led);
        } else if (m_ledSuit != m_trump && hasTrump) {
            pick = highestWhere([&](int c) { return trumpCard(c) && !IsPointsCard(c); });
            if (pick < 0) pick = highestWhere(trumpCard);
        } else {
            pick = lowestPreferNonPoint(any);
        }
        break;
    // Wins as cheaply as beating allows; if nothing wins, the lowest card goes, without points
    // where there is a choice.
    case LATE:
        if (hasLed) {
            pick = beating(led);
            if (pick < 0) pick = lowestPreferNonPoint(led);
        } else if (m_ledSuit != m_trump && hasTrump) {
            pick = beating(trumpCard);
            if (pick < 0) pick = lowestPreferNonPoint(any);
        } else {
            pick = lowestPreferNonPoint(any);
        }
        break;
    }
    p.Take(pick);
    return p.count;
}

// Led-suit cards come first so that suit is followed as far as it goes, those without points ahead
// of the rest. For k = 3 with two led cards, both go and the lowest other card fills the last
// place.
int CAutoPlayer::FillTuple(const int* hand, int n, int k, int* out) {
    Picker p(hand, n, out, k);
    auto led = [&](int c) { return SuitOf(c, m_trump) == m_ledSuit; };
    p.TakeAll([&](int c) { return led(c) && !IsPointsCard(c); });
    p.TakeAll(led);
    p.TakeAll([](int) { return true; });
    return p.count;
}

int CAutoPlayer::LowestNonPoint(const int* hand, int n, int k, int* out) {
    Picker p(hand, n, out, k);
    p.TakeAll([&](int c) { return !IsPointsCard(c); });
    // With too few cards free of points the choice starts over: for k = 3 and two such cards, the
    // result is the three lowest cards of the hand, not those two and one more.
    if (!p.Full()) {
        Picker q(hand, n, out, k);
        q.TakeAll([](int) { return true; });
        return q.count;
    }
    return p.count;
}

int CAutoPlayer::FollowGivePoints(const int* hand, int n, int k, int* out) {
    // SAFE can also come from a led ace or the red five; then this returns 0 and leaves out as it
    // was.
    if (!(m_s.bankerPlayed && m_s.bestNotBankerSide)) return 0;
    return FillWithPoints(hand, n, k, out);
}

// The reverse of FillTuple: points of the led suit, the rest of that suit, points from elsewhere,
// then anything.
int CAutoPlayer::FillWithPoints(const int* hand, int n, int k, int* out) {
    Picker p(hand, n, out, k);
    auto led = [&](int c) { return SuitOf(c, m_trump) == m_ledSuit; };
    p.TakeAll([&](int c) { return led(c) && IsPointsCard(c); });
    p.TakeAll(led);
    p.TakeAll([&](int c) { return IsPointsCard(c); });
    p.TakeAll([](int) { return true; });
    return p.count;
}

// Follows a pair or triple with a matching tuple of the led suit, then with loose cards of that
// suit, then with a trump tuple, and last with the lowest cards.
int CAutoPlayer::FollowTuple(const int* hand, int n, int size, int* out) {
    for (int i = 0; i < PLAY_SLOTS; ++i)
        out[i] = -1;
    struct Tuple {
        int at;
        int suit;
        int strength;
    };
    CFixedList<Tuple, CARD_IDS> tuples;
    // Tuples do not overlap: of three equal cards with size 2, the first two form a pair and the
    // third is left alone. A failed match moves on by one place only, so a tuple starting at the
    // next card is still found.
    for (int i = 0; i + size <= n;) {
        bool ok = true;
        int s = SuitOf(hand[i], m_trump), st = StrengthOf(hand[i], m_trump);
        for (int j = 1; j < size && ok; ++j)
            ok = SuitOf(hand[i + j], m_trump) == s && StrengthOf(hand[i + j], m_trump) == st;
        if (ok) {
            tuples.push_back({i, s, st});
            i += size;
        } else {
            ++i;
        }
    }
    bool hasLed = false;
    for (int i = 0; i < n; ++i)
        hasLed |= SuitOf(hand[i], m_trump) == m_ledSuit;
    auto emit = [&](const Tuple& t) {
        for (int j = 0; j < size; ++j)
            out[j] = hand[t.at + j];
        return size;
    };
    auto highestNonPoint = [&](int suit) -> int {
        for (int i = static_cast<int>(tuples.size()) - 1; i >= 0; --i)
            if (tuples[static_cast<size_t>(i)].suit == suit &&
                !IsPointsCard(hand[tuples[static_cast<size_t>(i)].at]))
                return i;
        return -1;
    };
    // Same preference as in FollowSingle: the lowest winning tuple, or the highest winning one
    // with points.
    auto beating = [&](int suit) -> int {
        int pick = -1;
        for (size_t i = 0; i < tuples.size(); ++i) {
            if (tuples[i].suit != suit || tuples[i].strength <= m_s.bestStrength) continue;
            if (pick < 0 || IsPointsCard(hand[tuples[i].at])) pick = static_cast<int>(i);
        }
        return pick;
    };
    Situation s = Decide();
    if (s == SAFE) return FollowGivePoints(hand, n, size, out);
    int pick = s == EARLY ? highestNonPoint(m_ledSuit) : beating(m_ledSuit);
    if (pick >= 0) return emit(tuples[static_cast<size_t>(pick)]);
    // No suitable tuple, but the led suit is still in the hand, so trumps may not be tried yet.
    if (hasLed) return FillTuple(hand, n, size, out);
    if (m_ledSuit != m_trump) {
        pick = s == EARLY ? highestNonPoint(m_trump) : beating(m_trump);
        if (pick >= 0) return emit(tuples[static_cast<size_t>(pick)]);
    }
    return LowestNonPoint(hand, n, size, out);
}

int CAutoPlayer::FollowTractor(const int* hand, int n, int size, int count, int* out) {
    for (int i = 0; i < PLAY_SLOTS; ++i)
        out[i] = -1;
    // Tests the banker facts directly instead of through Decide, so a led ace alone does not give
    // points away here.
    if (m_s.bankerPlayed && m_s.bestNotBankerSide) return FillWithPoints(hand, n, count, out);
    // With lowest set the first fitting run is taken; an early player takes the last one instead.
    int lowest = (m_s.last || m_s.bankerPlayed) ? 1 : 0;
    // Number of tuples in the lead: six cards of size 2 make a length of 3.
    int length = count / size;
    int got = FindTractors(hand, n, out, m_ledSuit, size, length, lowest);
    if (got > 0) return got;
    bool hasLed = false;
    for (int i = 0; i < n; ++i)
        hasLed |= SuitOf(hand[i], m_trump) == m_ledSuit;
    if (hasLed) return FillTuple(hand, n, count, out);
    if (m_ledSuit != m_trump && m_trump < 4) {
        got = FindTractors(hand, n, out, m_trump, size, length, lowest);
        if (got > 0) return got;
    }
    return LowestNonPoint(hand, n, count, out);
}

// Returns 0 for suit 4, so a tractor is built only from plain cards of one printed suit; level
// cards and rank 2 are left out even where SuitOf counts them as trumps.
int CAutoPlayer::FindTractors(const int* hand, int n, int* out, int suit, int size, int length, int lowest) {
    for (int i = 0; i < PLAY_SLOTS; ++i)
        out[i] = -1;
    if (length < 1 || size < 2 || n < size * length || suit < 0 || suit > 3) return 0;
    CFixedList<int, CARD_IDS> cands;
    for (int i = 0; i < n; ++i)
        if (IsPlain(hand[i], m_level) && CardSuit(hand[i]) == suit) cands.push_back(hand[i]);
    if (static_cast<int>(cands.size()) < size * length) return 0;
    return PickTractor(cands.data(), static_cast<int>(cands.size()), out, size, length, lowest);
}

int CAutoPlayer::PickTractor(const int* candIds, int count, int* out, int size, int length, int lowest) {
    for (int i = 0; i < PLAY_SLOTS; ++i)
        out[i] = -1;
    if (length < 1 || size < 2 || count < size * length) return 0;
    CFixedList<int, CARD_IDS> cands;
    for (int i = 0; i < count; ++i)
        if (IsPlain(candIds[i], m_level)) cands.push_back(candIds[i]);
    int counts[KIND_SLOTS] = {};
    for (int c : cands)
        ++counts[CardSuit(c) * 14 + CardRank(c)];
    CFixedList<int, KIND_SLOTS> kinds;
    // At least size copies are enough, so a triple can stand in for a pair; the copy loop at the
    // end still takes only size of them.
    for (int k = 1; k < KIND_SLOTS; ++k)
        if (counts[k] >= size) kinds.push_back(k);
    auto firstCardOfKind = [&](int kind) {
        for (int c : cands)
            if (CardSuit(c) * 14 + CardRank(c) == kind) return c;
        return -1;
    };
    // An index into kinds, or -1 while no run is accepted.
    int chosenStart = -1;
    size_t i = 0;
    while (i < kinds.size()) {
        size_t j = i + 1;
        while (j < kinds.size() && kinds[j] == kinds[j - 1] + 1)
            ++j;
        int len = static_cast<int>(j - i);
        if (len >= length) {
            bool qualifies = false;
            for (int s = 0; s < len - length + 1 && !qualifies; ++s)
                qualifies = StrengthOf(firstCardOfKind(kinds[i + static_cast<size_t>(s)]), m_trump) >
                            m_s.bestStrength;
            if (qualifies) {
                chosenStart = static_cast<int>(i);
                // Kinds rise, so stopping here keeps the lowest accepted run, and going on lets a
                // higher one replace it.
                if (lowest) break;
            }
        }
        i = j;
    }
    if (chosenStart < 0) return 0;
    int w = 0;
    for (int r = 0; r < length; ++r) {
        int kind = kinds[static_cast<size_t>(chosenStart + r)];
        int taken = 0;
        for (int c : cands)
            if (CardSuit(c) * 14 + CardRank(c) == kind && taken < size && w < PLAY_SLOTS) {
                out[w++] = c;
                ++taken;
            }
    }
    return w;
}
