#pragma once
// Request, reply and push codes of the game connection and the bodies the table
// server and the robot client build and read. Bodies are little-endian int32
// fields; every byte not named is 0.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wire {

// Requests.
constexpr int32_t kVersion = 201001;
constexpr int32_t kEnter = 200110;
constexpr int32_t kReady = 201160;
constexpr int32_t kBid = 221070;
constexpr int32_t kCallTrump = 225000;
constexpr int32_t kBury = 225005;
constexpr int32_t kPlay = 221080;
constexpr int32_t kSnapshot = 201140;
constexpr int32_t kChat = 201210;
constexpr int32_t kChat2 = 201211;
constexpr int32_t kRelay = 402010;
constexpr int32_t kInProgress = 201130;
constexpr int32_t kQuit = 201120;
constexpr int32_t kLeave = 201125;
constexpr int32_t kTimeoutClaim = 19840336;
constexpr int32_t kExitAsk = 400006;
constexpr int32_t kExitAnswer = 400007;
constexpr int32_t kLookAsk = 221050;
constexpr int32_t kLookGrant = 221052;
constexpr int32_t kNetStats = 201020;

// Replies.
constexpr int32_t kOk = 10;
constexpr int32_t kEntered = 200500;
constexpr int32_t kEnteredWithPlayers = 200510; // the table's players (and the image during a round) follow
constexpr int32_t kPlaying = 210030;
constexpr int32_t kPlayCorrection = 221100;
constexpr int32_t kServerText = 60031;
constexpr int32_t kRefused = 10100;    // the request was checked and refused
constexpr int32_t kExists = 1001;      // the chair is taken
constexpr int32_t kNoObject = 1000;    // no such table or chair
constexpr int32_t kNotEntered = 60039; // a request before the enter

// Pushes.
constexpr int32_t kPlayerSeated = 211011;
constexpr int32_t kPlayerLeft = 211010;
constexpr int32_t kGameStart = 211040;
constexpr int32_t kGameResult = 211080;
constexpr int32_t kTrickOver = 211090;
constexpr int32_t kBidPush = 221165;
constexpr int32_t kBiddingDone = 221168;
constexpr int32_t kPlayPush = 221170;
constexpr int32_t kTrumpPush = 225100;
constexpr int32_t kBottomPush = 225105;
constexpr int32_t kBuriedPush = 225110;
constexpr int32_t kRelayPush = 402011;
constexpr int32_t kLookAnswer = 221160;
constexpr int32_t kWatchedHand = 221200;

// Relay sub-codes.
constexpr int32_t kRelayPlayerBack = 19840324;
constexpr int32_t kRelayPlayerOffline = 19840325;

// Body sizes.
constexpr size_t kHeadBody = 32;
constexpr size_t kTwoValueBody = 40;
constexpr size_t kCallBody = 48;
constexpr size_t kBuryBody = 160;
constexpr size_t kPlayBodyBase = 104;
constexpr size_t kClaimBody = 100;
constexpr size_t kPlayInfoSize = 340;
constexpr size_t kChatBody = 128;
constexpr size_t kRelayBase = 40;
constexpr size_t kEnterBody = 108;
constexpr size_t kEnterBodyWithSeat = 244;
constexpr size_t kPlayersHead = 60; // of 200510: the count at 8, the records from 60

using Bytes = std::vector<uint8_t>;

inline int32_t Get(const Bytes& b, size_t offset) {
    int32_t v = 0;
    if (offset + 4 <= b.size()) std::memcpy(&v, b.data() + offset, 4);
    return v;
}
inline void Put(Bytes& b, size_t offset, int32_t v) {
    if (b.size() < offset + 4) b.resize(offset + 4, 0);
    std::memcpy(b.data() + offset, &v, 4);
}
// A zeroed body whose head is {user, room, table, chair}.
inline Bytes Head(size_t size, int32_t user, int32_t room, int32_t table, int32_t chair) {
    Bytes b(size, 0);
    Put(b, 0, user);
    Put(b, 4, room);
    Put(b, 8, table);
    Put(b, 12, chair);
    return b;
}
template <typename T> Bytes Of(const T& record) {
    Bytes b(sizeof(T));
    std::memcpy(b.data(), &record, sizeof(T));
    return b;
}

} // namespace wire
