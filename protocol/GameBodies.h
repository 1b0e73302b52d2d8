#pragma once
// Typed bodies of the game's requests, replies and pushes: one builder for each
// body the client or the table server sends, and one reader for each body the
// other side takes apart. Every byte not named is 0. Readers read 0 where a short body
// ends (the caller checks the length it needs first, with the k...Min sizes).
// With it come the codes and sizes of protocol/GameCodes.h.

#include "protocol/Body.h"
#include "protocol/GameCodes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace proto {

// The head of most bodies: {user, room, table, chair} at 0.
struct Head {
    int32_t user = 0;
    int32_t room = 0;
    int32_t table = 0;
    int32_t chair = 0;
};
constexpr size_t kHeadSize = 16;

// The sender's own table, chair and user, which the trump call, the bury, the
// play and the time-out claim carry again after their fields.
struct Sender {
    int32_t table = 0;
    int32_t chair = 0;
    int32_t user = 0;
};

// A zeroed body of size bytes whose head is h.
BodyWriter HeadWriter(size_t size, const Head& h);
Bytes HeadBody(size_t size, const Head& h);
Head ReadHead(const BodyReader& r);

// ---------------------------------------------------------------- requests

// Ready, snapshot and look-at-cards ask: the head alone, 32 bytes.
Bytes HeadOnlyBody(const Head& h);

// Bid (pass, bid), look-at-cards grant (looker's user, allow) and exit answer
// (requester's user, agree): two values at 16 and 20 of 40 bytes.
struct TwoValues {
    int32_t first = 0;
    int32_t second = 0;
};
Bytes TwoValueBody(const Head& h, int32_t first, int32_t second);
TwoValues ReadTwoValues(const BodyReader& r);

// The trump call, 48 bytes: card, suit, rank, count, second card at 16..32, the sender at 36.
struct TrumpCall {
    int32_t card = 0;
    int32_t suit = 0;
    int32_t rank = 0;
    int32_t count = 0;
    int32_t second = -1;
};
Bytes CallTrumpBody(const Head& h, const TrumpCall& call, const Sender& s);
TrumpCall ReadTrumpCall(const BodyReader& r);

// The bury, 160 bytes: up to 32 ids at 16 (0 after the last), the sender at 144.
constexpr int kBuryIds = 32;
Bytes BuryBody(const Head& h, const int* ids, int n, const Sender& s);
void ReadBuryIds(const BodyReader& r, int (&ids)[kBuryIds]);

// The play, 104 + 4n bytes: the sender at 20, the machine id (32 bytes, may be
// null) at 32, the combination type at 80, n at 100 and the n ids at 104.
constexpr size_t kPlayTypeAt = 80;
constexpr size_t kPlayCountAt = 100;
Bytes PlayBody(const Head& h, const Sender& s, const char* machineId32, int32_t type, const int* ids, int n);
int32_t ReadPlayCount(const BodyReader& r);
int32_t ReadPlayId(const BodyReader& r, int i);

// The time-out claim for the previous chair, 100 bytes: 1 at 16, the sender at
// 40, the machine id (may be null) at 52.
Bytes TimeoutClaimBody(const Head& h, const Sender& s, const char* machineId32);

// The exit request, 80 bytes: the reason as GBK of at most 63 bytes at 16.
constexpr size_t kExitReasonAt = 16;
constexpr size_t kExitReasonWidth = 64;
Bytes ExitAskBody(const Head& h, std::string_view reasonUtf8);

// The table relay, sent and pushed alike, 40 + n bytes (n <= 256): -1 at 16,
// the game id at 20, the sub-code at 24, reply wanted at 32, n (16 bits) at 36
// and the n data bytes at 38.
constexpr size_t kRelayLengthAt = offsetof(RELAY_INFO, length);
constexpr size_t kRelayDataAt = offsetof(RELAY_INFO, data);
Bytes RelayBody(const Head& h, int32_t gameId, int32_t subCode, bool replyWanted, const void* data, int n);
struct Relay {
    int32_t subCode = 0;
    uint16_t length = 0;
};
Relay ReadRelay(const BodyReader& r);
// The relay's data is whole in the body.
bool RelayComplete(const BodyReader& r);
// A relay whose data is one chair (the table server's player back / offline).
Bytes ChairRelayBody(const Head& h, int32_t subCode, int32_t chair);

// The table chat, sent and pushed: the head, the machine id at 16, GBK text at 48.
constexpr size_t kChatTextAt = 48;
constexpr size_t kChatTextWidth = 62;

// ---------------------------------------------------------------- replies and pushes

// The play's reply 10: next chair and trick over, 8 bytes.
struct PlayReply {
    int32_t nextChair = -1;
    int32_t trickOver = 0;
};
Bytes PlayReplyBody(const PlayReply& p);
PlayReply ReadPlayReply(const BodyReader& r);

// The play correction 221100: the count at 16 and the ids at 20, 20 + 4n bytes.
Bytes PlayCorrectionBody(const int* ids, int n);
int32_t ReadCorrectionCount(const BodyReader& r);
int32_t ReadCorrectionId(const BodyReader& r, int i);

// A bid, 16 bytes: user, chair, passed, bid.
struct BidPush {
    int32_t user = 0;
    int32_t chair = 0;
    int32_t passed = 0;
    int32_t bid = 0;
};
Bytes BidPushBody(const BidPush& b);
BidPush ReadBidPush(const BodyReader& r);

// The auction's end, 48 bytes: banker, bid, 10 bottom ids (-1 past the bottom).
constexpr int kBottomIds = 10;
struct BiddingDone {
    int32_t banker = 0;
    int32_t bid = 0;
    int32_t bottom[kBottomIds] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
Bytes BiddingDoneBody(const BiddingDone& d);
BiddingDone ReadBiddingDone(const BodyReader& r);

// The trump call made (24 bytes) and, with the bottom the banker takes, the
// bottom push (64 bytes): user, chair, card, suit, rank, count, then 10 ids.
struct TrumpCalled {
    int32_t user = 0;
    int32_t chair = 0;
    int32_t card = 0;
    int32_t suit = 0;
    int32_t rank = 0;
    int32_t count = 0;
};
Bytes TrumpCalledBody(const TrumpCalled& t);
TrumpCalled ReadTrumpCalled(const BodyReader& r);
// bottom: the 10 ids (-1 past the bottom), or null for the others' hidden copy (all -1).
Bytes BottomCardsBody(const TrumpCalled& t, const int* bottom10);
int32_t ReadBottomCard(const BodyReader& r, int i);

// The bottom buried, 44 bytes: the banker's user, 10 ids (null: hidden, all -1).
Bytes BuriedBody(int32_t user, const int* ids10);
int32_t ReadBuriedId(const BodyReader& r, int i);

// A trick over, 72 bytes: winner, the four chairs' captured points, the red-five move at 68.
struct TrickOver {
    int32_t winner = 0;
    int32_t captured[4] = {};
    int32_t redFiveMoved = 0;
};
Bytes TrickOverBody(const TrickOver& t);
TrickOver ReadTrickOver(const BodyReader& r);

// The look-at-cards ask pushed to the player (32 bytes, the looker-on's user at 0)
// and the answer pushed to the looker-on (24 bytes: player, looker-on at 16, allow at 20).
Bytes LookAskPushBody(int32_t lookerUser);
Bytes LookAnswerBody(int32_t playerUser, int32_t lookerUser, int32_t allow);
struct LookAnswer {
    int32_t player = 0;
    int32_t looker = 0;
    int32_t allow = 0;
};

LookAnswer ReadLookAnswer(const BodyReader& r);
// The looker-on's user of the ask.
int32_t ReadLookAsker(const BodyReader& r);

// The watched hand, 12 + 4 * 48 bytes: the chair at 4, n at 8, the ids at 12.
constexpr int kWatchedHandIds = 48;
constexpr size_t kWatchedHandIdsAt = 12;
Bytes WatchedHandBody(int32_t chair, const int* ids, int n);
struct CardsOfChair {
    int32_t chair = 0;
    int32_t count = 0;
};
CardsOfChair ReadWatchedHand(const BodyReader& r);
int32_t ReadWatchedHandId(const BodyReader& r, int i);

// The cards a chair shows (221175): the head of a PLAY_INFO, the chair at 4,
// n at 80 and the n ids at 84.
constexpr size_t kShownIdsAt = 84;
CardsOfChair ReadShownCards(const BodyReader& r);
int32_t ReadShownCardId(const BodyReader& r, int i);

// The ready flags of the four chairs, at 0.
void ReadReadyFlags(const BodyReader& r, int32_t (&flags)[4]);

// The exit answer pushed to the others: the answerer's head, then the
// requester's user and the answer at 16 and 20 (the request's two values).
struct ExitAnswer {
    int32_t answerer = 0;
    int32_t asker = 0;
    int32_t agree = 0;
};
ExitAnswer ReadExitAnswer(const BodyReader& r);

// The play for a chair after a delay: the chair at 16, the value at 24.
struct DelayedPlayFor {
    int32_t chair = 0;
    int32_t value = 0;
};
DelayedPlayFor ReadDelayedPlayFor(const BodyReader& r);

// The game stopped (211000): the chair at 4, forced at 8, the score and the
// silver lost at 20 and 24.
struct GameStopped {
    int32_t chair = 0;
    int32_t forced = 0;
    int32_t scoreLost = 0;
    int32_t silverLost = 0;
};
GameStopped ReadGameStopped(const BodyReader& r);

// A player left the table, 32 bytes: user, chair, the table at 28.
Bytes PlayerLeftBody(int32_t user, int32_t chair, int32_t table);

} // namespace proto
