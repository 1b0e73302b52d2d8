// The typed bodies: byte for byte what the client and the table server have
// sent all along, and readers that take them apart again without reading past
// a short body.
#include "protocol/GameBodies.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using proto::BodyReader;
using proto::Bytes;

Bytes FromHex(const std::string& hex) {
    Bytes b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

// The client's own requests as user 1000 in chair 0 of table 3, room 77; the
// table server's relay for chair 2 of table 1. The bytes are those the game's
// requests and the server's pushes have always carried.
TEST(GameBodies, RequestsAreByteForByteAsTheClientSendsThem) {
    const proto::Head me{1000, 77, 3, 0};
    const proto::Sender own{3, 0, 1000};
    const std::string machine(31, 'M'); // with its terminator, 32 bytes
    const int ten[10] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109};
    const int one[1] = {17};
    struct Row {
        const char* what;
        Bytes body;
        const char* hex;
    } rows[] = {
        // Two cards shown: the suit is the second card's.
        {"call two", proto::CallTrumpBody(me, {156, 4, 1, 2, 157}, own),
         "e80300004d00000003000000000000009c000000040000000100000002000000"
         "9d0000000300000000000000e8030000"},
        {"bury", proto::BuryBody(me, ten, 10, own),
         "e80300004d000000030000000000000064000000650000006600000067000000"
         "68000000690000006a0000006b0000006c0000006d0000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000300000000000000e803000000000000"},
        {"play one", proto::PlayBody(me, own, machine.c_str(), 1, one, 1),
         "e80300004d0000000300000000000000000000000300000000000000e8030000"
         "4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d00"
         "0000000000000000000000000000000001000000000000000000000000000000"
         "000000000100000011000000"},
        // A reason too long for its field keeps its terminator and whole characters.
        {"exit long", proto::ExitAskBody(me, std::string(40, 'x') + "中文中文中文中文中文中文"),
         "e80300004d000000030000000000000078787878787878787878787878787878"
         "787878787878787878787878787878787878787878787878d6d0cec4d6d0cec4"
         "d6d0cec4d6d0cec4d6d0cec4d6d00000"},
        {"server relay", proto::ChairRelayBody({901, 0, 1, 2}, RELAY_PLAYER_OFFLINE, 2),
         "85030000000000000100000002000000ffffffff0000000045bd2e0100000000"
         "000000000400020000000000"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.body, FromHex(r.hex)) << r.what;
}

TEST(GameBodies, ReadersGetWhatBuildersPutAndZeroPastAShortBody) {
    const proto::Head h{5, 6, 7, 3};
    const Bytes call = proto::CallTrumpBody(h, {40, 1, 2, 1, -1}, {7, 3, 5});
    const proto::TrumpCall got = proto::ReadTrumpCall(BodyReader(call));
    EXPECT_EQ(got.card, 40);
    EXPECT_EQ(got.suit, 1);
    EXPECT_EQ(got.second, -1);
    EXPECT_EQ(proto::ReadHead(BodyReader(call)).chair, 3);
    const Bytes cut(call.begin(), call.begin() + 22);
    const proto::TrumpCall part = proto::ReadTrumpCall(BodyReader(cut));
    EXPECT_EQ(part.card, 40);
    EXPECT_EQ(part.suit, 0) << "a field the body cuts reads 0";
    EXPECT_EQ(part.second, 0);

    // A relay whose length word names more than the body holds is not complete.
    const uint8_t data[3] = {9, 8, 7};
    Bytes relay = proto::RelayBody(h, 55, RELAY_PROBE, true, data, 3);
    ASSERT_EQ(relay.size(), kRelayInfoBase + 3);
    EXPECT_EQ(proto::ReadRelay(BodyReader(relay)).length, 3);
    EXPECT_TRUE(proto::RelayComplete(BodyReader(relay)));
    relay.resize(proto::kRelayDataAt + 3); // the data without the 16-bit 0 after it
    EXPECT_TRUE(proto::RelayComplete(BodyReader(relay)));
    relay.pop_back();
    EXPECT_FALSE(proto::RelayComplete(BodyReader(relay)));
    EXPECT_FALSE(proto::RelayComplete(BodyReader(Bytes(37, 0))));

    // The ids of a play, a bury and a correction, and nothing past them.
    const int ids[3] = {11, 12, 13};
    const Bytes play = proto::PlayBody(h, {}, nullptr, 0, ids, 3);
    EXPECT_EQ(play.size(), kPlayBodyBase + 12);
    EXPECT_EQ(proto::ReadPlayCount(BodyReader(play)), 3);
    EXPECT_EQ(proto::ReadPlayId(BodyReader(play), 2), 13);
    EXPECT_EQ(proto::ReadPlayId(BodyReader(play), 3), 0);
    EXPECT_EQ(proto::ReadPlayId(BodyReader(play), -1), 0);
    int buried[proto::kBuryIds];
    proto::ReadBuryIds(BodyReader(proto::BuryBody(h, ids, 3, {})), buried);
    EXPECT_EQ(buried[2], 13);
    EXPECT_EQ(buried[3], 0);
    proto::ReadBuryIds(BodyReader(Bytes(20, 0xFF)), buried);
    EXPECT_EQ(buried[0], -1);
    EXPECT_EQ(buried[1], 0);
    const Bytes correction = proto::PlayCorrectionBody(ids, 3);
    EXPECT_EQ(correction.size(), kPlayCorrectionHead + 12);
    EXPECT_EQ(proto::ReadCorrectionCount(BodyReader(correction)), 3);
    EXPECT_EQ(proto::ReadCorrectionId(BodyReader(correction), 0), 11);
}

TEST(GameBodies, PushesHaveTheSizesTheClientChecksAndHideWhatOthersMayNotSee) {
    const int bottom[10] = {1, 2, 3, 4, 5, 6, 7, 8, -1, -1};
    const proto::TrumpCalled called{1002, 2, 40, 1, 2, 1};
    EXPECT_EQ(proto::BidPushBody({1, 2, 0, 150}).size(), static_cast<size_t>(kBidMin));
    EXPECT_EQ(proto::TrumpCalledBody(called).size(), static_cast<size_t>(kTrumpCalledMin));
    EXPECT_EQ(proto::TrickOverBody({}).size(), static_cast<size_t>(kTrickScoreMin));
    EXPECT_EQ(proto::LookAnswerBody(1, 2, 1).size(), static_cast<size_t>(kLookAnswerMin));
    EXPECT_EQ(proto::WatchedHandBody(1, bottom, 8).size(), static_cast<size_t>(kWatchedHandMin) + 4 * 48);

    proto::BiddingDone done;
    done.banker = 3;
    done.bid = 160;
    std::copy(bottom, bottom + 10, done.bottom);
    const proto::BiddingDone back = proto::ReadBiddingDone(BodyReader(proto::BiddingDoneBody(done)));
    EXPECT_EQ(back.banker, 3);
    EXPECT_EQ(back.bottom[7], 8);
    EXPECT_EQ(back.bottom[8], -1);

    const Bytes banker = proto::BottomCardsBody(called, bottom);
    const Bytes others = proto::BottomCardsBody(called, nullptr);
    ASSERT_EQ(banker.size(), static_cast<size_t>(kBottomCardsMin));
    EXPECT_EQ(proto::ReadTrumpCalled(BodyReader(others)).chair, 2);
    EXPECT_EQ(proto::ReadBottomCard(BodyReader(banker), 0), 1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(proto::ReadBottomCard(BodyReader(others), i), -1);
    const Bytes buried = proto::BuriedBody(1002, nullptr);
    EXPECT_EQ(buried.size(), 44u);
    EXPECT_EQ(proto::ReadBuriedId(BodyReader(buried), 9), -1);

    proto::TrickOver t;
    t.winner = 1;
    t.captured[3] = 25;
    t.redFiveMoved = 1;
    const proto::TrickOver tb = proto::ReadTrickOver(BodyReader(proto::TrickOverBody(t)));
    EXPECT_EQ(tb.winner, 1);
    EXPECT_EQ(tb.captured[3], 25);
    EXPECT_EQ(tb.redFiveMoved, 1);
}

} // namespace

// The push readers the client's dispatch uses: each field from its offset (the
// body's int at offset o holds 1000 + o), ids by index, and 0 past a short body.
TEST(GameBodies, PushReadersTakeEachFieldFromItsOffset) {
    proto::BodyWriter w(12 + 4 * 48 + 84);
    for (size_t o = 0; o + 4 <= w.Size(); o += 4)
        w.PutI32(o, 1000 + static_cast<int32_t>(o));
    const Bytes body = w.Take();
    const BodyReader r(body);

    const proto::LookAnswer look = proto::ReadLookAnswer(r);
    EXPECT_EQ(look.player, 1000);
    EXPECT_EQ(look.looker, 1016);
    EXPECT_EQ(look.allow, 1020);
    EXPECT_EQ(proto::ReadLookAsker(r), 1000);
    const proto::ExitAnswer exit = proto::ReadExitAnswer(r);
    EXPECT_EQ(exit.answerer, 1000);
    EXPECT_EQ(exit.asker, 1016);
    EXPECT_EQ(exit.agree, 1020);
    const proto::DelayedPlayFor delayed = proto::ReadDelayedPlayFor(r);
    EXPECT_EQ(delayed.chair, 1016);
    EXPECT_EQ(delayed.value, 1024);
    const proto::GameStopped stop = proto::ReadGameStopped(r);
    EXPECT_EQ(stop.chair, 1004);
    EXPECT_EQ(stop.forced, 1008);
    EXPECT_EQ(stop.scoreLost, 1020);
    EXPECT_EQ(stop.silverLost, 1024);
    int32_t flags[4];
    proto::ReadReadyFlags(r, flags);
    EXPECT_EQ(flags[0], 1000);
    EXPECT_EQ(flags[3], 1012);

    const proto::CardsOfChair shown = proto::ReadShownCards(r);
    EXPECT_EQ(shown.chair, 1004);
    EXPECT_EQ(shown.count, 1080);
    EXPECT_EQ(proto::ReadShownCardId(r, 0), 1084);
    EXPECT_EQ(proto::ReadShownCardId(r, 2), 1092);
    EXPECT_EQ(proto::ReadShownCardId(r, -1), 0);
    const proto::CardsOfChair hand = proto::ReadWatchedHand(r);
    EXPECT_EQ(hand.chair, 1004);
    EXPECT_EQ(hand.count, 1008);
    EXPECT_EQ(proto::ReadWatchedHandId(r, 0), 1012);
    EXPECT_EQ(proto::ReadWatchedHandId(r, 47), 1012 + 4 * 47);
    EXPECT_EQ(proto::ReadWatchedHandId(r, -1), 0);

    // The watched hand's builder puts its ids where the reader takes them.
    const int ids[2] = {7, 8};
    const Bytes watched = proto::WatchedHandBody(3, ids, 2);
    EXPECT_EQ(proto::ReadWatchedHand(BodyReader(watched)).count, 2);
    EXPECT_EQ(proto::ReadWatchedHandId(BodyReader(watched), 1), 8);
    EXPECT_EQ(proto::ReadWatchedHandId(BodyReader(watched), 2), 0) << "the unused places are 0";

    // A body cut inside a field: that field and every one after it read 0.
    const BodyReader cut(body.data(), 22);
    EXPECT_EQ(proto::ReadExitAnswer(cut).asker, 1016);
    EXPECT_EQ(proto::ReadExitAnswer(cut).agree, 0);
    EXPECT_EQ(proto::ReadGameStopped(cut).scoreLost, 0);
    EXPECT_EQ(proto::ReadShownCards(cut).count, 0);
    EXPECT_EQ(proto::ReadShownCardId(BodyReader(body.data(), 87), 0), 0);
    EXPECT_EQ(proto::ReadShownCardId(BodyReader(body.data(), 88), 0), 1084);
}
