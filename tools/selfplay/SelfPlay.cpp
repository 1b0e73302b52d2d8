/*
 * Drives a rules object through complete card rounds: deal, auction, trump call, bury, tricks and
 * settlement. At each stage a robot choice is submitted as a request, and the cards and choices
 * are folded into a running hash, so two runs can be compared by one number. With checks on,
 * requests that must be refused are tried as well, and the settlement is computed a second time
 * here and compared. Clock, random state, hash and next banker carry over from round to round, so
 * the rounds depend on their order.
 */
#include "tools/selfplay/SelfPlay.h"

#include <algorithm>
#include <cstdlib>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "rules/RobotBrain.h"
#include "rules/User.h"

namespace {

// Copies the four bytes, so the result block can be read at an offset without regard to alignment.
int32_t Rd(const unsigned char* p, int offset) {
    int32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

// The three values are passed as long whatever the text uses, so fmt may hold only %ld
// conversions, at most three; unused values are ignored. Text beyond 255 characters is cut.
std::string Format(const char* fmt, long a = 0, long b = 0, long c = 0) {
    char buf[256];
    std::snprintf(buf, sizeof(buf), fmt, a, b, c);
    return buf;
}

} // namespace

// ---------------------------------------------------------------- the harness

CSelfPlay::CSelfPlay(uint64_t seed, int chairFlags) : m_seed(seed), m_rng(seed ^ 0x5eedf00dULL) {
    RULE_PARAMS params;
    m_rules = std::make_unique<CVuSkRule>(params);
    m_rules->SetIniPath(""); // no server ini: the defaults, whatever lies beside the program
    // Time comes from m_clock, which only PlayRound moves, so a run does not depend on how fast
    // the machine is. The callback holds this, which is why the destructor takes it away.
    m_rules->SetClock([this] { return m_clock; });
    m_rules->SetRandomSeed(seed);
    for (int c = 0; c < 4; ++c) {
        auto* u = new CUser(1000 + c, 0);
        u->m_flags = CUser::ROBOT;
        u->m_score = 1000;
        u->m_silver = 100000;
        u->m_name = "robot";
        // A seated user is left to the rules object; only a refused one is deleted here.
        if (!m_rules->SeatPlayer(c, u)) delete u;
        // Flag 4: the round settles silver too, so fees and loss limits run in every round.
        m_rules->SetChairFlags(c, chairFlags | 4);
    }
}

CSelfPlay::~CSelfPlay() {
    // m_rules is declared first and so destroyed last, after m_clock; the callback must not be
    // left to read a member that is gone.
    if (m_rules) m_rules->SetClock(nullptr);
}

// Folds in eight bytes, lowest first, with an xor and then a multiplication for each, as FNV-1a
// does. The order counts: bids of 100 then 120 give another hash than 120 then 100. Adding,
// dropping or moving a call changes the signatures.
void CSelfPlay::Mix(int64_t v) {
    for (int i = 0; i < 8; ++i) {
        m_hash ^= static_cast<uint64_t>(v >> (8 * i)) & 0xff;
        m_hash *= 1099511628211ULL;
    }
}

// PlayRound draws once for each bid and once for the trump call. A further draw would shift the
// later ones and with them the signature.
uint32_t CSelfPlay::NextRandom() {
    return CRobotBrain::NextRandom(m_rng);
}

// m_rounds counts finished rounds, so the one being played is m_rounds + 1. The result is false so
// that a caller can return it directly; error may be null.
bool CSelfPlay::Fail(std::string* error, const std::string& what) {
    if (error) *error = Format("round %ld: ", m_rounds + 1) + what;
    return false;
}

std::string CSelfPlay::SignatureLine(uint64_t seed, int rounds, uint64_t signature) {
    char buf[128];
    std::snprintf(buf, sizeof(buf), "selfplay seed=%llu rounds=%d signature=%016llx",
                  static_cast<unsigned long long>(seed), rounds, static_cast<unsigned long long>(signature));
    return buf;
}

// Every card accounted for: 162 records, each id once, each hand's kind counts in step with its records,
// and the bottom and the buried cards where they belong.
bool CSelfPlay::CheckCards(std::string* error, const char* where) {
    if (!m_checks) return true;
    CVuSkRule& r = *m_rules;
    const std::vector<CARD>& cards = r.GetCards();
    if (cards.size() != 162) return Fail(error, std::string(where) + ": card records are not 162");
    int seen[CARD_IDS] = {};
    int kinds[4][KIND_SLOTS] = {};
    int states[5] = {}; // played, deck, hand, buried, other
    for (const CARD& c : cards) {
        // The id is tested first because it indexes seen. The count is raised after it is read, so
        // the first sighting passes and the second fails.
        if (!IsCardId(c.id) || seen[c.id]++)
            return Fail(error, std::string(where) + ": a card id twice or bad");
        switch (c.state) {
        case CARD_STATE_PLAYED:
            ++states[0];
            break;
        case CARD_STATE_DECK:
            ++states[1];
            break;
        case CARD_STATE_HAND:
            ++states[2];
            if (c.owner < 0 || c.owner > 3)
                return Fail(error, std::string(where) + ": a hand card without owner");
            ++kinds[c.owner][r.KindOf(c.id)];
            break;
        case CARD_STATE_BURIED:
            ++states[3];
            break;
        default:
            ++states[4];
        }
    }
    if (states[4]) return Fail(error, std::string(where) + ": a card in an unknown state");
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < KIND_SLOTS; ++k)
            if (kinds[c][k] != r.GetHandKindCount(c, k))
                return Fail(error,
                            std::string(where) + Format(": chair %ld kind %ld count out of step", c, k));
    // The hands the rules keep beside the records read as the scan of the records does, in deck order.
    for (int c = 0; c < 4; ++c) {
        int kept[PLAY_SLOTS], scan[PLAY_SLOTS];
        int n = r.GetHand(c, kept, PLAY_SLOTS), m = 0;
        for (const CARD& card : cards)
            if (card.state == CARD_STATE_HAND && card.owner == c && m < PLAY_SLOTS) scan[m++] = card.id;
        if (n != m || !std::equal(kept, kept + n, scan))
            return Fail(error,
                        std::string(where) + Format(": chair %ld's kept hand differs from its records", c));
        // An empty hand must report -1 as its first card.
        if (r.FirstCardOf(c) != (m > 0 ? scan[0] : -1))
            return Fail(error, std::string(where) + Format(": chair %ld's first card differs", c));
        for (int i = 0; i < m; ++i) {
            int index = r.IndexOfCard(scan[i]);
            if (!r.Owns(c, scan[i]) || index < 0 || cards[static_cast<size_t>(index)].id != scan[i])
                return Fail(error, std::string(where) + ": a card's kept record index is wrong");
        }
    }
    int bottom = r.GetBottomCount();
    int status = r.GetStatus();
    // Until the banker takes the bottom, it is all that remains in the deck: with a six-card
    // bottom, exactly 6 records may have that state. During the tricks the same number must be
    // buried instead.
    if ((status & (TS_AUCTION | TS_CALLING)) && states[1] != bottom)
        return Fail(error, std::string(where) + ": the bottom is not in the deck");
    if ((status & TS_TRICKS) && states[3] != bottom)
        return Fail(error, std::string(where) + ": buried cards differ from the bottom size");
    return true;
}

// Each phase needs the state left by the one before, so the order is fixed. The first failure
// returns at once, with the rules object still in mid-round and m_rounds not raised.
bool CSelfPlay::PlayRound(std::string* error) {
    CVuSkRule& r = *m_rules;
    m_clock += 1000;
    int startRequest[2] = {0, 0};
    r.StartGame(startRequest, 0);
    START_PARAMS p;
    p.p[1] = 1; // rate argument
    p.p[2] = 0; // minimum silver
    p.p[3] = 1; // fee unit
    p.p[7] = 6; // commission on wins
    p.p[10] = 0;
    p.p[11] = 1;       // score base
    p.p[12] = INT_MIN; // no score limits
    p.p[13] = INT_MAX;
    p.p[14] = INT_MAX; // no round limits
    p.p[15] = INT_MAX;
    int outChair = -1;
    int started = r.CheckStart(&outChair, p);
    if (started != 1) return Fail(error, Format("start refused with %ld at chair %ld", started, outChair));
    int chairs = r.GetChairCount();
    int perChair = r.CardsPerChair();
    // m_nextBanker is -1 before the first result, so the first round skips this.
    if (m_checks && m_nextBanker >= 0 && r.GetCurrentChair() != m_nextBanker)
        return Fail(error, "the round does not start with the banker the last result named");
    for (int c = 0; c < chairs; ++c) {
        if (r.HandSize(c) != perChair)
            return Fail(error, Format("chair %ld holds %ld cards", c, r.HandSize(c)));
        int hand[PLAY_SLOTS];
        int n = r.GetHand(c, hand, PLAY_SLOTS);
        for (int i = 0; i < n; ++i)
            Mix(hand[i]);
    }
    for (int b = 0; b < r.GetBottomCount(); ++b)
        Mix(r.GetBottom()[b]);
    if (!CheckCards(error, "deal")) return false;

    // Auction.
    int done = 0;
    for (int guard = 0; !done; ++guard) {
        if (guard > 64) return Fail(error, "the auction does not end");
        int chair = r.GetCurrentChair();
        if (m_checks) {
            // A probe: the next chair bids 300 while it is not its turn. It runs before the real
            // bid, since afterwards the turn may have passed to that chair. Its end flag goes to
            // ignored, so done stays untouched.
            CCardRule::BID_REQUEST other{(chair + 1) % chairs, 0, 300};
            int ignored = 0;
            if (r.RecordBid(&other, &ignored)) return Fail(error, "a bid out of turn was accepted");
        }
        CRobotBrain brain(r);
        int bid = brain.BidFor(chair, brain.BidFloor(), NextRandom());
        // A bid of 0 is a pass and sets the second field to 1.
        CCardRule::BID_REQUEST req{chair, bid == 0 ? 1 : 0, bid};
        if (!r.RecordBid(&req, &done)) return Fail(error, Format("chair %ld's bid %ld refused", chair, bid));
        Mix(chair);
        Mix(bid);
        m_clock += 300;
    }
    int banker = r.GetBankerChair();
    r.EndAuction();
    if (r.GetCurrentChair() != banker) return Fail(error, "the banker does not act after the auction");

    // Trump call: a robot banker usually calls; sometimes the wait runs out and the server calls diamonds for
    // it.
    int L = r.GetLevelRankValue();
    // About one draw in ten gives suit 0, and the robot is then not asked.
    int suit = (NextRandom() % 10 == 0) ? 0 : CRobotBrain(r).TrumpFor(banker);
    int card = r.CardIdOf(suit, L);
    CCardRule::TRUMP_REQUEST call{banker, card, suit, L, 1, -1};
    if (m_checks) {
        CCardRule::TRUMP_REQUEST foreign{(banker + 1) % chairs, card, suit, L, 1, -1};
        if (r.RecordTrumpCall(&foreign)) return Fail(error, "a trump call by a defender was accepted");
    }
    if (!r.RecordTrumpCall(&call)) return Fail(error, "the banker's trump call was refused");
    Mix(suit);
    if (!r.EndCalling()) return Fail(error, "the trump call did not end");
    if (r.GetTrumpSuit() != suit) return Fail(error, "the trump suit is not the called suit");
    if (r.HandSize(banker) != perChair + r.GetBottomCount())
        return Fail(error, "the banker did not take the bottom");
    if (!CheckCards(error, "bottom taken")) return false;

    // Bury.
    CCardRule::BURY_REQUEST bury;
    bury.chair = banker;
    CRobotBrain(r).BuryFor(banker, bury.ids);
    if (m_checks) {
        CCardRule::BURY_REQUEST foreign = bury;
        foreign.chair = (banker + 1) % chairs;
        if (r.FinishBottom(&foreign)) return Fail(error, "a defender's bury was accepted");
    }
    if (!r.FinishBottom(&bury)) return Fail(error, "the banker's bury was refused");
    for (int b = 0; b < r.GetBottomCount(); ++b)
        Mix(bury.ids[b]);
    if (!CheckCards(error, "buried")) return false;

    // Tricks.
    int tricks = 0;
    for (int guard = 0;; ++guard) {
        // guard counts plays, not tricks. Even single-card plays would use up 162 cards long
        // before this limit, so reaching it means that the round is stuck.
        if (guard > 400) return Fail(error, "the tricks do not end");
        int chair = r.GetCurrentChair();
        CCardRule::PLAY_RECORD play;
        play.chair = chair;
        if (!r.AutoPlay(&play)) return Fail(error, Format("the robot in chair %ld found no play", chair));
        // As in the auction, the probe must come before the real play, while chair is still the
        // one to act.
        if (m_checks) {
            CVuSkRule::PLAY_OUTCOME ignored;
            if (r.SubmitPlay((chair + 1) % chairs, play.ids, play.count, &ignored, nullptr))
                return Fail(error, "a play out of turn was accepted");
        }
        CVuSkRule::PLAY_OUTCOME outcome;
        int accepted = r.SubmitPlay(chair, play.ids, play.count, &outcome, nullptr);
        if (accepted != 1)
            return Fail(error, Format("the robot's play in chair %ld was refused (%ld)", chair, accepted));
        ++m_plays;
        Mix(chair);
        for (int i = 0; i < PLAY_SLOTS; ++i)
            if (IsCardId(play.ids[i])) Mix(play.ids[i]);
        m_clock += 500;
        if (!CheckCards(error, "play")) return false;
        if (outcome.trickOver) {
            ++tricks;
            Mix(outcome.winnerChair);
            if (r.GetCurrentChair() != outcome.winnerChair)
                return Fail(error, "the trick's winner does not lead");
        }
        // Tested last, so that the final trick's winner is still mixed in and checked.
        if (outcome.roundOver) break;
    }

    // Points: the captured point cards and the bottom hold the deck's 300.
    int captured = 0, cardPoints = 0;
    for (int c = 0; c < chairs; ++c) {
        captured += r.GetCapturedPoints(c);
        for (int i = 0; i < r.GetPointCardCount(c); ++i)
            cardPoints += r.CardPoints(r.GetPointCard(c, i));
    }
    int bottomPoints = r.BottomPoints(r.GetBottom());
    if (m_checks) {
        if (cardPoints + bottomPoints != 300)
            return Fail(error, Format("captured %ld and bottom %ld points do not add to 300", cardPoints,
                                      bottomPoints));
        // The captured total includes the five-point adjustment, the cards do not: a total of 285
        // with an adjustment of 5 must match 280 in cards.
        if (captured - r.GetFivePointAdjust() != cardPoints)
            return Fail(error, "captured points differ from the captured point cards");
        for (int c = 0; c < chairs; ++c)
            if (r.HandSize(c) != 0) return Fail(error, "a hand is not empty at the end");
    }

    // Result and the scoring rules.
    int bankerBefore = r.GetCapturedPoints(banker);
    int bid = r.GetWinningBid();
    int mult = r.GetScoreMultiplier();
    int defendersLast = r.GetDefendersTookLast();
    int bonus[4];
    for (int c = 0; c < 4; ++c)
        bonus[c] = r.GetRedFiveBonus(c);
    int scoresBefore[4];
    for (int c = 0; c < 4; ++c)
        scoresBefore[c] = r.GetPlayer(c)->m_score;
    // Filled with 0xEE so that a word FinishGame leaves unwritten does not pass for zero in the
    // stale-bytes check.
    std::vector<unsigned char> result(static_cast<size_t>(r.GetResultSize()), 0xEE);
    if (!r.FinishGame(result.data(), 0, 0, 0, nullptr)) return Fail(error, "FinishGame refused");
    if (m_checks) {
        if (r.FinishGame(result.data(), 0, 0, 0, nullptr)) return Fail(error, "FinishGame ran twice");
        // The bottom's points go to the banker unless the defenders took the last trick.
        int bankerPoints = bankerBefore + (defendersLast ? 0 : bottomPoints);
        if (Rd(result.data(), 88 + 4 * banker) != bankerPoints)
            return Fail(error, "the banker's points are wrong");
        int diff = bankerPoints - bid;
        int step = r.GetPointsPerStep();
        // Rounds up to whole steps. If a step were 10 points, a difference of 25 would give (25 +
        // 9) / 10 = 3; an exact hit gives 0 and is raised to 1.
        int steps = (std::abs(diff) + step - 1) / step;
        if (steps == 0) steps = 1;
        int bonusSum = 0;
        for (int c = 0; c < chairs; ++c) {
            // The banker stands against three defenders and so moves three times as far. With 3
            // steps and multiplier 2, a made bid gives the banker +18 and each defender -6, before
            // bonuses; a missed bid swaps the signs.
            int expect = (c == banker ? 3 : 1) * steps * mult;
            if ((diff >= 0) != (c == banker)) expect = -expect;
            expect += bonus[c];
            bonusSum += bonus[c];
            if (Rd(result.data(), 56 + 4 * c) != expect)
                return Fail(error, Format("chair %ld's score steps %ld, expected %ld", c,
                                          Rd(result.data(), 56 + 4 * c), expect));
            if (r.GetPlayer(c)->m_score != scoresBefore[c] + expect * r.GetScoreBase())
                return Fail(error, "a player's score did not move by its steps");
            if (r.GetChairLevel(c) != L)
                return Fail(error, "a level moved (levels never change in this game)");
        }
        if (bonusSum != 0) return Fail(error, "the red-five bonuses are not zero-sum");
        int expectKind = bankerPoints >= bid ? END_KIND_BANKER_WON : END_KIND_DEFENDERS_WON;
        if (Rd(result.data(), 0) != expectKind) return Fail(error, "wrong end kind");
        int nextBanker = Rd(result.data(), 756);
        // A banker who makes the bid stays; otherwise the chair before takes over, so with four
        // chairs 0 is followed by 3.
        int expectNext = bankerPoints >= bid ? banker : (banker + chairs - 1) % chairs;
        if (nextBanker != expectNext) return Fail(error, "wrong next banker");
        m_nextBanker = nextBanker;
        int64_t silverSum = 0;
        for (int c = 0; c < chairs; ++c)
            silverSum += Rd(result.data(), 320 + 4 * c) + Rd(result.data(), 352 + 4 * c);
        // The sum may be negative, as fees can leave the table, but never positive.
        if (silverSum > 0) return Fail(error, "the settlement created silver");
        for (int off : {548, 564, 760, 780})
            if (Rd(result.data(), off) != 0) return Fail(error, "stale bytes in the result");
    }
    // Mixed outside the checks, so the settlement is part of the signature even when they are off.
    for (int c = 0; c < chairs; ++c)
        Mix(Rd(result.data(), 288 + 4 * c));
    ++m_rounds;
    (void)tricks;
    return true;
}

// Stops at the first failure, because the next round would start from an unfinished one. With n of
// 0 or less it plays nothing and succeeds.
bool CSelfPlay::PlayRounds(int n, std::string* error) {
    for (int i = 0; i < n; ++i)
        if (!PlayRound(error)) return false;
    return true;
}
