#pragma once
// The card level of the rules chain: card ids, kinds, kind-count arrays, points, the deck's parameters and
// the per-round card state the server keeps.

#include <cstddef>
#include <cstdint>
#include <map>
#include <type_traits>
#include <vector>

#include "rules/GameTable.h"
#include "rules/TableRecords.h"

// Fixed sizes of the id lists and kind-count arrays handed around by the rules.
constexpr int CARD_IDS = 162;   // ids 0..161
constexpr int KIND_SLOTS = 64;  // a kind-count array
constexpr int PLAY_SLOTS = 64;  // an id list of a play
constexpr int HAND_SLOTS = 48;  // an id list of a client hand
constexpr int RULES_CHAIRS = 8; // per-chair arrays

// Combination types.
constexpr int CT_NONE = 0;
constexpr int CT_SINGLE = 1;
constexpr int CT_PAIR = 2;
constexpr int CT_TRIPLE = 4;
constexpr int CT_TRACTOR2 = 16;
constexpr int CT_TRACTOR3 = 32;
constexpr int CT_OTHER = 256;

// Option bits of the rules (the table base keeps the word).
constexpr int OPT_JOKER_CALL = 0x1;
constexpr int OPT_STRICT_FOLLOW = 0x20;
constexpr int OPT_THROW = 0x40;
constexpr int OPT_SIX_BOTTOM = 0x80;
constexpr int OPT_CUT_ONE = 0x100;
constexpr int OPT_CUT_MOST = 0x200;
constexpr int OPT_CUT_LOWEST = 0x400;
constexpr int OPT_WRAP_ANY_LEVEL = 0x800;
constexpr int OPT_NO_SIDE_LEVEL_LINK = 0x1000;
constexpr int OPT_ACE_BELOW_TWO = 0x2000;
constexpr int OPT_RANDOM_BANKER = 0x4000;
constexpr int OPT_NO_GAP_TRACTOR = 0x8000;
constexpr int OPT_NO_BEAT_CHECK = 0x10000;
constexpr int OPT_CUT_LOWEST_UNIT = 0x20000;

// True for an id that names a physical card. Every id-list operation treats any other value like -1.
inline bool IsCardId(int id) {
    return id >= 0 && id < CARD_IDS;
}

// True when the eight places from p are all -1: the id lists of plays are mostly empty places, and a loop
// over one steps past eight of them at once.
inline bool EightEmpty(const int* p) {
    return (p[0] & p[1] & p[2] & p[3] & p[4] & p[5] & p[6] & p[7]) == -1;
}
// fn(i, id) for every place i below count that holds something other than -1 (no card), stepping past eight
// empty places at once: the id lists of plays are mostly empty places. A fn that returns bool stops the walk
// with false, and ForEachId then returns false.
template <class Fn>
inline bool ForEachId(const int* ids, int count, Fn fn) {
    for (int i = 0; i < count; ++i) {
        if ((i & 7) == 0 && i + 8 <= count && EightEmpty(ids + i)) {
            i += 7;
            continue;
        }
        if (ids[i] == -1) continue;
        if constexpr (std::is_void_v<std::invoke_result_t<Fn, int, int>>) {
            fn(i, ids[i]);
        } else {
            if (!fn(i, ids[i])) return false;
        }
    }
    return true;
}
// True when the eight counts from p are all 0 (a kind-count array is mostly zeros).
inline bool EightZero(const int* p) {
    return (p[0] | p[1] | p[2] | p[3] | p[4] | p[5] | p[6] | p[7]) == 0;
}

// A card id or -1 (no card): what a list of ids from outside may hold.
inline bool IsCardIdOrNone(int id) {
    return id == -1 || IsCardId(id);
}

// Suit of a card id: 0 diamonds, 1 clubs, 2 hearts, 3 spades, 4 jokers, -1 for anything else.
inline int CardSuit(int id) {
    if (id >= 0 && id < 156) return id / 39;
    if (id >= 156 && id < 162) return 4;
    return -1;
}

// Rank of a card id: 1 the '2' .. 13 the 'A'; jokers 1 small, 2 big; 0 for anything else.
inline int CardRank(int id) {
    if (id >= 0 && id < 156) return id % 13 + 1;
    if (id >= 156 && id < 162) return (id - 156) % 2 + 1;
    return 0;
}

// The construction values of the rules chain, in the order the constructors take them. The defaults are
// this game's fixed parameters.
struct RULE_PARAMS {
    // table base
    int tableId = -1;
    int roomValue = -1;
    int levelMultiplier = 1;
    int chairCount = 4;
    int options = 0x35440;
    int creator = 0;
    int useLimit = 3;
    // card rules
    int cardCount = 162;
    int decks = 3;
    int fullHand = 48;
    int bottomCount = 10;
    int kindCount = 59;
    int kindStride = 14;
    int rankLength = 17;
    int minTractor[16] = {0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int turnWait = 30;
    int trustSwitch = 4;
    int trickShowSeconds = 2;
    int topBid = 300;
    int lowestBid = 80;
    int allPassBid = 80;
    // level rules
    int callWait = 30;
    int buryWait = 30;
    int pointsPerStep = 40;
    int levelThreshold = 80;
    int lowestLevel = 1;
    int highestLevel = 13;
};

class CCardRule : public CGameTable {
  public:
    explicit CCardRule(const RULE_PARAMS& params);
    ~CCardRule() override;

    int Reset(int full) override;

    // ---- card model (ids, kinds, kind-count arrays) ----
    virtual int IdsToKinds(const int* ids, int count, int* kinds);
    virtual int SelectIdsByKinds(const int* kinds, const int* ids, int count, int* out);
    virtual int KindsToIds(const int* kinds, int* out, int chair);
    virtual int PickIdOfKind(std::vector<CARD>& cards, int chair, int kind);
    virtual int AnyIdOfKind(int kind);
    virtual int KindOf(int id);
    virtual int CountKinds(const int* kinds);
    virtual int CountRanks(const int* ranks);
    virtual int CountInKinds(const int* kinds);
    virtual int CountInRanks(const int* ranks);
    virtual int FirstKind(const int* kinds);
    virtual int FirstRank(const int* ranks);
    virtual int GetCardSuit(int id);
    virtual int GetCardRank(int id);
    virtual int CardIdOf(int suit, int rank);
    virtual int SameUnderMask(int a, int b, int mask);
    virtual int CardPoints(int id);
    virtual int IsPointsCard(int id);
    virtual int CountByKind(const int* ids, int count, int* kinds, std::map<int, std::vector<int>>& byKind);

    // Construction values, for the records and the client.
    int GetCardCount() const { return m_cardCount; }
    int GetDecks() const { return m_decks; }
    int GetFullHand() const { return m_fullHand; }
    int GetBottomCount() const { return m_bottomCount; }
    int GetKindCountParam() const { return m_kindCount; }
    int GetMinTractor(int n) const { return n >= 0 && n < 16 ? m_minTractor[n] : 0; }
    int GetTurnWait() const { return m_turnWait; }
    int GetTopBid() const { return m_topBid; }
    int GetLowestBid() const { return m_lowestBid; }
    int GetAllPassBid() const { return m_allPassBid; }

    int GetSnapshotSize() override { return 5764; }
    int FillSnapshot(void* buffer, int size, int chair, int omitHand) override;

  protected:
    // construction values
    int m_cardCount;
    int m_decks;
    int m_fullHand;
    int m_bottomCount;
    int m_kindCount;
    int m_kindStride;
    int m_rankLength;
    int m_minTractor[16];
    int m_turnWait;
    int m_trustSwitch;
    int m_trickShowSeconds;
    int m_topBid;
    int m_lowestBid;
    int m_allPassBid;

    // per-round card state (server)
    std::vector<CARD> m_cards;                 // the card records, in deck order
    int m_handKinds[RULES_CHAIRS][KIND_SLOTS]; // each chair's hand as kind counts
    int m_bottom[32];                          // bottom ids; the first m_bottomCount used
    AUCTION_ENTRY m_auction[32];
    int m_auctionCount = 0;
    int m_winningBid = 80;
    int m_dealPosition = 0;
    int m_firstDealChair = -1;
    int m_dealBanker = -1;
    int m_flipIndex = -1;
    int m_flipCard = -1;
    int m_pointsTaken = 0;              // points taken in tricks so far
    int m_pointCards[RULES_CHAIRS][64]; // captured point cards per chair, from the front
    int m_pointCardCount[RULES_CHAIRS];
    int m_trickPlayCount = 0;
    uint32_t m_lastPlayTick = 0;

    // The kind of every card id as KindOf gives it, built at the first use after the last full reset. Each
    // level's constructor resets, so the table follows the most derived level's card layout; a level's
    // KindOf must answer from the id alone.
    const int16_t* KindTable() {
        if (!m_kindTableBuilt) BuildKindTable();
        return m_kindOfId;
    }
    // CardPoints of every card id, built with the kind table (a level's CardPoints answers from the id).
    const int16_t* PointsTable() {
        if (!m_kindTableBuilt) BuildKindTable();
        return m_pointsOfId;
    }

  private:
    void BuildKindTable();
    bool m_kindTableBuilt = false;
    int16_t m_kindOfId[CARD_IDS];
    int16_t m_pointsOfId[CARD_IDS];

    // ---- server side ----
  public:
    // A play as the server handles it: the acting chair, the combination type, the count and 64 places.
    struct PLAY_RECORD {
        PLAY_RECORD() {
            for (int& id : ids) id = -1;
        }
        int chair = -1;
        int type = 0;
        int count = 0;
        int ids[PLAY_SLOTS];
    };
    struct BID_REQUEST {
        int chair = -1;
        int passed = 0;
        int bid = 0;
    };
    struct TRUMP_REQUEST {
        int chair = -1;
        int cardId = -1;
        int suit = 0;
        int rank = 0;
        int count = 0;
        int secondId = -1;
    };
    struct BURY_REQUEST {
        BURY_REQUEST() {
            for (int& id : ids) id = -1;
        }
        int chair = -1;
        int ids[32]; // the first `bottom` places count
    };

    virtual int AutoPlay(PLAY_RECORD* play);
    virtual int MarkOthers();
    virtual int GetDealStart() { return 0; }
    virtual int HalfDeck();
    virtual int GetFlipCard();
    virtual int RandomDealChair();
    virtual int GetBanker();
    virtual int RandomDealChairFor(const void* previousResult, int value);
    virtual int GetBankerFor(const void* previousResult, int value);
    virtual int IsTrickClosed();
    virtual int NextActiveChair(int chair);
    virtual int ShuffleDeck();
    virtual int BuildDeck(const int* ids, int count);
    virtual int TestDeck(int* deck);
    virtual int TestValue(const char* key, int value);
    virtual int CardsPerChair();
    virtual int DealCards();
    virtual int CheckDeck();
    virtual int IndexOfCard(int id);
    virtual int CardAt(int index);
    virtual int HandSize(int chair);
    virtual int Owns(int chair, int id);
    virtual int ValidateHandCards(int chair, const int* ids);
    virtual int ValidateCards(int chair, const int* ids, int count);
    virtual int GetHand(int chair, int* out, int length);
    virtual int FirstCardOf(int chair);
    virtual int OwnerOf(int id);
    virtual int StateOf(int id);
    virtual int SetState(int id, int state);
    virtual int SetOwner(int id, int chair);
    virtual int MoveCard(int id, int chair);
    virtual int PlayCards(int chair, const int* ids);
    virtual int DecCountById(int chair, int id);
    virtual int IncCountById(int chair, int id);
    virtual int DecCount(int chair, int index);
    virtual int IncCount(int chair, int index);
    virtual int IsLikeFlipCard(int id);
    virtual int SetPlayStatus();
    virtual int NextTurn();
    virtual int RecordPlay(int chair, const int* ids, int type);
    virtual int PointsIn(int x, const int* ids, int y);
    virtual int TrickPoints(int chair, const int* ids, int x);
    virtual int CheckEnd(int chair);
    virtual int RecordBid(const BID_REQUEST* request, int* done);
    virtual int EndAuction();
    virtual int TurnTimedOut(int x);
    virtual int ValidatePlay(int chair, const int* ids, int count, int x, int* out);

    int PrepareRound() override;
    int StartGame(const void* startRequest, int value) override;
    int AddSeriesValue(const void* record, int value) override;
    int GetResultSize() override { return 580; }

    // Server views of the round, for the table server, the harness and the tests.
    const std::vector<CARD>& GetCards() const { return m_cards; }
    const int* GetBottom() const { return m_bottom; }
    int GetWinningBid() const { return m_winningBid; }
    int GetAuctionCount() const { return m_auctionCount; }
    const AUCTION_ENTRY& GetAuctionEntry(int i) const { return m_auction[i & 31]; }
    int GetTrickPosition() const { return m_trickPlayCount; }
    int GetFirstDealChair() const { return m_firstDealChair; }
    void SetFirstDealChair(int chair) { m_firstDealChair = chair; }
    int GetHandKindCount(int chair, int kind) const;
    int GetCapturedPoints(int chair) const {
        return chair >= 0 && chair < RULES_CHAIRS ? m_trickPoints[chair] : 0;
    }
    int GetPointCardCount(int chair) const {
        return chair >= 0 && chair < RULES_CHAIRS ? m_pointCardCount[chair] : 0;
    }
    int GetPointCard(int chair, int i) const;
    int GetRedFiveBonus(int chair) const {
        return chair >= 0 && chair < RULES_CHAIRS ? m_redFiveBonus[chair] : 0;
    }
    int GetEndFlag() const { return m_endFlag; }

  protected:
    int m_openTrickPoints = 0; // points of the trick being played
    int m_endFlag = 0;

    // Every move of a card record (deal, bottom, bury, play, a hand-to-hand move) goes through here, so the
    // places kept beside the records stay in step with them.
    void PlaceCard(size_t index, int state, int owner);
    // The records changed wholesale (cleared, dealt anew): the places are rebuilt at the next read.
    void ForgetPlaces() {
        m_placesSize = SIZE_MAX;
        ++m_tableMoves;
    }
    // Counts the changes of the card records, the hand counts and the trick: an answer remembered with the
    // count it was made at holds while the count stays.
    uint64_t m_tableMoves = 0;

  private:
    // Where the cards lie, kept beside m_cards so that the hand and id reads of every play need no scan of
    // the records: the first record of each id, and each chair's hand records as bits of the record index
    // (so a hand still reads in deck order). Rebuilt from the records whenever their count changed behind
    // PlaceCard's back (a fixture appending records); past kPlaceRecords records the reads scan.
    static constexpr int kPlaceRecords = 256;
    bool PlacesInStep() const;
    void RebuildPlaces() const;
    mutable size_t m_placesSize = SIZE_MAX; // m_cards.size() when the places were built
    mutable int16_t m_indexOfId[CARD_IDS];
    mutable uint64_t m_handBits[RULES_CHAIRS][kPlaceRecords / 64];
    int ScanHand(int chair, int* out, int length) const;
};
