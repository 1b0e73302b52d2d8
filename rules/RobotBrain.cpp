/*
 * Chooses a robot seat's bid, trump call, bury and card play from counts over its hand, leaving
 * card order and legality to the rules object. BidFor, TrumpFor and BuryFor read a chair's state
 * from m_rules and hand plain values to the matching Choose method. A card play starts from a
 * ROBOT_SEAT, built by SeatFor on the server or by FromImage on a client. ChoosePlay sorts that
 * hand, lets CAutoPlayer pick, checks the pick and falls back to the rules' own helpers. For a
 * follow, Situation first sums up the open trick through BestPlay. The brain holds nothing but the
 * rules reference, so that object must outlive it.
 */
#include "rules/RobotBrain.h"

#include <algorithm>
#include <vector>

#include "rules/VuSkRule.h"

namespace {

// The deck holds 300 points: a bid above them can never be made.
constexpr int kDeckPoints = 300;

// Returns -1 when no place holds a card, so callers test the result before asking for a suit or
// rank.
int FirstId(const int* ids) {
    for (int i = 0; i < PLAY_SLOTS; ++i)
        if (IsCardId(ids[i])) return ids[i];
    return -1;
}

// The card ids among hand[0..n-1], in their order.
std::vector<int> CardsOf(const int* hand, int n) {
    std::vector<int> cards;
    // A null hand gives an empty list, whatever n says.
    for (int i = 0; hand && i < n; ++i)
        if (IsCardId(hand[i])) cards.push_back(hand[i]);
    return cards;
}

// A plain count of what makes a hand worth leading: permanent trumps and the longest suit.
int HandStrength(const std::vector<int>& hand, int level) {
    // Trumps score 3 each and stay out of the suit counts. With a level other than 13, two level
    // cards, an ace and six more plain cards of the ace's suit give 6 + 1 + 7 = 14.
    int perSuit[4] = {};
    int strength = 0;
    for (int id : hand) {
        int s = CardSuit(id), r = CardRank(id);
        if (s == 4 || (s == 2 && r == 4) || r == level || r == 2)
            strength += 3;
        else if (s >= 0 && s < 4)
            ++perSuit[s];
        // The ace's point comes on top of either branch, so an ace that is also the level card
        // scores 4.
        if (r == 13) strength += 1;
    }
    strength += *std::max_element(perSuit, perSuit + 4);
    return strength;
}

} // namespace

// The arrays have no initialisers in the struct. Empty chairs are -1 because 0 is a real chair.
ROBOT_TRICK::ROBOT_TRICK() {
    std::fill(chairs, chairs + RULES_CHAIRS, -1);
    std::fill(types, types + RULES_CHAIRS, 0);
    for (auto& play : plays)
        std::fill(play, play + PLAY_SLOTS, -1);
}

ROBOT_SEAT::ROBOT_SEAT() {
    std::fill(hand, hand + PLAY_SLOTS, -1);
}

// Places the image does not fill keep the -1 from the constructors, and anything that is no card
// id becomes -1 too.
ROBOT_SEAT ROBOT_SEAT::FromImage(const GAME_TABLE_INFO& g) {
    ROBOT_SEAT seat;
    auto card = [](int id) { return IsCardId(id) ? id : -1; };
    for (int i = 0; i < HAND_SLOTS; ++i)
        seat.hand[i] = card(g.hand[i]);
    seat.trump = g.trumpSuit;
    seat.level = g.levelRank;
    seat.banker = g.banker >= 0 && g.banker < 4 ? g.banker : -1;
    seat.chairCount = 4;
    // With four chairs, a seat that is still to play sees at most three plays.
    seat.trick.count = std::clamp(g.trickPlayCount, 0, 3);
    for (int p = 0; p < 4; ++p) {
        seat.trick.chairs[p] = g.trickChairs[p] >= 0 && g.trickChairs[p] < 4 ? g.trickChairs[p] : -1;
        seat.trick.types[p] = g.trickTypes[p];
        for (int i = 0; i < HAND_SLOTS; ++i)
            seat.trick.plays[p][i] = card(g.trickPlays[p][i]);
    }
    return seat;
}

// The state moves on by a fixed step and the result is mixed from a copy, so successive calls on
// one state give successive values. Unsigned overflow wraps by definition, which keeps the
// sequence the same on every platform.
uint64_t CRobotBrain::SplitMix(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// ---------------------------------------------------------------- bid, call, bury

int CRobotBrain::ChooseBid(const int* hand, int n, int level, int floor, int top, uint32_t random) const {
    int strength = HandStrength(CardsOf(hand, n), level);
    // Roughly 40 strength for an ordinary hand; each point above it is worth a few more points of bid.
    int limit = 80 + (strength - 40) * 5 + static_cast<int>(random % 4) * 5;
    limit -= limit % 5;
    // The limit only decides whether to stay in; the bid itself is always the floor. Strength 46
    // with random % 4 == 2 gives 80 + 30 + 10 = 120: a floor of 100 is bid as 100, a floor of 125
    // is passed.
    if (floor > limit || floor > std::min(top, kDeckPoints)) return 0;
    return floor;
}

int CRobotBrain::ChooseTrumpSuit(const int* hand, int n, int level) const {
    int perSuit[4] = {};
    for (int id : CardsOf(hand, n)) {
        int s = CardSuit(id), r = CardRank(id);
        // Cards that are trumps whatever suit is called say nothing about the choice, so they are
        // left out. Length counts most, with a bonus for high cards: four cards of rank 10 or more
        // (12) beat five lower ones (10).
        if (s >= 0 && s < 4 && r != level && r != 2 && !(s == 2 && r == 4)) perSuit[s] += 2 + (r >= 10 ? 1 : 0);
    }
    int best = 0;
    // The strict comparison lets the lower suit number win a tie, and a hand with nothing to count
    // calls suit 0.
    for (int s = 1; s < 4; ++s)
        if (perSuit[s] > perSuit[best]) best = s;
    return best;
}

// ids32 must have room for 32 ids. The count returned is less than bottom when the hand runs out
// of cards first.
int CRobotBrain::ChooseBury(const int* hand, int n, int trump, int level, int bottom, int* ids32) {
    for (int i = 0; i < 32; ++i)
        ids32[i] = 0;
    std::vector<int> cards = CardsOf(hand, n);
    int count = static_cast<int>(cards.size());
    std::vector<int> sorted(cards.size());
    m_rules.SortForAutoPlay(cards.data(), sorted.data(), count, trump, level);
    // Keeps the writes below inside the 32 places.
    bottom = std::clamp(bottom, 0, 32);
    // Marks positions in the sorted list, not ids, so the second pass takes only what the first
    // left.
    std::vector<char> used(cards.size(), 0);
    int w = 0;
    // Weakest side cards first, keeping points and trumps in hand.
    for (int pass = 0; pass < 2 && w < bottom; ++pass)
        for (int i = 0; i < count && w < bottom; ++i) {
            if (used[static_cast<size_t>(i)]) continue;
            int id = sorted[static_cast<size_t>(i)];
            bool keep = m_rules.IsTrump(CardSuit(id), CardRank(id), trump, level) || m_rules.IsPointsCard(id);
            // The first pass skips trumps and point cards; the second takes them in sorted order
            // if places are left. With bottom 6 and four plain side cards, pass 0 buries those
            // four and pass 1 the first two kept cards.
            if (pass == 0 && keep) continue;
            used[static_cast<size_t>(i)] = 1;
            ids32[w++] = id;
        }
    return w;
}

// ---------------------------------------------------------------- the open trick

int CRobotBrain::BestPlay(const ROBOT_TRICK& trick, int t, int L) {
    if (trick.count <= 0) return 0;
    if (trick.types[0] == CT_OTHER) return 0;
    // Each play's kinds once, then the comparisons ComparePlayIds makes.
    int count = std::min(trick.count, RULES_CHAIRS);
    int kinds[RULES_CHAIRS][KIND_SLOTS] = {};
    for (int i = 0; i < count; ++i)
        m_rules.IdsToKinds(trick.plays[i], PLAY_SLOTS, kinds[i]);
    int best = 0;
    // Each later play is compared with the best so far, not with the lead. Only -1 replaces it, so
    // for any other result the earlier play stays best.
    for (int i = 1; i < count; ++i)
        if (m_rules.ComparePlays(kinds[best], trick.types[best], kinds[i], trick.types[i], t, L) == -1)
            best = i;
    return best;
}

int CRobotBrain::LeaderLedAce(const ROBOT_TRICK& trick, int banker) {
    int leader = trick.chairs[0];
    int partner = banker; // the banker plays alone: the partner is the banker himself
    if (leader == banker || leader == partner) return 0;
    int id = FirstId(trick.plays[0]);
    // The id test comes first, so an empty lead gives 0 without asking for the rank of -1.
    return id >= 0 && m_rules.GetCardRank(id) == 13;
}

// Meant for a seat that follows: ChoosePlay calls it only when the trick already holds a play.
CAutoPlayer::SITUATION CRobotBrain::Situation(const ROBOT_SEAT& seat) {
    const ROBOT_TRICK& trick = seat.trick;
    int t = seat.trump, L = seat.level;
    CAutoPlayer::SITUATION s;
    s.banker = seat.banker;
    s.partner = seat.banker;
    for (int p = 0; p < trick.count && p < RULES_CHAIRS; ++p)
        if (trick.chairs[p] == seat.banker) s.bankerPlayed = 1;
    // The best play once: the strength of its first card (of the lead when the position is out of range) and
    // whether that card is the five of hearts.
    int best = BestPlay(trick, t, L);
    s.bestNotBankerSide = trick.chairs[best] != seat.banker;
    // True for the seat that closes the trick: with four chairs, when three plays are down.
    s.last = trick.count == seat.chairCount - 1;
    int strengthOf = best < 0 || best >= seat.chairCount ? 0 : best;
    int id = FirstId(trick.plays[strengthOf]);
    s.bestStrength = id >= 0 ? CAutoPlayer::Strength(id, t, L) : 0;
    s.bestIsRedFive = s.bestStrength == 200;
    s.redFiveNotBanker = s.bestIsRedFive && trick.chairs[best] != seat.banker;
    s.leaderLedAce = LeaderLedAce(trick, seat.banker);
    return s;
}

// ---------------------------------------------------------------- the card play

bool CRobotBrain::SeatAccepts(const ROBOT_SEAT& seat, const int* ids, int count) {
    int t = seat.trump, L = seat.level;
    if (seat.trick.count == 0) return m_rules.CheckLeadEx(seat.hand, ids, PLAY_SLOTS, t, L) != 0;
    const int* lead = seat.trick.plays[0];
    int first = FirstId(lead);
    // Without a card in the lead there is no suit or structure to follow, so every follow is
    // refused.
    if (first < 0) return false;
    int leadCount = static_cast<int>(std::count_if(lead, lead + PLAY_SLOTS, IsCardId));
    return m_rules.SameStructure(seat.hand, PLAY_SLOTS, ids, count, m_rules.LogicalSuit(first, t, L),
                                 leadCount, lead, t, L) != 0;
}

// The chooser's cards when the check passes them; else a lead plays the lowest single and a follow the
// rules' follow filler.
int CRobotBrain::ChoosePlay(const ROBOT_SEAT& seat, int* out, const PlayCheck& accepts, PlayChoice* how) {
    // Clearing out first means each early return leaves an empty play, not old contents.
    std::fill(out, out + PLAY_SLOTS, -1);
    if (how) *how = PlayChoice::NoCards;
    int t = seat.trump, L = seat.level;
    int hand[PLAY_SLOTS], sorted[PLAY_SLOTS];
    int n = 0;
    for (int id : seat.hand)
        if (IsCardId(id)) hand[n++] = id;
    // Also keeps the sort, the chooser and the fallback from running on an empty hand.
    if (n == 0) return 0; // nothing to play: never a play of id -1
    m_rules.SortForAutoPlay(hand, sorted, n, t, L);
    CAutoPlayer chooser(&m_rules);
    const ROBOT_TRICK& trick = seat.trick;
    bool leading = trick.count == 0;
    int lead[PLAY_SLOTS];
    int leadCount = 0;
    for (int i = 0; i < PLAY_SLOTS; ++i) {
        // The chooser gets a copy in which every place without a card id is -1, with the cards
        // still in their places.
        lead[i] = IsCardId(trick.plays[0][i]) ? trick.plays[0][i] : -1;
        if (lead[i] >= 0) ++leadCount;
    }
    int chosen[PLAY_SLOTS];
    int got = 0;
    if (leading) {
        got = chooser.ChooseLead(sorted, n, chosen, t, L);
    } else {
        CAutoPlayer::SITUATION s = Situation(seat);
        int leadType = m_rules.GetCardType(lead, PLAY_SLOTS, t, L);
        got = chooser.ChooseFollow(sorted, n, lead, leadCount, leadType, chosen, t, L, s);
    }
    bool chose = got > 0 && got < PLAY_SLOTS;
    // A caller's check replaces SeatAccepts entirely; the two are not combined.
    bool ok = chose && (accepts ? accepts(chosen, got) : SeatAccepts(seat, chosen, got));
    // Set before the fallback runs, so how still reads Empty or Refused when the cards returned
    // come from the fallback.
    if (how) *how = ok ? PlayChoice::Chosen : chose ? PlayChoice::Refused : PlayChoice::Empty;
    if (!ok) {
        if (leading) {
            std::fill(chosen, chosen + PLAY_SLOTS, -1);
            // A single card is the simplest lead, so the fallback needs no combination from the
            // chooser.
            chosen[0] = m_rules.LowestId(hand, n, 0, t, L);
            got = chosen[0] >= 0 ? 1 : 0;
        } else {
            int first = FirstId(lead);
            int suit = m_rules.LogicalSuit(first, t, L);
            m_rules.FillFollow(seat.hand, PLAY_SLOTS, chosen, suit, leadCount, trick.plays[0], t, L);
            // The filler's result is counted from the ids it left in chosen, since got still holds
            // the chooser's number.
            got = static_cast<int>(std::count_if(chosen, chosen + PLAY_SLOTS, IsCardId));
        }
    }
    if (got <= 0) return 0;
    std::copy(chosen, chosen + PLAY_SLOTS, out);
    return got;
}

// ---------------------------------------------------------------- a chair of the server's table

int CRobotBrain::BidFor(int chair, int floor, uint32_t random) {
    int hand[PLAY_SLOTS];
    int n = m_rules.GetHand(chair, hand, PLAY_SLOTS);
    return ChooseBid(hand, n, m_rules.GetLevelRankValue(), floor, m_rules.GetTopBid(), random);
}

int CRobotBrain::TrumpFor(int chair) {
    int hand[PLAY_SLOTS];
    int n = m_rules.GetHand(chair, hand, PLAY_SLOTS);
    return ChooseTrumpSuit(hand, n, m_rules.GetLevelRankValue());
}

int CRobotBrain::BuryFor(int chair, int* ids32) {
    int hand[PLAY_SLOTS];
    int n = m_rules.GetHand(chair, hand, PLAY_SLOTS);
    return ChooseBury(hand, n, m_rules.GetTrumpSuit(), m_rules.GetLevelRankValue(), m_rules.GetBottomCount(),
                      ids32);
}

// Passed entries are ignored, whatever bid they carry. With bids of 80 and 85 and a step of 5 the
// floor is 90; with passes only it is lowest.
int CRobotBrain::BidFloor(const AUCTION_ENTRY* entries, int count, int step, int lowest) {
    int best = 0;
    for (int e = 0; e < std::clamp(count, 0, 32); ++e)
        if (!entries[e].passed) best = std::max(best, entries[e].bid);
    return best > 0 ? best + step : lowest;
}

int CRobotBrain::BidFloor() {
    // Takes the address of entry 0 and indexes from there, so the rules object must keep its
    // auction entries in one contiguous array.
    return BidFloor(&m_rules.GetAuctionEntry(0), m_rules.GetAuctionCount(), m_rules.GetBidStep(),
                    m_rules.GetLowestBid());
}

// Copies the places of all chairs, including those past count, so readers must go by count to know
// which plays are real.
void CRobotBrain::FillOpenTrick(ROBOT_TRICK& trick) {
    trick.count = m_rules.GetTrickPosition();
    for (int p = 0; p < RULES_CHAIRS; ++p) {
        trick.chairs[p] = m_rules.GetTrickChair(p);
        trick.types[p] = m_rules.GetTrickType(p);
        std::copy(m_rules.GetTrickPlay(p), m_rules.GetTrickPlay(p) + PLAY_SLOTS, trick.plays[p]);
    }
}

// The server's counterpart of FromImage. The hand keeps the order in which the rules object gives
// it.
ROBOT_SEAT CRobotBrain::SeatFor(int chair) {
    ROBOT_SEAT seat;
    m_rules.GetHand(chair, seat.hand, PLAY_SLOTS);
    seat.trump = m_rules.GetTrumpSuit();
    seat.level = m_rules.GetLevelRankValue();
    seat.banker = m_rules.GetBankerChair();
    seat.chairCount = m_rules.GetChairCount();
    FillOpenTrick(seat.trick);
    return seat;
}
