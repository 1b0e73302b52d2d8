#pragma once
// Flat records of the rules engine: what the game server sends to the clients (table image, start record,
// round result), what only the server keeps (status, snapshots) and the card record of the deck.
// Every record is little-endian int32 fields and byte arrays; sizes and offsets are checked below.

#include <cstddef>
#include <cstdint>

// One physical card of the round, in deck order.
struct CARD {
    int32_t id;    // 0..161
    int32_t suit;  // GetCardSuit(id)
    int32_t rank;  // GetCardRank(id)
    int32_t state; // 0 deck, 1 hand, 2 buried, -1 played, -2 picked (temporary copies only)
    int32_t owner; // chair, -1 none
    int32_t spare1;
    int32_t spare2;
};
static_assert(sizeof(CARD) == 28);

constexpr int CARD_STATE_DECK = 0;
constexpr int CARD_STATE_HAND = 1;
constexpr int CARD_STATE_BURIED = 2;
constexpr int CARD_STATE_PLAYED = -1;
constexpr int CARD_STATE_PICKED = -2;

// One bid or pass of the auction.
struct AUCTION_ENTRY {
    int32_t chair;
    int32_t passed; // non-zero = passed
    int32_t bid;
    int32_t unused[4];
};
static_assert(sizeof(AUCTION_ENTRY) == 28);

// One chair's trump call.
struct TRUMP_CALL {
    int32_t cardId;
    int32_t suit; // 4 for a joker
    int32_t rank;
    int32_t count;
    int32_t secondId; // -1 none
    int32_t unused[3];
};
static_assert(sizeof(TRUMP_CALL) == 32);

// The per-chair table image: the client's whole picture of the table.
struct GAME_TABLE_INFO {
    int32_t roundNumber;       // 0
    int32_t seriesEndLevel;    // 4
    int32_t silverRate;        // 8
    int32_t scoreBase;         // 12
    int32_t options;           // 16
    int32_t banker;            // 20
    int32_t currentChair;      // 24
    int32_t status;            // 28
    int32_t dealStartChair;    // 32
    int32_t dealBanker;        // 36
    int32_t trumpSuit;         // 40
    int32_t levelRank;         // 44
    int32_t auctionWait;       // 48
    int32_t turnWait;          // 52
    int32_t callWait;          // 56
    int32_t bottomWait;        // 60
    int32_t trustSwitch;       // 64: fixed 4
    int32_t trickShowSecs;     // 68: fixed 2
    int32_t topBid;            // 72
    int32_t lowestBid;         // 76
    int32_t auctionCount;      // 80
    AUCTION_ENTRY auction[32]; // 84
    int32_t winningBid;        // 980
    int32_t anyFlag4000;       // 984
    int32_t trumpCaller;       // 988
    int32_t trumpCallCard;     // 992
    int32_t trumpCallCount;    // 996
    int32_t trickPlayCount;    // 1000
    int32_t trickChairs[4];    // 1004
    int32_t trickTypes[4];     // 1020
    int32_t trickPlays[4][48]; // 1036
    int32_t bottom[10];        // 1804
    int32_t pointCards[4][36]; // 1844
    int32_t pointCardCount[4]; // 2420
    int32_t trickPoints[4];    // 2436
    int32_t redFivesTaken[4];  // 2452
    int32_t redFivesLost[4];   // 2468
    int32_t handCounts[4];     // 2484
    int32_t hand[48];          // 2500
    int32_t fullHandSize;      // 2692
    int32_t bottomSize;        // 2696
    int32_t history[4][100];   // 2700
    int32_t historyTotals[4];  // 4300
    int32_t exitRequests[4];   // 4316
    int32_t turnSeconds;       // 4332
};
static_assert(sizeof(GAME_TABLE_INFO) == 4336);
static_assert(offsetof(GAME_TABLE_INFO, auctionCount) == 80);
static_assert(offsetof(GAME_TABLE_INFO, auction) == 84);
static_assert(offsetof(GAME_TABLE_INFO, winningBid) == 980);
static_assert(offsetof(GAME_TABLE_INFO, trickPlayCount) == 1000);
static_assert(offsetof(GAME_TABLE_INFO, trickChairs) == 1004);
static_assert(offsetof(GAME_TABLE_INFO, trickTypes) == 1020);
static_assert(offsetof(GAME_TABLE_INFO, trickPlays) == 1036);
static_assert(offsetof(GAME_TABLE_INFO, bottom) == 1804);
static_assert(offsetof(GAME_TABLE_INFO, pointCards) == 1844);
static_assert(offsetof(GAME_TABLE_INFO, pointCardCount) == 2420);
static_assert(offsetof(GAME_TABLE_INFO, trickPoints) == 2436);
static_assert(offsetof(GAME_TABLE_INFO, redFivesTaken) == 2452);
static_assert(offsetof(GAME_TABLE_INFO, redFivesLost) == 2468);
static_assert(offsetof(GAME_TABLE_INFO, handCounts) == 2484);
static_assert(offsetof(GAME_TABLE_INFO, hand) == 2500);
static_assert(offsetof(GAME_TABLE_INFO, fullHandSize) == 2692);
static_assert(offsetof(GAME_TABLE_INFO, bottomSize) == 2696);
static_assert(offsetof(GAME_TABLE_INFO, history) == 2700);
static_assert(offsetof(GAME_TABLE_INFO, historyTotals) == 4300);
static_assert(offsetof(GAME_TABLE_INFO, exitRequests) == 4316);
static_assert(offsetof(GAME_TABLE_INFO, turnSeconds) == 4332);

// The game-start record, merged into the client's table image.
struct START_INFO {
    int32_t roundNumber;      // 0
    int32_t seriesEndLevel;   // 4
    int32_t silverRate;       // 8
    int32_t scoreBase;        // 12
    int32_t options;          // 16
    int32_t banker;           // 20
    int32_t currentChair;     // 24
    int32_t dealStartChair;   // 28
    int32_t dealBanker;       // 32
    int32_t trumpSuit;        // 36
    int32_t levelRank;        // 40
    int32_t auctionWait;      // 44
    int32_t turnWait;         // 48
    int32_t callWait;         // 52
    int32_t bottomWait;       // 56
    int32_t trustSwitch;      // 60
    int32_t trickShowSecs;    // 64
    int32_t topBid;           // 68
    int32_t lowestBid;        // 72
    int32_t auctionCount;     // 76
    AUCTION_ENTRY auction[4]; // 80
    int32_t winningBid;       // 192
    int32_t anyFlag4000;      // 196
    int32_t hand[48];         // 200
    int32_t fullHandSize;     // 392
    int32_t bottomSize;       // 396
    int32_t bottom[10];       // 400
};
static_assert(sizeof(START_INFO) == 440);
static_assert(offsetof(START_INFO, auction) == 80);
static_assert(offsetof(START_INFO, winningBid) == 192);
static_assert(offsetof(START_INFO, hand) == 200);
static_assert(offsetof(START_INFO, fullHandSize) == 392);
static_assert(offsetof(START_INFO, bottom) == 400);

// The one mapping of the game-start record's fields into the table image: the
// client merges each start into its image with it, and the server's image is
// the start record's fields plus the rest. The status, the auction, the trump
// call and everything the record does not carry stay; the call count and the
// winning bid start at 0.
void MapStartInfo(GAME_TABLE_INFO& image, const START_INFO& start);

// One round result, the same for every chair.
struct GAME_RESULT {
    int32_t endKind;          // 0
    int32_t resultFlags;      // 4
    int32_t chairCount;       // 8
    int32_t roundNumber;      // 12
    int32_t banker;           // 16
    int32_t teams[8];         // 20
    int32_t bankerMadeBid;    // 52
    int32_t scoreSteps[8];    // 56
    int32_t trickPoints[8];   // 88
    int32_t redFiveBonus[8];  // 120
    int32_t scoreBase;        // 152
    int32_t silverRate;       // 156
    int32_t scoreBefore[8];   // 160
    int32_t silverBefore[8];  // 192
    int32_t baseBonus[8];     // 224
    int32_t bonusRate[8];     // 256
    int32_t scoreChange[8];   // 288
    int32_t silverChange[8];  // 320
    int32_t fee[8];           // 352
    int32_t levelAfter[8];    // 384
    char titles[8][16];       // 416
    int32_t nextRate;         // 544
    int32_t unused548[3];     // 548
    int32_t levelAdvance;     // 560
    int32_t unused564[4];     // 564
    int32_t defenderPoints;   // 580
    int32_t defendersLast;    // 584
    int32_t bottomMultiplier; // 588
    int32_t bottomPoints;     // 592
    int32_t bottom[32];       // 596
    int32_t chairLevels[8];   // 724
    int32_t nextBanker;       // 756
    int32_t unused760[4];     // 760
    int32_t roundMultiplier;  // 776
    int32_t unused780[4];     // 780
};
static_assert(sizeof(GAME_RESULT) == 796);
static_assert(offsetof(GAME_RESULT, teams) == 20);
static_assert(offsetof(GAME_RESULT, bankerMadeBid) == 52);
static_assert(offsetof(GAME_RESULT, trickPoints) == 88);
static_assert(offsetof(GAME_RESULT, scoreBase) == 152);
static_assert(offsetof(GAME_RESULT, scoreBefore) == 160);
static_assert(offsetof(GAME_RESULT, scoreChange) == 288);
static_assert(offsetof(GAME_RESULT, levelAfter) == 384);
static_assert(offsetof(GAME_RESULT, titles) == 416);
static_assert(offsetof(GAME_RESULT, nextRate) == 544);
static_assert(offsetof(GAME_RESULT, levelAdvance) == 560);
static_assert(offsetof(GAME_RESULT, defenderPoints) == 580);
static_assert(offsetof(GAME_RESULT, bottomPoints) == 592);
static_assert(offsetof(GAME_RESULT, bottom) == 596);
static_assert(offsetof(GAME_RESULT, chairLevels) == 724);
static_assert(offsetof(GAME_RESULT, nextBanker) == 756);
static_assert(offsetof(GAME_RESULT, roundMultiplier) == 776);

// Server only: the table's entry in a room listing.
struct TABLE_STATUS {
    int32_t tableId;        // 0
    int32_t roomValue;      // 4
    int32_t chairCount;     // 8
    int32_t scoreBase;      // 12
    int32_t silverRate;     // 16
    int32_t chairStates[8]; // 20
    int32_t roundNumber;    // 52
    int32_t robotLimit;     // 56
    int32_t unused60[7];    // 60
};
static_assert(sizeof(TABLE_STATUS) == 88);
static_assert(offsetof(TABLE_STATUS, roundNumber) == 52);

// Server only: the table base's part of the snapshot (444 bytes).
struct TABLE_SNAPSHOT_BASE {
    int32_t roomValue;       // 0
    int32_t levelMultiplier; // 4
    int32_t chairCount;      // 8
    int32_t options;         // 12
    int32_t useLimit;        // 16
    int32_t reserved[8];     // 20
    int32_t chairFlags[8];   // 52
    int32_t allFlag2;        // 84
    int32_t allFlag4;        // 88
    int32_t allFlag4000;     // 92
    int32_t startParams[5];  // 96
    int32_t zero116;         // 116
    int32_t seriesValue;     // 120
    int32_t roundNumber;     // 124
    int32_t banker;          // 128
    int32_t teams[8];        // 132
    int32_t dice[4];         // 164
    int32_t status;          // 180
    int32_t currentChair;    // 184
    int32_t turnTime[8];     // 188
    int32_t reserved2[16];   // 220
    int32_t chairStates[8];  // 284
    int32_t scoreBase;       // 316
    int32_t silverRate;      // 320
    int32_t endKind;         // 324
    int32_t trickPoints[8];  // 328
    int32_t redFiveBonus[8]; // 360
    int32_t useCounts[8];    // 392
    int32_t turnMs;          // 424
    int32_t startValue;      // 428
    int32_t anyFlagB1;       // 432
    int32_t zero436[2];      // 436
};
static_assert(sizeof(TABLE_SNAPSHOT_BASE) == 444);
static_assert(offsetof(TABLE_SNAPSHOT_BASE, turnMs) == 424);

// Server only: the card rules' extension of the snapshot (444..5763).
struct TABLE_SNAPSHOT_CARD {
    TABLE_SNAPSHOT_BASE base;
    int32_t deckParams[7];     // 444: cards, decks, full hand, bottom, kinds, kind stride, rank length
    int32_t minTractor[16];    // 472
    int32_t turnWait;          // 536
    int32_t trustSwitch;       // 540
    int32_t trickShowSecs;     // 544
    int32_t topBid;            // 548
    int32_t lowestBid;         // 552
    int32_t allPassBid;        // 556
    int32_t dealStartChair;    // 560
    int32_t dealBanker;        // 564
    int32_t bottom[32];        // 568
    int32_t hands[8][64];      // 696
    int32_t auctionCount;      // 2744
    AUCTION_ENTRY auction[32]; // 2748
    int32_t winningBid;        // 3644
    int32_t dealPosition;      // 3648
    int32_t halfDeck;          // 3652
    int32_t flipCard;          // 3656
    int32_t pointsTaken;       // 3660
    int32_t pointCards[8][64]; // 3664
    int32_t pointCardCount[8]; // 5712
    int32_t trickPlayCount;    // 5744
    int32_t zero5748[4];       // 5748
};
static_assert(sizeof(TABLE_SNAPSHOT_CARD) == 5764);
static_assert(offsetof(TABLE_SNAPSHOT_CARD, bottom) == 568);
static_assert(offsetof(TABLE_SNAPSHOT_CARD, hands) == 696);
static_assert(offsetof(TABLE_SNAPSHOT_CARD, auctionCount) == 2744);
static_assert(offsetof(TABLE_SNAPSHOT_CARD, winningBid) == 3644);
static_assert(offsetof(TABLE_SNAPSHOT_CARD, pointCards) == 3664);
static_assert(offsetof(TABLE_SNAPSHOT_CARD, pointCardCount) == 5712);
static_assert(offsetof(TABLE_SNAPSHOT_CARD, trickPlayCount) == 5744);

// Server only: the level rules' extension of the snapshot (5764..8479).
struct TABLE_SNAPSHOT_LEVEL {
    TABLE_SNAPSHOT_CARD card;
    int32_t seriesEndLevel;    // 5764
    int32_t callWait;          // 5768
    int32_t bottomWait;        // 5772
    int32_t trumpSuit;         // 5776
    int32_t levelRank;         // 5780
    int32_t chairLevels[8];    // 5784
    int32_t decidedCount;      // 5816
    int32_t trumpCaller;       // 5820
    TRUMP_CALL calls[8];       // 5824
    int32_t callCardCount;     // 6080
    int32_t trickBest;         // 6084
    int32_t leadCount;         // 6088
    int32_t leadSuit;          // 6092
    int32_t zero6096[64];      // 6096
    int32_t trickChairs[8];    // 6352
    int32_t trickTypes[8];     // 6384
    int32_t trickPlays[8][64]; // 6416
    int32_t zero8464[4];       // 8464
};
static_assert(sizeof(TABLE_SNAPSHOT_LEVEL) == 8480);
static_assert(offsetof(TABLE_SNAPSHOT_LEVEL, seriesEndLevel) == 5764);
static_assert(offsetof(TABLE_SNAPSHOT_LEVEL, calls) == 5824);
static_assert(offsetof(TABLE_SNAPSHOT_LEVEL, callCardCount) == 6080);
static_assert(offsetof(TABLE_SNAPSHOT_LEVEL, trickChairs) == 6352);
static_assert(offsetof(TABLE_SNAPSHOT_LEVEL, trickPlays) == 6416);
static_assert(offsetof(TABLE_SNAPSHOT_LEVEL, zero8464) == 8464);

// The whole snapshot of this game's rules object: every level's part, as the deepest level fills it.
using TABLE_SNAPSHOT = TABLE_SNAPSHOT_LEVEL;
