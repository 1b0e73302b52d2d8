#pragma once
// The robot's decisions, in one place for every robot of the system (self-play, the table server's robots
// and the robot client): the bid, the trump call, the bury and the card play. Each decides from what one
// seat can know (the rules object for the card model and checks, the seat's hand, the trump suit and level
// rank, the bid floor, the open trick and a random value), taken as plain values, so that a client that
// sees only its own hand and the table image chooses the cards the server's robot in its seat would; only
// the check of a throw against the others' hands is the server's alone. The card chooser itself is
// CAutoPlayer; the rules object's AutoPlay is this brain's play with the server's own checks. Deterministic
// for the random value it is given.

#include <cstdint>
#include <functional>

#include "rules/AutoPlayer.h"
#include "rules/CardRule.h"
#include "rules/TableRecords.h"

class CVuSkRule;

// The open trick as every seat sees it: the plays so far in order, with their chairs and types.
struct ROBOT_TRICK {
    int count = 0; // plays already made; 0: the seat to play leads
    int chairs[RULES_CHAIRS];
    int types[RULES_CHAIRS];
    int plays[RULES_CHAIRS][PLAY_SLOTS]; // -1 padded
    ROBOT_TRICK();
};

// What a seat knows when its card play is asked for.
struct ROBOT_SEAT {
    int hand[PLAY_SLOTS]; // the seat's cards in the order it holds them, -1 padded
    int trump = 0;
    int level = 1;
    int banker = -1;
    int chairCount = 4;
    ROBOT_TRICK trick;
    ROBOT_SEAT();
    // A client's seat from the table image the server sent it; values out of range are cut to nothing.
    static ROBOT_SEAT FromImage(const GAME_TABLE_INFO& image);
};

class CRobotBrain {
  public:
    explicit CRobotBrain(CVuSkRule& rules) : m_rules(rules) {}

    // The random steps of the robots' choices: one SplitMix64 step (deterministic for a seed everywhere),
    // and the 32-bit value a choice takes from it.
    static uint64_t SplitMix(uint64_t& state);
    static uint32_t NextRandom(uint64_t& state) { return static_cast<uint32_t>(SplitMix(state) >> 32); }

    // ---- from plain values (hand: n places, places that hold no card id are skipped) ----

    // The bid: floor (the least the auction accepts now) or 0 to pass. It never goes past top nor past the
    // deck's 300 points.
    int ChooseBid(const int* hand, int n, int level, int floor, int top, uint32_t random) const;
    // The suit the banker calls (0..3).
    int ChooseTrumpSuit(const int* hand, int n, int level) const;
    // Fills ids32[0..bottom-1] with the cards to bury (weakest side cards first, points and trumps kept while
    // others remain) and pads the other places of the 32 with 0 as the client pads them; returns the count.
    int ChooseBury(const int* hand, int n, int trump, int level, int bottom, int* ids32);

    // How a card play came about: the chooser's cards, or the fallback (lowest single lead, the rules' follow
    // filler) because it found none or the check refused them.
    enum class PlayChoice { NoCards, Chosen, Empty, Refused };
    // The check a choice must pass: ids (64 places, -1 padded) holding count cards.
    using PlayCheck = std::function<bool(const int* ids, int count)>;
    // The seat's play into out (64 places, -1 padded); returns the card count (0: no card to play). Without
    // a check the seat's own is used (SeatAccepts).
    int ChoosePlay(const ROBOT_SEAT& seat, int* out, const PlayCheck& accepts = {}, PlayChoice* how = nullptr);
    // The client's own checks of a play: a lead the lead check passes against the seat's hand (a throw only
    // the server can judge against the others' hands; it answers with the cards to play instead), a follow
    // of the lead's structure.
    bool SeatAccepts(const ROBOT_SEAT& seat, const int* ids, int count);

    // ---- the open trick ----
    // Position of the best play so far (0 while the lead is a throw).
    int BestPlay(const ROBOT_TRICK& trick, int t, int L);
    // The lead was an ace led by a defender.
    int LeaderLedAce(const ROBOT_TRICK& trick, int banker);
    CAutoPlayer::SITUATION Situation(const ROBOT_SEAT& seat);

    // The least bid the auction accepts now: the best bid so far (of count entries, at most 32) plus the
    // step, or the lowest bid while nobody has bid.
    static int BidFloor(const AUCTION_ENTRY* entries, int count, int step, int lowest);

    // ---- a chair of the server's rules object, read through its public state ----
    int BidFloor();
    int BidFor(int chair, int floor, uint32_t random);
    int TrumpFor(int chair);
    int BuryFor(int chair, int* ids32);
    void FillOpenTrick(ROBOT_TRICK& trick);
    ROBOT_SEAT SeatFor(int chair);

  private:
    CVuSkRule& m_rules;
};
