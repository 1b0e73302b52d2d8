// The level rules' server side: trump call, bottom, the trick and its winner, levels, the turn and the
// phase time-outs, and the level's part of the round result.
#include <algorithm>
#include <cstring>

#include "rules/LevelRule.h"
#include "support/QelLog.h"

namespace {
// Runs one round on the server: it settles trump and banker, moves the bottom cards, checks and
// records plays, decides tricks and turns points into level steps. Data passes from
// RecordTrumpCall to EndCalling, then FinishBottom, then one play at a time through ValidatePlay,
// RecordPlay, TrickPoints, SetPlayStatus and NextTurn, and at the end into FillResult. The play
// methods share m_trickPlayCount, the position of the play in hand, so NextTurn, which advances or
// resets it, has to come after the others. The result is a raw byte buffer read and written by
// offset, and later rounds read the wrap count at 560 and the next banker at 756.
int32_t Rd(const void* p, int offset) {
    int32_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(p) + offset, 4);
    return v;
}
// The copy through memcpy works at an unaligned offset too; the caller guarantees four writable
// bytes there.
void Wr(void* p, int offset, int32_t v) {
    std::memcpy(static_cast<unsigned char*>(p) + offset, &v, 4);
}
} // namespace

int CLevelRule::IsDefenderTurn(int) {
    return !IsSameSide(m_currentChair, m_banker);
}

// Walks the table with PrevChair, the same order the turn takes in NextTurn. A lost round gives
// the bank to the first chair of the other side, a kept one to the first chair of the banker's own
// side. The banker stays when no chair matches, and chair 0 answers for an invalid banker.
int CLevelRule::NextBanker(const void* result, int, int lost) {
    // A wrap count other than 0 means some chair passed the highest level, and with this option
    // the next banker is then drawn by lot. FillResult must have written offset 560 before it
    // calls here.
    if ((m_options & OPT_RANDOM_BANKER) && result && Rd(result, 560) != 0) return RandomBelow(m_chairCount);
    if (!ValidChair(m_banker)) return 0;
    int c = m_banker;
    for (int i = 0; i < m_chairCount; ++i) {
        c = PrevChair(c);
        bool same = IsSameSide(c, m_banker) != 0;
        if (lost ? !same : same) return c;
    }
    return m_banker;
}

// Steps for the side that gains, with lost telling which side that is. With a threshold of 80 and
// a step of 40: 0 points give 80/40+1 = 3 to the banker side, 45 give 35/40 = 0 plus 1 for the
// remainder = 1, 80 give 0 with lost set, and 120 give 1 to the defenders.
int CLevelRule::LevelSteps(const void*, int, int* lost) {
    int a = DefenderPoints();
    // A step below 1 would divide by zero or turn the sign round.
    int step = std::max(1, m_pointsPerStep);
    if (lost) *lost = 0;
    if (a == 0) return m_levelThreshold / step + 1;
    if (a < m_levelThreshold) {
        int b = (m_levelThreshold - a) / step;
        if (a % step != 0) b += 1;
        return b;
    }
    if (lost) *lost = 1;
    return (a - m_levelThreshold) / step;
}

// Moves m_chairLevels itself, so a second call for the same round would advance the levels again.
// With 0 steps no level moves, though lost may still be 1 and the bank changes sides.
int CLevelRule::ApplyLevelSteps(const void* result, int x, int* lostOut, int* wrapsOut) {
    int lost = 0;
    int steps = LevelSteps(result, x, &lost);
    int wraps = 0;
    for (int c = 0; c < m_chairCount; ++c) {
        bool bankerSide = IsSameSide(c, m_banker) != 0;
        if (steps > 0 && (lost == 0 ? bankerSide : !bankerSide)) {
            int old = m_chairLevels[c];
            // The same wraps counter runs through all chairs, so two partners who both pass the
            // top count as 2. Readers of the result test it only against 0.
            AdvanceLevel(c, steps, &wraps);
            m_chairLevels[c] = ClampLevel(old, m_chairLevels[c]);
        }
    }
    if (lostOut) *lostOut = lost;
    if (wrapsOut) *wrapsOut = wraps;
    return wraps;
}

// Going from the highest level back to the lowest uses up one step. With levels 1 to 13, a chair
// at 12 with 3 steps goes 13, 1, 2 and adds one wrap; under OPT_RANDOM_BANKER it stops at 1. The
// counter is added to, not set, so the caller has to start it at 0.
int CLevelRule::AdvanceLevel(int chair, int steps, int* wraps) {
    if (chair < 0 || chair >= RULES_CHAIRS) return 0;
    int& level = m_chairLevels[chair];
    for (int i = 0; i < steps; ++i) {
        if (level >= m_highestLevel) {
            level = m_lowestLevel;
            if (wraps) ++*wraps;
            if (m_options & OPT_RANDOM_BANKER) break;
        } else {
            ++level;
        }
        // Lets a derived level stop the climb at a level that may not be skipped; the base
        // IsLevelEnd answers 0 and never stops it.
        if (IsLevelEnd(level)) break;
    }
    return level;
}

int CLevelRule::PlayedBy(int chair, int* out) {
    if (!out) return 0;
    for (int i = 0; i < PLAY_SLOTS; ++i)
        out[i] = -1;
    // Between plays the open trick holds exactly the positions before the next to play; the places after
    // them still hold the previous trick's cards. A closed trick has reset the count: nobody has played.
    int recorded = (m_status & TS_TRICK_OPEN) ? m_trickPlayCount : 0;
    for (int p = 0; p < std::min(recorded, RULES_CHAIRS); ++p) {
        if (m_trickChairs[p] != chair) continue;
        int n = 0;
        for (int i = 0; i < PLAY_SLOTS; ++i) {
            out[i] = m_trickPlays[p][i];
            if (IsCardId(out[i])) ++n;
        }
        return n;
    }
    return 0;
}

// In the first round no result has set a level yet, so the lowest one is used.
int CLevelRule::GetLevelRank() {
    return m_roundNumber <= 1 ? m_lowestLevel : m_levelRank;
}

// Resets the levels in round 1 only; in later rounds they carry what ApplyLevelSteps earned.
int CLevelRule::InitLevels() {
    if (m_roundNumber == 1)
        for (int& l : m_chairLevels)
            l = m_lowestLevel;
    return 1;
}

// The level played is that of the chair named as next banker at offset 756. Without a result, or
// with a chair out of range, the current level stays.
int CLevelRule::LevelOf(const void* result) {
    if (!result) return m_levelRank;
    int next = Rd(result, 756);
    if (next < 0 || next >= RULES_CHAIRS) return m_levelRank;
    return m_chairLevels[next];
}

int CLevelRule::BeginBottom() {
    ClearStatusBits(TS_CALLING);
    return SetStatusBits(TS_BOTTOM);
}

int CLevelRule::BeginPlay() {
    ClearStatusBits(TS_BOTTOM);
    return SetStatusBits(TS_TRICKS);
}

int CLevelRule::BankerToBury() {
    SetCurrentChair(m_banker);
    return GetCurrentChair();
}

int CLevelRule::BankerToLead() {
    SetCurrentChair(m_banker);
    return GetCurrentChair();
}

// The caller's array must hold m_bottomCount places, up to 32; places without a card id add
// nothing.
int CLevelRule::BottomPoints(const int* ids) {
    if (!ids) return 0;
    int n = 0;
    for (int i = 0; i < std::clamp(m_bottomCount, 0, 32); ++i)
        if (IsCardId(ids[i])) n += CardPoints(ids[i]);
    return n;
}

// A play replaces the best one only when it beats it (-1): an unknown type (-2) or a tie keeps the best.
int CLevelRule::TrickWinner() {
    int t = m_trumpSuit, L = m_levelRank;
    int chairs = std::min(m_chairCount, RULES_CHAIRS);
    int best = std::clamp(m_trickBest, 0, chairs - 1);
    if (m_trickTypes[0] != CT_OTHER) {
        // The kinds of each play were made when it was recorded.
        for (int i = 1; i < chairs; ++i)
            if (ComparePlays(m_trickKinds[best], m_trickTypes[best], m_trickKinds[i], m_trickTypes[i], t,
                             L) == -1)
                best = i;
    } else {
        // A thrown lead is beaten only by a ruff. CompareRuff fills in the unit by which each ruff
        // is measured, and the ruffs are then compared with each other by those units, not by
        // their whole plays.
        int units[RULES_CHAIRS][KIND_SLOTS] = {};
        int unitTypes[RULES_CHAIRS] = {};
        int ruffs[RULES_CHAIRS] = {};
        best = 0;
        for (int i = 1; i < chairs; ++i)
            ruffs[i] = CompareRuff(PLAY_SLOTS, m_trickPlays[0], m_trickTypes[0], m_trickPlays[i],
                                   m_trickTypes[i], units[i], &unitTypes[i], t, L) == -1;
        for (int i = 1; i < chairs; ++i) {
            if (!ruffs[i]) continue;
            // Position 0 is the lead and never a ruff, so best == 0 means that no ruff was found
            // yet. With ruffs at 1 and 3, 1 is taken first and 3 replaces it only by beating its
            // unit; with none, the lead wins.
            if (best == 0)
                best = i;
            else if (ComparePlays(units[best], unitTypes[best], units[i], unitTypes[i], t, L) == -1)
                best = i;
        }
    }
    m_trickBest = best;
    return best;
}

int CLevelRule::DefenderPoints() {
    int n = 0;
    for (int c = 0; c < m_chairCount; ++c)
        if (!IsSameSide(c, m_banker)) n += m_trickPoints[c];
    return n;
}

int CLevelRule::CompareSuits(int a, int b) {
    return a == b ? 0 : (a > b ? 1 : -1);
}

// The caller becomes banker only in the first round or when bit 2 of the start value is set;
// otherwise calling decides the suit and the bank stays.
int CLevelRule::BankerAfterCall() {
    if (m_trumpCaller >= 0 && (m_roundNumber == 1 || (m_startValue & 2))) return m_trumpCaller;
    return m_banker;
}

// The base trump call (the game replaces it): passes, overcalls by more cards or a higher suit.
int CLevelRule::RecordTrumpCall(const TRUMP_REQUEST* request) {
    if (!request || !ValidChair(request->chair)) return 0;
    int c = request->chair;
    int k = request->count;
    if (k == 0) {
        // The flag keeps a repeated pass from being counted twice, since EndCalling waits for
        // m_decidedCount to reach the number of chairs. A call does not set it, so a chair that
        // called must still pass.
        if (!(m_chairStates[c] & CS_DECIDED)) {
            m_chairStates[c] |= CS_DECIDED;
            ++m_decidedCount;
        }
        return 1;
    }
    if (!Owns(c, request->cardId)) return 0;
    int s = request->suit, r = request->rank;
    if (s < 0 || s > 4) return 0;
    if (m_trumpCaller >= 0) {
        const TRUMP_CALL& e = m_calls[m_trumpCaller];
        // With this option the first call stands and any later one is refused.
        if (m_options & 0x10) {
            LogPrintf(" 不允许补叫或反主，叫主失败。 chair %ld call main failed.", static_cast<long>(c));
            LogPrintf(" 反叫或者补叫失败。 chair %ld call main failed.", static_cast<long>(c));
            return 0;
        }
        if (c == m_trumpCaller) {
            if (s == e.suit && !(m_options & 0x8))
                LogPrintf(" 不允许补叫，补叫失败。 chair %ld call main failed.", static_cast<long>(c));
            if (s != e.suit && !(m_options & 0x4))
                LogPrintf(" 不允许反自己，反叫失败。 chair %ld call main failed.", static_cast<long>(c));
        }
        bool ok;
        // Fewer cards never overcall, and an equal count does so only from two cards up: a pair of
        // suit 2 beats a pair of suit 1 when option 0x2 is set, but a single never beats a single.
        // Suit 4 needs OPT_JOKER_CALL and at least m_decks cards, and against an earlier suit 4
        // also a higher rank.
        if (e.count >= k) {
            ok = (k == e.count && k >= 2);
            if (ok) {
                if (s == 4)
                    ok = (m_options & OPT_JOKER_CALL) && k >= m_decks && (e.suit != 4 || r > e.rank);
                else
                    ok = (m_options & 0x2) && CompareSuits(s, e.suit) > 0;
            }
        } else {
            // More cards overcall in suits 0 to 3 whatever the earlier suit was; suit 4 still has
            // to meet its own conditions.
            ok = (s != 4) || ((m_options & OPT_JOKER_CALL) && k >= m_decks);
        }
        if (!ok) {
            LogPrintf(" 反叫或者补叫失败。 chair %ld call main failed.", static_cast<long>(c));
            return 0;
        }
    }
    m_calls[c].cardId = request->cardId;
    m_calls[c].suit = s;
    m_calls[c].rank = r;
    m_calls[c].count = k;
    m_calls[c].secondId = request->secondId;
    m_trumpCaller = c;
    return 1;
}

// Answers 0 and changes nothing until all chairs have decided. Then it fixes the trump suit, by
// lot when nobody called, and opens the bottom phase.
int CLevelRule::EndCalling() {
    if (m_decidedCount < m_chairCount) return 0;
    if (m_trumpCaller < 0) {
        m_trumpSuit = RandomBelow(4);
        m_callCardCount = 0;
    } else {
        m_trumpSuit = m_calls[m_trumpCaller].suit;
        m_callCardCount = m_calls[m_trumpCaller].count;
        // The banker has to be settled here, because BankerToBury and GiveBottom below both act on
        // m_banker.
        m_banker = BankerAfterCall();
    }
    BeginBottom();
    BankerToBury();
    GiveBottom();
    return 1;
}

// The banker takes the cards whose ids the deal put in the bottom (still in the deck, state 0), wherever the
// deal started.
int CLevelRule::GiveBottom() {
    if (!ValidChair(m_banker)) return 0;
    int n = 0;
    for (int b = 0; b < std::clamp(m_bottomCount, 0, 32); ++b) {
        int id = m_bottom[b];
        for (size_t i = 0; i < m_cards.size(); ++i) {
            const CARD& c = m_cards[i];
            if (c.id != id || c.state != CARD_STATE_DECK) continue;
            PlaceCard(i, CARD_STATE_HAND, m_banker);
            int k = KindOf(id);
            // The kind counts of the hand must follow each card moved, since ValidatePlay gives
            // them to the throw check.
            if (k > 0 && k < KIND_SLOTS) ++m_handKinds[m_banker][k];
            ++n;
            break;
        }
    }
    return n;
}

// Only the first `bottom` places of the request count; the rest of its 32 places is padding.
int CLevelRule::BuryBottom(const BURY_REQUEST* request) {
    if (!request || !ValidChair(m_banker)) return 0;
    int bottom = std::clamp(m_bottomCount, 0, 32);
    for (int i = 0; i < 32; ++i)
        m_bottom[i] = i < bottom ? request->ids[i] : -1;
    for (int i = 0; i < bottom; ++i) {
        int id = m_bottom[i];
        int index = IndexOfCard(id);
        if (index < 0) continue;
        CARD& c = m_cards[static_cast<size_t>(index)];
        // A card that is not in the banker's hand is left where it is and the hand counts stay as
        // they are.
        if (c.state != CARD_STATE_HAND || c.owner != m_banker) continue;
        DecCount(m_banker, index);
        PlaceCard(static_cast<size_t>(index), CARD_STATE_BURIED, m_banker);
    }
    return 1;
}

// The phase and the turn move on whatever BuryBottom answers, so the request has to be checked
// before this call.
int CLevelRule::FinishBottom(const BURY_REQUEST* request) {
    BeginPlay();
    BankerToLead();
    BuryBottom(request);
    return 1;
}

int CLevelRule::CheckStart(int* outChair, const START_PARAMS& params) {
    int r = CCardRule::CheckStart(outChair, params);
    if (r == 1) {
        m_trumpSuit = DefaultTrumpSuit();
        m_levelRank = GetLevelRank();
        InitLevels();
    }
    return r;
}

int CLevelRule::StartGame(const void* startRequest, int value) {
    // Before any round has been stored there is no previous result, and LevelOf then keeps the
    // level that CheckStart set.
    const void* previous = m_storedResult.empty() ? nullptr : m_storedResult.data();
    m_trumpSuit = TrumpSuitFor(previous, value);
    m_levelRank = LevelOf(previous);
    return CCardRule::StartGame(startRequest, value);
}

// Answers 1 while the next banker's level has not passed the series end level. It applies only
// with an end level set, a series value of 1 and no wrap in the result.
int CLevelRule::GetSeriesGoOn(const void* result, int) {
    if (m_seriesEndLevel == 0 || m_seriesValue != 1 || !result || Rd(result, 560) != 0) return 0;
    int next = Rd(result, 756);
    int level = (next >= 0 && next < RULES_CHAIRS) ? m_chairLevels[next] : 0;
    return level <= m_seriesEndLevel ? 1 : 0;
}

int CLevelRule::GetSeriesEnd(const void* result, int) {
    return (result && Rd(result, 560) != 0 && (m_options & OPT_RANDOM_BANKER)) ? 2 : 0;
}

int CLevelRule::CanStart() {
    if (m_status & TS_PLAYING) return 0;
    if (m_seriesEndLevel != 0 && m_seriesValue == 1 && m_seriesEndLevel >= m_levelRank) return 0;
    return 1;
}

// Beyond a running round, the table also counts as playing when count has reached the series
// value, or under the same end-level condition by which CanStart refuses a new start.
int CLevelRule::IsPlaying(int, int count) {
    if ((m_status & TS_PLAYING) || (count != 0 && count >= m_seriesValue)) return 1;
    if (m_seriesEndLevel != 0 && m_seriesValue == 1 && m_seriesEndLevel >= m_levelRank) return 1;
    return 0;
}

// During the trump call only the banker acts, so the time-out names the banker (the current chair); when
// every chair is ready the answer is `chair` (nobody), never chair 0 by accident.
int CLevelRule::TurnTimeout(int chair, int seconds) {
    uint32_t now = Now();
    // Widened before multiplying: 3,000,000 seconds would already overflow a 32-bit int as
    // milliseconds.
    int64_t limit = static_cast<int64_t>(seconds) * 1000;
    if ((m_status & TS_PLAYING) && (m_status & TS_CALLING)) {
        if (static_cast<int64_t>(now - m_statusTick) > limit && ValidChair(m_currentChair))
            return m_currentChair;
        return chair;
    }
    if (m_status & TS_PLAYING) {
        if (chair == m_currentChair) return chair;
        if (static_cast<int64_t>(now - m_turnStart) > limit) return m_currentChair;
        return chair;
    }
    // Before the start, the time-out names the first chair that is not ready.
    if (static_cast<int64_t>(now - m_statusTick) > limit) {
        for (int c = 0; c < m_chairCount; ++c)
            if (!(m_chairStates[c] & CS_READY)) return c;
    }
    return chair;
}

int CLevelRule::SetStartStatus() {
    return SetStatusBits(TS_PLAYING | TS_CALLING);
}

// Gives the two sides equal and opposite amounts. Unlike LevelSteps, reaching the threshold
// already costs the banker side one: with a threshold of 80 and a step of 40, 0 points give it 3,
// 45 give 1, 80 give -1 and 120 give -2. The array must hold RULES_CHAIRS places.
int CLevelRule::ScoreDeltas(const void*, int, int, int* deltas) {
    if (!deltas) return 0;
    std::fill(deltas, deltas + RULES_CHAIRS, 0);
    int a = DefenderPoints();
    int step = std::max(1, m_pointsPerStep);
    int bankerGain;
    if (a >= m_levelThreshold) {
        bankerGain = -((a - m_levelThreshold) / step + 1);
    } else if (a == 0) {
        bankerGain = m_levelThreshold / step + 1;
    } else {
        int b = (m_levelThreshold - a) / step;
        if (a % step != 0) b += 1;
        bankerGain = b;
    }
    for (int c = 0; c < m_chairCount; ++c)
        deltas[c] = IsSameSide(c, m_banker) ? bankerGain : -bankerGain;
    return 0;
}

int CLevelRule::IsWinner(const void* result, int, int) {
    if (!result) return 0;
    int next = Rd(result, 756);
    return ValidChair(next) && IsSameSide(next, m_banker);
}

// Must run before NextTurn, while m_trickPlayCount is still the position of the play just made.
// With four chairs, positions 0 to 2 leave the trick open and position 3 closes it.
int CLevelRule::SetPlayStatus() {
    SetStatusBits(TS_TRICKS);
    if (m_trickPlayCount < m_chairCount - 1) return SetStatusBits(TS_TRICK_OPEN);
    return ClearStatusBits(TS_TRICK_OPEN);
}

int CLevelRule::NextTurn() {
    if (m_trickPlayCount < m_chairCount - 1) {
        SetCurrentChair(PrevChair(m_currentChair));
        ++m_trickPlayCount;
        return m_currentChair;
    }
    // The winner leads the next trick. It has to be read before m_trickBest goes back to 0 below.
    int winner = m_trickChairs[std::clamp(m_trickBest, 0, RULES_CHAIRS - 1)];
    SetCurrentChair(winner);
    m_trickPlayCount = 0;
    m_trickBest = 0;
    return m_currentChair;
}

int CLevelRule::RecordPlay(int chair, const int* ids, int type) {
    // A new move count makes the play remembered by AcceptedBefore stale.
    ++m_tableMoves;
    int p = std::clamp(m_trickPlayCount, 0, RULES_CHAIRS - 1);
    m_trickChairs[p] = chair;
    m_trickTypes[p] = type;
    for (int i = 0; i < PLAY_SLOTS; ++i)
        m_trickPlays[p][i] = ids ? ids[i] : -1;
    // The slot still holds the counts of the previous trick.
    std::memset(m_trickKinds[p], 0, sizeof(m_trickKinds[p]));
    IdsToKinds(m_trickPlays[p], PLAY_SLOTS, m_trickKinds[p]);
    if (p == 0) {
        int n = 0, first = -1;
        for (int i = 0; i < PLAY_SLOTS; ++i) {
            if (!IsCardId(m_trickPlays[0][i])) continue;
            if (first < 0) first = m_trickPlays[0][i];
            ++n;
        }
        m_leadCount = n;
        // The first card stands for the whole lead, which relies on the lead being of one logical
        // suit.
        m_leadSuit = LogicalSuit(first, m_trumpSuit, m_levelRank);
        m_trickBest = 0;
    }
    // The last play settles the trick at once, so TrickPoints and NextTurn find m_trickBest ready.
    if (p >= m_chairCount - 1) TrickWinner();
    return 1;
}

// Collects points play by play and pays them out on the last one: plays worth 10, 0, 5 and 10
// answer 0, 0, 0 and then 25, credited to the winner. It needs RecordPlay first, for the winner
// and the cards of the last play.
int CLevelRule::TrickPoints(int, const int* ids, int) {
    m_openTrickPoints += PointsIn(0, ids, 0);
    if (m_trickPlayCount < m_chairCount - 1) return 0;
    int winner = m_trickChairs[std::clamp(m_trickBest, 0, RULES_CHAIRS - 1)];
    int total = m_openTrickPoints;
    m_openTrickPoints = 0;
    if (winner < 0 || winner >= RULES_CHAIRS) return total;
    m_trickPoints[winner] += total;
    const int16_t* points = PointsTable();
    for (int p = 0; p < std::min(m_chairCount, RULES_CHAIRS); ++p)
        ForEachId(m_trickPlays[p], PLAY_SLOTS, [&](int, int id) {
            // The list of point cards stops at 64 entries; the point total above is not limited by
            // it.
            if (IsCardId(id) && points[id] > 0 && m_pointCardCount[winner] < 64)
                m_pointCards[winner][m_pointCardCount[winner]++] = id;
        });
    return total;
}

// An empty hand alone does not end the round, because the other chairs still have to complete the
// trick. SetPlayStatus must already have updated the open flag.
int CLevelRule::CheckEnd(int chair) {
    m_endFlag = (HandSize(chair) == 0 && (m_status & TS_TRICK_OPEN) == 0) ? 1 : 0;
    return m_endFlag;
}

int CLevelRule::AutoPlay(PLAY_RECORD* play) {
    if (!play) return 0;
    for (int& id : play->ids)
        id = -1;
    int chair = play->chair;
    // On the lead it plays a single card, the one FirstCardOf gives; with none, the count is 0 and
    // the answer is still 1.
    if (m_trickPlayCount == 0) {
        play->type = CT_SINGLE;
        play->count = 1;
        play->ids[0] = FirstCardOf(chair);
        if (play->ids[0] < 0) play->count = 0;
        return 1;
    }
    int hand[PLAY_SLOTS];
    GetHand(chair, hand, PLAY_SLOTS);
    FillFollow(hand, PLAY_SLOTS, play->ids, m_leadSuit, m_leadCount, m_trickPlays[0], m_trumpSuit,
               m_levelRank);
    // The type comes from the cards FillFollow chose, which need not form the same combination as
    // the lead.
    play->type = GetCardType(play->ids, PLAY_SLOTS, m_trumpSuit, m_levelRank);
    int n = 0;
    for (int id : play->ids)
        if (IsCardId(id)) ++n;
    play->count = n;
    return 1;
}

// The ids are compared place by place over all PLAY_SLOTS, so the same cards in another order are
// checked afresh. The other fields cover what the full check depends on, such as trump, level,
// options and trick position.
bool CLevelRule::AcceptedBefore(int chair, const int* ids, int count) const {
    const auto& a = m_accepted;
    return a.moves == m_tableMoves && a.serial == m_memoSerial && a.records == m_cards.size() &&
           a.chair == chair && a.count == count && a.trickPosition == m_trickPlayCount &&
           a.t == m_trumpSuit && a.L == m_levelRank && a.options == GetOptions() && a.status == m_status &&
           std::equal(ids, ids + PLAY_SLOTS, a.ids);
}

void CLevelRule::RememberAccepted(int chair, const int* ids, int count) {
    auto& a = m_accepted;
    a.moves = m_tableMoves;
    a.serial = m_memoSerial;
    a.records = m_cards.size();
    a.chair = chair;
    a.count = count;
    a.trickPosition = m_trickPlayCount;
    a.t = m_trumpSuit;
    a.L = m_levelRank;
    a.options = GetOptions();
    a.status = m_status;
    std::copy(ids, ids + PLAY_SLOTS, a.ids);
}

// A client may lie: the count is bounded, every id must be a card the chair holds (no duplicates), and the
// lead check runs before the throw check so that a mixed-suit "throw" is refused rather than cut.
int CLevelRule::ValidatePlay(int chair, const int* ids, int count, int, int* out) {
    if (!ids || !out) return 0;
    if (AcceptedBefore(chair, ids, count)) {
        std::memcpy(out, ids, sizeof(int) * PLAY_SLOTS);
        return 1;
    }
    for (int i = 0; i < PLAY_SLOTS; ++i)
        out[i] = -1;
    if (!ValidChair(chair) || count < 1 || count > PLAY_SLOTS || count > HandSize(chair)) return 0;
    int n = 0;
    for (int i = 0; i < PLAY_SLOTS; ++i) {
        // Gaps of -1 may stand anywhere, so the cards are counted here and must match the stated
        // count.
        if (ids[i] == -1) continue;
        if (!IsCardId(ids[i])) return 0;
        ++n;
    }
    if (n != count || !ValidateCards(chair, ids, PLAY_SLOTS)) return 0;
    int t = m_trumpSuit, L = m_levelRank;
    if (m_trickPlayCount > 0) {
        int hand[PLAY_SLOTS];
        GetHand(chair, hand, PLAY_SLOTS);
        if (!SameStructure(hand, PLAY_SLOTS, ids, count, m_leadSuit, m_leadCount, m_trickPlays[0], t, L))
            return 0;
    } else {
        int type = CheckLead(ids, PLAY_SLOTS, t, L);
        if (type == 0) return 0;
        if (type == CT_OTHER) {
            int ignored[PLAY_SLOTS];
            // The first call only tests the throw and its output is dropped; when it fails, the
            // second call with cut set to 1 writes the reduced play to out.
            if (!CheckThrowIds(ids, chair, m_handKinds, 0, ignored, t, L)) {
                CheckThrowIds(ids, chair, m_handKinds, 1, out, t, L);
                return -1;
            }
        }
    }
    std::memcpy(out, ids, sizeof(int) * PLAY_SLOTS);
    // Only plays accepted in full are remembered; a refused or cut one runs through all the checks
    // again.
    RememberAccepted(chair, ids, count);
    return 1;
}

int CLevelRule::FillResult(void* result, int value1, int value2) {
    if (!result) return 0;
    for (int i = 0; i < 32; ++i)
        Wr(result, 596 + 4 * i, m_bottom[i]);
    int bottomPoints = BottomPoints(m_bottom);
    int defenders = DefenderPoints();
    Wr(result, 580, defenders);
    // Taking the last trick brings the defenders the bottom, multiplied: 60 points with a bottom
    // of 10 and a multiplier of 2 give 60 + 20 = 80 at offset 580. Otherwise offsets 584 to 592
    // keep what the caller's buffer held.
    if (m_defendersTookLast) {
        int mult = BottomMultiplier(value1);
        Wr(result, 584, 1);
        Wr(result, 588, mult);
        Wr(result, 592, bottomPoints);
        Wr(result, 580, defenders + bottomPoints * mult);
    }
    int lost = 0, wraps = 0;
    // This advances the stored levels, so the result may be filled once per round. The levels are
    // written out below only after it, and its lost flag tells NextBanker which side takes the
    // bank.
    ApplyLevelSteps(result, value1, &lost, &wraps);
    Wr(result, 560, wraps);
    for (int c = 0; c < RULES_CHAIRS; ++c)
        Wr(result, 724 + 4 * c, c < m_chairCount ? m_chairLevels[c] : 0);
    Wr(result, 756, NextBanker(result, value1, lost));
    return CCardRule::FillResult(result, value1, value2);
}
