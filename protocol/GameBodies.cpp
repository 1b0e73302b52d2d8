/*
 * Lays out the game's message bodies field by field and reads them back from the same offsets.
 * Most request builders start from HeadWriter, which returns a writer with the common head filled
 * in, then add their own fields and take the bytes out; many pushes have no such head and start
 * from a plain writer or IntsBody. Builders bound the id counts they are given, whereas readers
 * return counts as received. A builder and its reader share an offset by agreement, so both must
 * change together.
 */
#include "protocol/GameBodies.h"

#include <algorithm>

namespace proto {

namespace {

constexpr size_t kMachineIdSize = 32;

size_t At(size_t base, int i) {
    // A negative i would wrap in the cast, so callers loop from 0 or go through IdAt.
    return base + 4 * static_cast<size_t>(i);
}

// The i-th of the ids from base (0 for a negative i: a count from a peer may be anything).
int32_t IdAt(const BodyReader& r, size_t base, int i) {
    // Only the body's end limits i from above, where 0 is read; staying below the count is the
    // caller's part.
    return i < 0 ? 0 : r.I32(At(base, i));
}

// A user at 0 and the two values at 16 and 20: the answers to the look and exit asks.
template <typename T> T UserAndTwoValues(const BodyReader& r) {
    const TwoValues v = ReadTwoValues(r);
    // T is filled by position, so its members must stay in the order user, first value, second
    // value.
    return T{ReadHead(r).user, v.first, v.second};
}

// The order is table, chair, user, unlike the head, where the user comes first.
void PutSender(BodyWriter& w, size_t at, const Sender& s) {
    w.PutI32(at, s.table);
    w.PutI32(at + 4, s.chair);
    w.PutI32(at + 8, s.user);
}

void PutMachineId(BodyWriter& w, size_t at, const char* machineId32) {
    // Without an id the field keeps the writer's zeros.
    if (!machineId32) return;
    char id[kMachineIdSize];
    // Reads all 32 bytes, so the caller's buffer must be that long even for a short id. The last
    // byte is then forced to 0 in the local copy, which leaves at most 31 characters.
    std::memcpy(id, machineId32, kMachineIdSize);
    id[kMachineIdSize - 1] = 0;
    w.PutBytes(at, id, kMachineIdSize);
}

// Ten ids at base, -1 for every place past n or all of them without ids.
void PutTenIds(BodyWriter& w, size_t base, const int* ids10) {
    for (int i = 0; i < kBottomIds; ++i)
        w.PutI32(At(base, i), ids10 ? ids10[i] : -1);
}

} // namespace

// The results of the writes are not looked at, so size must be at least 16 or part of the head is
// dropped.
BodyWriter HeadWriter(size_t size, const Head& h) {
    BodyWriter w(size);
    w.PutI32(0, h.user);
    w.PutI32(4, h.room);
    w.PutI32(8, h.table);
    w.PutI32(12, h.chair);
    return w;
}

Bytes HeadBody(size_t size, const Head& h) {
    return HeadWriter(size, h).Take();
}

Head ReadHead(const BodyReader& r) {
    return Head{r.I32(0), r.I32(4), r.I32(8), r.I32(12)};
}

Bytes HeadOnlyBody(const Head& h) {
    return HeadBody(kHeadOnlyBody, h);
}

Bytes TwoValueBody(const Head& h, int32_t first, int32_t second) {
    BodyWriter w = HeadWriter(kTwoValueBody, h);
    w.PutI32(16, first);
    w.PutI32(20, second);
    return w.Take();
}

TwoValues ReadTwoValues(const BodyReader& r) {
    return TwoValues{r.I32(16), r.I32(20)};
}

Bytes CallTrumpBody(const Head& h, const TrumpCall& call, const Sender& s) {
    BodyWriter w = HeadWriter(kCallTrumpBody, h);
    w.PutI32(16, call.card);
    w.PutI32(20, call.suit);
    w.PutI32(24, call.rank);
    w.PutI32(28, call.count);
    w.PutI32(32, call.second);
    PutSender(w, 36, s);
    return w.Take();
}

TrumpCall ReadTrumpCall(const BodyReader& r) {
    // A short body gives 0 for the second card, not the -1 a default TrumpCall has, so the length
    // must be checked beforehand.
    return TrumpCall{r.I32(16), r.I32(20), r.I32(24), r.I32(28), r.I32(32)};
}

Bytes BuryBody(const Head& h, const int* ids, int n, const Sender& s) {
    BodyWriter w = HeadWriter(kBuryBody, h);
    // The limit keeps ids out of the sender's place: 32 ids from 16 end at 144. With n = 40 the
    // last 8 are left out.
    const int count = ids ? std::clamp(n, 0, kBuryIds) : 0;
    for (int i = 0; i < count; ++i)
        w.PutI32(At(16, i), ids[i]);
    PutSender(w, 144, s);
    return w.Take();
}

void ReadBuryIds(const BodyReader& r, int (&ids)[kBuryIds]) {
    // The body carries no count, so all 32 places are read and those after the last id come out as
    // 0.
    for (int i = 0; i < kBuryIds; ++i)
        ids[i] = r.I32(At(16, i));
}

Bytes PlayBody(const Head& h, const Sender& s, const char* machineId32, int32_t type, const int* ids, int n) {
    // A null list or a negative n makes a play of no cards. The count fixes the body's size: 3 ids
    // give 104 + 12 = 116 bytes, with the ids at 104, 108 and 112.
    const int count = ids ? std::max(n, 0) : 0;
    BodyWriter w = HeadWriter(kPlayBodyBase + 4 * static_cast<size_t>(count), h);
    PutSender(w, 20, s);
    PutMachineId(w, 32, machineId32);
    w.PutI32(kPlayTypeAt, type);
    w.PutI32(kPlayCountAt, count);
    for (int i = 0; i < count; ++i)
        w.PutI32(At(kPlayBodyBase, i), ids[i]);
    return w.Take();
}

int32_t ReadPlayCount(const BodyReader& r) {
    // The number is the peer's own and may be negative or larger than the body, so check it
    // against the body's size before looping on it.
    return r.I32(kPlayCountAt);
}

int32_t ReadPlayId(const BodyReader& r, int i) {
    return IdAt(r, kPlayBodyBase, i);
}

Bytes TimeoutClaimBody(const Head& h, const Sender& s, const char* machineId32) {
    BodyWriter w = HeadWriter(kTimeoutClaimBody, h);
    w.PutI32(16, 1);
    PutSender(w, 40, s);
    PutMachineId(w, 52, machineId32);
    return w.Take();
}

Bytes ExitAskBody(const Head& h, std::string_view reasonUtf8) {
    BodyWriter w = HeadWriter(kExitAskBody, h);
    // The text is cut to 63 bytes of GBK plus a NUL, so the field ends at 80.
    w.PutText(kExitReasonAt, kExitReasonWidth, reasonUtf8);
    return w.Take();
}

Bytes RelayBody(const Head& h, int32_t gameId, int32_t subCode, bool replyWanted, const void* data, int n) {
    // Clamped before it is used for the size, the length field and the copy, so the three agree
    // and the length fits 16 bits.
    const int count = data ? std::clamp(n, 0, kRelayMaxData) : 0;
    BodyWriter w = HeadWriter(kRelayInfoBase + static_cast<size_t>(count), h);
    w.PutI32(16, -1);
    w.PutI32(20, gameId);
    w.PutI32(24, subCode);
    w.PutI32(32, replyWanted ? 1 : 0);
    w.PutU16(kRelayLengthAt, static_cast<uint16_t>(count));
    w.PutBytes(kRelayDataAt, data, static_cast<size_t>(count));
    return w.Take();
}

Relay ReadRelay(const BodyReader& r) {
    // The length is not compared with the body here; RelayComplete does that.
    return Relay{r.I32(24), r.U16(kRelayLengthAt)};
}

bool RelayComplete(const BodyReader& r) {
    if (!r.Has(kRelayLengthAt, 2)) return false;
    const uint16_t n = r.U16(kRelayLengthAt);
    // Both tests are needed, as 16 bits can claim up to 65535 bytes. A length of 300 is refused
    // even if the bytes are there, and a length of 4 needs a body of at least 42 bytes.
    return n <= kRelayMaxData && r.Has(kRelayDataAt, n);
}

Bytes ChairRelayBody(const Head& h, int32_t subCode, int32_t chair) {
    // A small writer puts the chair in little-endian order whatever the host's; RelayBody copies
    // the bytes before it goes out of scope.
    BodyWriter data(4);
    data.PutI32(0, chair);
    // The table server's own relays name no game.
    return RelayBody(h, 0, subCode, false, data.Data().data(), 4);
}

Bytes PlayReplyBody(const PlayReply& p) {
    BodyWriter w(8);
    w.PutI32(0, p.nextChair);
    w.PutI32(4, p.trickOver);
    return w.Take();
}

PlayReply ReadPlayReply(const BodyReader& r) {
    // A body cut short reads as chair 0, which is a real chair and not the default -1, so the
    // length must be checked first.
    return PlayReply{r.I32(0), r.I32(4)};
}

Bytes PlayCorrectionBody(const int* ids, int n) {
    const int count = ids ? std::max(n, 0) : 0;
    BodyWriter w(kPlayCorrectionHead + 4 * static_cast<size_t>(count));
    // No head is written: the first 16 bytes stay 0. Two ids give 28 bytes.
    w.PutI32(16, count);
    for (int i = 0; i < count; ++i)
        w.PutI32(At(kPlayCorrectionHead, i), ids[i]);
    return w.Take();
}

int32_t ReadCorrectionCount(const BodyReader& r) {
    return r.I32(16);
}

int32_t ReadCorrectionId(const BodyReader& r, int i) {
    return IdAt(r, kPlayCorrectionHead, i);
}

Bytes BidPushBody(const BidPush& b) {
    // The order of the list is the layout, 4 bytes each, and must match the offsets in
    // ReadBidPush.
    return IntsBody({b.user, b.chair, b.passed, b.bid});
}

BidPush ReadBidPush(const BodyReader& r) {
    return BidPush{r.I32(0), r.I32(4), r.I32(8), r.I32(12)};
}

Bytes BiddingDoneBody(const BiddingDone& d) {
    BodyWriter w(static_cast<size_t>(kBiddingDoneMin));
    w.PutI32(0, d.banker);
    w.PutI32(4, d.bid);
    PutTenIds(w, 8, d.bottom);
    return w.Take();
}

BiddingDone ReadBiddingDone(const BodyReader& r) {
    BiddingDone d;
    d.banker = r.I32(0);
    d.bid = r.I32(4);
    // All ten defaults of -1 are overwritten, so places missing from a short body become 0.
    for (int i = 0; i < kBottomIds; ++i)
        d.bottom[i] = r.I32(At(8, i));
    return d;
}

namespace {

// The called trump and the bottom push begin with the same 24 bytes, so ReadTrumpCalled can read
// either.
BodyWriter TrumpCalledWriter(size_t size, const TrumpCalled& t) {
    BodyWriter w(size);
    w.PutI32(0, t.user);
    w.PutI32(4, t.chair);
    w.PutI32(8, t.card);
    w.PutI32(12, t.suit);
    w.PutI32(16, t.rank);
    w.PutI32(20, t.count);
    return w;
}

} // namespace

Bytes TrumpCalledBody(const TrumpCalled& t) {
    return TrumpCalledWriter(static_cast<size_t>(kTrumpCalledMin), t).Take();
}

TrumpCalled ReadTrumpCalled(const BodyReader& r) {
    return TrumpCalled{r.I32(0), r.I32(4), r.I32(8), r.I32(12), r.I32(16), r.I32(20)};
}

Bytes BottomCardsBody(const TrumpCalled& t, const int* bottom10) {
    BodyWriter w = TrumpCalledWriter(static_cast<size_t>(kBottomCardsMin), t);
    // The hidden copy has the same length as the open one and differs only in its ids, all -1.
    PutTenIds(w, 24, bottom10);
    return w.Take();
}

int32_t ReadBottomCard(const BodyReader& r, int i) {
    return IdAt(r, 24, i);
}

Bytes BuriedBody(int32_t user, const int* ids10) {
    BodyWriter w(4 + 4 * kBottomIds);
    w.PutI32(0, user);
    PutTenIds(w, 4, ids10);
    return w.Take();
}

int32_t ReadBuriedId(const BodyReader& r, int i) {
    return IdAt(r, 4, i);
}

Bytes TrickOverBody(const TrickOver& t) {
    BodyWriter w(static_cast<size_t>(kTrickScoreMin));
    w.PutI32(0, t.winner);
    for (int c = 0; c < 4; ++c)
        w.PutI32(At(4, c), t.captured[c]);
    w.PutI32(68, t.redFiveMoved);
    return w.Take();
}

TrickOver ReadTrickOver(const BodyReader& r) {
    TrickOver t;
    t.winner = r.I32(0);
    for (int c = 0; c < 4; ++c)
        t.captured[c] = r.I32(At(4, c));
    t.redFiveMoved = r.I32(68);
    return t;
}

Bytes LookAskPushBody(int32_t lookerUser) {
    // Padded to the size of a head-only body, with the looker-on where a head has its user.
    return IntsBody({lookerUser}, kHeadOnlyBody);
}

Bytes LookAnswerBody(int32_t playerUser, int32_t lookerUser, int32_t allow) {
    BodyWriter w(static_cast<size_t>(kLookAnswerMin));
    w.PutI32(0, playerUser);
    w.PutI32(16, lookerUser);
    w.PutI32(20, allow);
    return w.Take();
}

Bytes WatchedHandBody(int32_t chair, const int* ids, int n) {
    const int count = ids ? std::clamp(n, 0, kWatchedHandIds) : 0;
    // The size does not depend on n: there is room for 48 ids, and the places after count stay 0.
    BodyWriter w(static_cast<size_t>(kWatchedHandMin) + 4 * kWatchedHandIds);
    w.PutI32(4, chair);
    w.PutI32(8, count);
    for (int i = 0; i < count; ++i)
        w.PutI32(At(kWatchedHandIdsAt, i), ids[i]);
    return w.Take();
}

LookAnswer ReadLookAnswer(const BodyReader& r) {
    return UserAndTwoValues<LookAnswer>(r);
}

int32_t ReadLookAsker(const BodyReader& r) {
    return r.I32(0);
}

CardsOfChair ReadWatchedHand(const BodyReader& r) {
    return CardsOfChair{r.I32(4), r.I32(8)};
}

int32_t ReadWatchedHandId(const BodyReader& r, int i) {
    return IdAt(r, kWatchedHandIdsAt, i);
}

CardsOfChair ReadShownCards(const BodyReader& r) {
    // The count is at 80 and the ids at 84, where a play body has its type at 80, its count at 100
    // and its ids at 104; the two readers cannot stand in for each other.
    return CardsOfChair{r.I32(4), r.I32(80)};
}

int32_t ReadShownCardId(const BodyReader& r, int i) {
    return IdAt(r, kShownIdsAt, i);
}

void ReadReadyFlags(const BodyReader& r, int32_t (&flags)[4]) {
    // Flags past the end of a short body read as 0.
    for (int c = 0; c < 4; ++c)
        flags[c] = r.I32(At(0, c));
}

ExitAnswer ReadExitAnswer(const BodyReader& r) {
    return UserAndTwoValues<ExitAnswer>(r);
}

DelayedPlayFor ReadDelayedPlayFor(const BodyReader& r) {
    return DelayedPlayFor{r.I32(16), r.I32(24)};
}

GameStopped ReadGameStopped(const BodyReader& r) {
    // This body has no common head: the chair is at 4, where a head has the room.
    return GameStopped{r.I32(4), r.I32(8), r.I32(20), r.I32(24)};
}

Bytes PlayerLeftBody(int32_t user, int32_t chair, int32_t table) {
    BodyWriter w(32);
    w.PutI32(0, user);
    w.PutI32(4, chair);
    w.PutI32(28, table);
    return w.Take();
}

} // namespace proto

// Builders use the size constants while other code may use the records, so a record that changes
// size stops the build here. Only totals are compared, not the offsets of fields.
static_assert(kEnterGameBody == sizeof(ENTER_GAME_USER));
static_assert(kEnterGameSeatBody == sizeof(ENTER_GAME_USER) + sizeof(NET_USER));
static_assert(kLeaveGameBody == sizeof(LEAVE_BODY));
static_assert(kPlayInfoMin == sizeof(PLAY_INFO));
