// The records of players, lookers-on and the room: the lobby's enter data and
// the server's bodies, with their bounds.
#include "TestWorld.h"

#include "support/TextCodec.h"
#include "tests/common/Bodies.h"

namespace {

using testbody::PutI32;

// Feeds hand-built byte blocks to the app's record parsers and reads the outcome back through its
// getters. The enter data goes in through Apply, and the server's bodies go straight to the app's
// handlers. The records stay in the one app object for the whole test, so later steps build on the
// seats, silver and identity that earlier ones left. A refused block is proved by an old value
// that is still there.
class RecordsTest : public testing::Test {
  protected:
    // The identity stands in for the command line: user 1001, table 3, chair 2, not a looker-on.
    // Enter data that lacks this user in this role is refused, so the tests that need seats list a
    // matching record first.
    void SetUp() override { app.SetIdentity(1001, 3, 2, 0); }
    bool Apply(const EnterFixture& f) {
        const auto b = BuildEnterInfo(f);
        return app.SetEnterInfo(b.data(), b.size());
    }
    static std::vector<uint8_t> Body(size_t size) { return std::vector<uint8_t>(size, 0); }
    // The buffer is moved into the writer and taken back, so b is usable again on return. The
    // zeroed record supplies the NUL after the name, which must therefore be shorter than the
    // userName field; its length is not checked here.
    static void PutNet(std::vector<uint8_t>& b, size_t off, int32_t id, int32_t chair, const char* name) {
        NET_USER n{};
        n.userId = id;
        n.chair = chair;
        n.expSeconds = 150;
        memcpy(n.userName, name, strlen(name));
        proto::BodyWriter w(std::move(b));
        w.PutRecord(off, n);
        b = w.Take();
    }
    TestWorld world;
    TestApp app;
};

TEST_F(RecordsTest, EnterDataIsAcceptedOnlyWithTheOwnRecordAsTheCommandLineSaysIt) {
    EnterFixture f;
    f.players = {MakeUser(1002, 0, "other")};
    f.lookOns = {MakeUser(1001, 2, "me", 1)}; // a looker-on, but the line says player
    EXPECT_FALSE(Apply(f));
    f.lookOns.clear();
    f.players.push_back(MakeUser(1001, 2, "me"));
    EXPECT_TRUE(Apply(f));
    EXPECT_EQ(app.GetChairUserFullName(2), "me");
    EXPECT_EQ(app.GetUserChair(1002), 0);
    EXPECT_EQ(app.GetUserChair(42), -1);
    EXPECT_EQ(app.GetChairUserName(9), ""); // out of range, no read
}

TEST_F(RecordsTest, HiddenUsersLevelNamesAndTheRoomList) {
    EnterFixture f;
    // The room option bit and userKind 12 are set together. The record at chair 1 then takes no
    // seat and is not counted, nor is the one at chair 9, which leaves one player out of three
    // records.
    f.room.roomOption = 1 << 6;
    USER_INFO hidden = MakeUser(1003, 1, "hidden");
    hidden.userKind = 12;
    f.players = {MakeUser(1001, 2, "me"), hidden, MakeUser(1004, 9, "bad chair")};
    f.levelNames = "新手|高手||大师";
    f.rooms = {ROOM_ITEM{5, 0, 0, 0, 0, {}}, ROOM_ITEM{6, 1000, 5000, 0, 0, {}}};
    f.roomListMode = 1;
    // The block carries GBK while the getters return UTF-8, so the names are converted before the
    // block is built. The empty part between the two bars keeps its own index, which is why level
    // 2 is "" and not the last name.
    f.levelNames = Utf8ToGbk(f.levelNames);
    ASSERT_TRUE(Apply(f));
    EXPECT_EQ(app.GetChairUserID(1), 0);
    EXPECT_EQ(app.GetEnterTable().playerCount, 1);
    EXPECT_EQ(app.GetLevelName(0), "新手");
    EXPECT_EQ(app.GetLevelName(1), "高手");
    EXPECT_EQ(app.GetLevelName(2), "");
    ASSERT_EQ(app.GetRoomList().size(), 2u);
    EXPECT_EQ(app.GetRoomListMode(), 1);

    EnterFixture g = f;
    g.rooms = {ROOM_ITEM{7, 0, 0, 0, 0, {}}};
    g.roomListHeadCount = 3; // the head disagrees: the list stays
    ASSERT_TRUE(Apply(g));
    ASSERT_EQ(app.GetRoomList().size(), 2u);
    // The block as a whole was accepted, but the room list is still the one from f: two entries
    // starting with 5, not the single entry 7.
    EXPECT_EQ(app.GetRoomList()[0].roomId, 5);
}

TEST_F(RecordsTest, ForgedOrTruncatedEnterDataIsRefusedAndChangesNothing) {
    EnterFixture f;
    f.players = {MakeUser(1001, 2, "me")};
    ASSERT_TRUE(Apply(f));
    auto good = BuildEnterInfo(f);
    // Nothing at all, one byte less than the 620 that precede the records, and one byte less than
    // the full block.
    for (size_t cut : {size_t{0}, size_t{619}, good.size() - 1})
        EXPECT_FALSE(app.SetEnterInfo(good.data(), cut)) << cut;
    EnterFixture forged = f;
    forged.forcePlayerCount = 64; // more records than the data holds
    // A marker: had the refused block been applied even in part, seat 2 would show 1 instead of
    // 1000.
    forged.players[0].silver = 1;
    auto b = BuildEnterInfo(forged);
    EXPECT_FALSE(app.SetEnterInfo(b.data(), b.size()));
    forged.forcePlayerCount = -1;
    // A negative count together with the largest positive one. Multiplied by a record size, the
    // latter no longer fits 32 bits, so the bound must hold without relying on such a product.
    forged.forceLookOnCount = 0x7fffffff;
    b = BuildEnterInfo(forged);
    EXPECT_FALSE(app.SetEnterInfo(b.data(), b.size()));
    EXPECT_EQ(app.GetSeat(2)->silver, 1000); // the first, good data stays
    // A level block without its NUL is read within its 360 bytes.
    f.levelNames = std::string(359, 'x');
    b = BuildEnterInfo(f);
    // With one player the level block starts at 620 + 320, and 359 is its last byte, where the NUL
    // was. All 360 bytes are now text without a separator, so they come back as a single name of
    // 360 characters.
    memset(b.data() + 620 + 320 + 359, 'y', 1);
    EXPECT_TRUE(app.SetEnterInfo(b.data(), b.size()));
    EXPECT_EQ(app.GetLevelName(0).size(), 360u);
    // More than 64 lookers-on: the rest are dropped.
    EnterFixture many;
    many.players = {MakeUser(1001, 2, "me")};
    // The ids run from 2000 to 2069. The first 64 end at 2063, so 2064 is the first one dropped.
    for (int i = 0; i < 70; ++i)
        many.lookOns.push_back(MakeUser(2000 + i, 0, "l", 1));
    EXPECT_TRUE(Apply(many));
    EXPECT_TRUE(app.IsLookOnUser(2063));
    EXPECT_FALSE(app.IsLookOnUser(2064));
}

TEST_F(RecordsTest, ServerBodiesAreBoundedByTheirLengthAndTheSeats) {
    EnterFixture f;
    f.players = {MakeUser(1001, 2, "me")};
    ASSERT_TRUE(Apply(f));
    // 211028 naming 20 users but holding 3: three seats, the own chair found.
    auto b = Body(64 + 3 * 136);
    PutI32(b, 4, 9);
    PutI32(b, 8, 20);
    // The own user is second in the list and its record says chair 1, so the own chair moves from
    // 2 to 1.
    const int32_t ids[] = {1005, 1001, 1006};
    for (int i = 0; i < 3; ++i) {
        PutI32(b, 12 + 4 * i, ids[i]);
        PutNet(b, 64 + 136 * i, ids[i], i, "n");
    }
    app.OnTableAssigned(b.data(), static_cast<int32_t>(b.size()));
    EXPECT_EQ(app.GetChairNO(), 1);
    EXPECT_EQ(app.GetTableNO(), 9);
    EXPECT_EQ(app.GetEnterTable().playerCount, 3);
    // PutNet writes 150 seconds, and 150 / 60 cut to whole minutes is 2.
    EXPECT_EQ(app.GetSeat(1)->experience, 2);
    app.OnTableAssigned(b.data(), 8); // too short: nothing
    EXPECT_EQ(app.GetChairNO(), 1);

    // 211700 with a chair out of range is dropped.
    auto c = Body(68);
    PutI32(c, 12, 8);
    app.OnTableChanged(c.data(), 68);
    EXPECT_EQ(app.GetChairNO(), 1);

    // 200510 listing the own user first keeps seat 0 and places the second.
    TablePlayer* mine = app.GetSeatMutable(0);
    // A marker that the body below does not carry, so finding 777 afterwards shows that the own
    // seat was not overwritten.
    mine->silver = 777;
    // User 1005 was seated at chair 0 by the table assignment above. Taking on that identity makes
    // the first record of the next body the own one.
    app.SetIdentity(1005, 9, 0, 0);
    auto d = Body(60 + 2 * 136 + 5000);
    PutI32(d, 8, 2);
    PutNet(d, 60, 1005, 0, "own");
    PutNet(d, 60 + 136, 1007, 1, "second");
    // The bytes after the two records, from 60 + 272 on, are the game data. They reach at least to
    // the end of the image, and the 0xEE behind it shows that the copy stops there.
    memset(d.data() + 60 + 272, 0x33, 5000);
    app.OnTablePlayers(d.data(), static_cast<int32_t>(d.size()));
    EXPECT_EQ(app.GetSeat(0)->silver, 777);
    EXPECT_EQ(app.GetChairUserName(1), "second");
    EXPECT_TRUE(app.HasGameData());
    EXPECT_EQ(app.tableInfo[kTableInfoSize - 1], 0x33);
    EXPECT_EQ(app.tableInfo[kTableInfoSize], 0xEE);

    // 230000: type 2 changes nothing; type 0 sets the silver.
    auto e = Body(116);
    // User 1007 sits at chair 1 since the previous step. Offset 8 holds the type and offset 24 the
    // new silver. The same buffer is reused below, with the type alone changed.
    PutI32(e, 0, 1007);
    PutI32(e, 4, 2);
    PutI32(e, 8, 2);
    PutI32(e, 12, app.GetGameID());
    PutI32(e, 24, 5);
    PutI32(e, 112, 1);
    const int before = app.GetSeat(1)->silver;
    app.SetUserAmount(e.data(), 116);
    EXPECT_EQ(app.GetSeat(1)->silver, before);
    PutI32(e, 8, 0);
    app.SetUserAmount(e.data(), 115); // one byte short
    EXPECT_EQ(app.GetSeat(1)->silver, before);
    app.SetUserAmount(e.data(), 116);
    EXPECT_EQ(app.GetSeat(1)->silver, 5);

    // 211910: a name for an empty seat is ignored.
    auto n = Body(8 * 52);
    PutI32(n, 52 * 5, 0);
    memcpy(n.data() + 52 * 5 + 4, "ghost", 5);
    PutI32(n, 52 * 1, 1007);
    memcpy(n.data() + 52 * 1 + 4, "renamed", 7);
    app.OnUserNames(n.data(), static_cast<int32_t>(n.size()));
    EXPECT_EQ(app.GetChairUserName(1), "renamed");
    EXPECT_EQ(app.GetChairUserName(5), "");

    // 211440 flips the member bit; TRUE only on a change.
    auto fl = Body(12);
    PutI32(fl, 0, 1007);
    PutI32(fl, 4, 1);
    PutI32(fl, 8, 1);
    EXPECT_TRUE(app.OnUserFlag(fl.data(), 12));
    EXPECT_FALSE(app.OnUserFlag(fl.data(), 12));
    EXPECT_TRUE(app.IsMember(1007));
}

TEST_F(RecordsTest, SilverLimitsShowTheirBoxesAndNeverReachASafeBoxView) {
    auto b = Body(16);
    // Offset 8 is the silver carried and offset 12 the least the room asks for: 1000 - 300 gives
    // the 700 named in the second text.
    PutI32(b, 8, 300);
    PutI32(b, 12, 1000);
    app.OnSilverTooLittle(b.data(), 16);
    // The room bits are set between two identical calls, so they alone turn the plain notice into
    // the question about the safe box.
    app.SetRoomBits(1 << 2, 1 << 24);
    app.OnSilverTooLittle(b.data(), 16);
    app.OnSilverTooMuch(b.data(), 8); // short: nothing
    const auto boxes = world.boxes.Get();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].modeless);
    EXPECT_EQ(boxes[0].text, "客官您的银子不够啦，取点银子再来吧！");
    EXPECT_EQ(boxes[0].style, 65);
    EXPECT_EQ(boxes[1].text,
              "本房间最少需携带银子1000两\r\n您只携带了300两\r\n仍少了700两,是否从保险箱划银？");
    EXPECT_EQ(boxes[1].style, 33);
}

TEST_F(RecordsTest, NeighbourRoomsFollowTheListModeBounds) {
    EnterFixture f;
    USER_INFO me = MakeUser(1001, 2, "me");
    f.players = {me};
    // The entry with id 0 has to be in the list, because the search starts from the own room's
    // place: 4 lies before it and 6 after it.
    f.rooms = {ROOM_ITEM{4, 0, 10000, 0, 0, {}}, ROOM_ITEM{0, 0, 0, 0, 0, {}},
               ROOM_ITEM{6, 1000, 5000, 0, 0, {}}};
    f.roomListMode = 1;
    // Both bounds of room 6 are tried. At 1000 the room is not offered and the result is -1; at
    // 5000 it is.
    for (int silver : {1000, 5000}) {
        f.players[0].silver = silver;
        ASSERT_TRUE(Apply(f));
        // Own room id 0 (not parsed): the middle entry.
        EXPECT_EQ(app.FindNeighbourRoom(false), silver == 5000 ? 6 : -1) << silver;
    }
    // The silver is still 5000 from the last round, and room 4 with its bounds 0 and 10000 is
    // found on the other side.
    EXPECT_EQ(app.FindNeighbourRoom(true), 4);
}

} // namespace
