// The roster keeps texts in UTF-8 and makes GBK only for records going out;
// the lobby session tells the lobby where the roster says we sit.
#include "TestWorld.h"

#include "framework/TableRoster.h"
#include "support/TextCodec.h"
#include "tests/common/Bodies.h"

namespace {

using testbody::PutI32;

std::string Field(const char* field, size_t width) {
    return std::string(field, strnlen(field, width));
}


class TableRosterTest : public testing::Test {
  protected:
    void SetUp() override { app.SetIdentity(1001, 3, 2, 0); }
    bool Enter(const EnterFixture& f) {
        const auto b = BuildEnterInfo(f);
        return app.SetEnterInfo(b.data(), b.size());
    }
    TestWorld world;
    TestApp app;
};

TEST_F(TableRosterTest, NamesAreUtf8InsideAndTheSameGbkBytesGoOut) {
    const std::string gbkName = Utf8ToGbk("张三丰"), gbkNick = Utf8ToGbk("老张");
    USER_INFO me = MakeUser(1001, 2, gbkName);
    memcpy(me.nickName, gbkNick.data(), gbkNick.size());
    me.flags = 1;
    EnterFixture f;
    f.players = {me};
    memcpy(f.room.roomName, Utf8ToGbk("银子房").c_str(), Utf8ToGbk("银子房").size());
    ASSERT_TRUE(Enter(f));

    const TablePlayer* p = app.Roster().Find(1001);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->userName, "张三丰");
    EXPECT_EQ(p->FullName(), "张三丰[老张]");
    EXPECT_EQ(app.GetRoomName(), "银子房");
    EXPECT_EQ(Field(app.GetRoomInfo().roomName, 64), ""); // the GBK copy is not kept

    // Out to the server: the same bytes the lobby's record held.
    NET_USER fromWire{}, fromPlayer{};
    CGameApp::UserInfoToNet(me, fromWire);
    CGameApp::PlayerToNet(*p, fromPlayer);
    EXPECT_EQ(memcmp(&fromWire, &fromPlayer, sizeof fromWire), 0);
    // The wire view of the old accessors carries GBK, and follows changes.
    EXPECT_EQ(Field(app.FindUser(1001)->userName, 32), gbkName);
    app.GetSeatMutable(2)->userName = "李四";
    EXPECT_EQ(Field(app.GetSeat(2)->userName, 32), Utf8ToGbk("李四"));
}

TEST_F(TableRosterTest, TextsAreCutToTheirFieldsWithoutSplittingACharacter) {
    TablePlayer p;
    p.userName = std::string(20, 'a') + "张三丰张三丰张三丰"; // 20 + 18 GBK bytes into 32
    p.nickName = "一二三四五六七八九";                        // 18 GBK bytes into 16
    const USER_INFO u = p.ToUserInfo();
    const std::string name = Field(u.userName, 32), nick = Field(u.nickName, 16);
    EXPECT_EQ(name, Utf8ToGbk(std::string(20, 'a') + "张三丰张三丰"));
    EXPECT_EQ(nick, Utf8ToGbk("一二三四五六七八"));

    // From the server: a name whose 31st byte is a lead byte loses the half
    // character; a level name is cut to 15 bytes the same way.
    EnterFixture f;
    f.players = {MakeUser(1001, 2, "me")};
    f.levelNames = Utf8ToGbk("新手高手大师宗师"); // 16 bytes; the 15th is a lead byte
    ASSERT_TRUE(Enter(f));
    NET_USER n{};
    const std::string longName = std::string(30, 'x') + Utf8ToGbk("张");
    memcpy(n.userName, longName.data(), longName.size());
    n.levelId = 0;
    const TablePlayer q = app.Roster().FromNet(n);
    EXPECT_EQ(q.userName, std::string(30, 'x'));
    EXPECT_EQ(q.levelName, "新手高手大师宗");
}

TEST_F(TableRosterTest, TheLobbyHearsThePositionTheTableEventsMovedUsTo) {
    ASSERT_TRUE(app.ParseLobbyCommandLine("\"1|127.0.0.1|5|77|9|1001|3|2|1|0|t|21277|4|8|6\""));
    EXPECT_TRUE(app.IsLookOn());
    EXPECT_EQ(app.GetRoomType(), 4);
    // 211700: table 12, chair 5.
    std::vector<uint8_t> body(68, 0);
    PutI32(body, 8, 12);
    PutI32(body, 12, 5);
    app.OnTableChanged(body.data(), static_cast<int32_t>(body.size()));
    const auto args = app.BuildRelaunchArgs();
    ASSERT_EQ(args.size(), 2u);
    // Relaunched as a player at the new place, with the command line's room bits.
    EXPECT_EQ(args[1], "\"1|127.0.0.1|5|77|9|1001|12|5|0|1|t|21277|4|8|6\"");
    // A refused line changes nothing.
    EXPECT_FALSE(app.ParseLobbyCommandLine("\"1|h|5|77|9|42|3|8|0\""));
    EXPECT_EQ(app.GetUserID(), 1001);
    EXPECT_EQ(app.GetChairNO(), 5);
}

} // namespace

namespace {

// After a table change the new enter data is the whole table: the user's old
// chair and the old table's players and lookers-on are gone.
TEST_F(TableRosterTest, ASecondEnterDataReplacesTheTableWhole) {
    EnterFixture first;
    first.table.tableNo = 3;
    first.players = {MakeUser(1001, 2, "me"), MakeUser(1002, 0, "old")};
    first.lookOns = {MakeUser(1500, 0, "watcher", 1)};
    ASSERT_TRUE(Enter(first));
    app.SetIdentity(1001, 3, 1, 0);
    EnterFixture second;
    second.table.tableNo = 3;
    second.players = {MakeUser(1001, 1, "me"), MakeUser(1003, 3, "new")};
    EXPECT_TRUE(Enter(second)) << "the old record in chair 2 must not answer for the user";
    EXPECT_EQ(app.GetSeatPlayer(2)->userId, 0);
    EXPECT_EQ(app.GetSeatPlayer(0)->userId, 0);
    EXPECT_EQ(app.GetSeatPlayer(3)->userId, 1003);
    EXPECT_FALSE(app.IsLookOnUser(1500));
}

} // namespace
