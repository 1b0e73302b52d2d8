// Pushed events through the one table: what reaches a handler, what is
// dropped, and the framework's handlers applying their bodies to the roster.
#include "TestWorld.h"

#include "framework/EventTable.h"
#include "framework/GameNotifyHandler.h"
#include "tests/common/Bodies.h"

namespace {

using testbody::PutI32;

std::vector<uint8_t> Body(size_t size) {
    return std::vector<uint8_t>(size, 0);
}

TEST(EventTableTest, OnlyKnownCodesWithLongEnoughBodiesReachTheirHandler) {
    CEventTable table;
    std::vector<std::pair<int32_t, int32_t>> calls;
    auto record = [&](int32_t code) {
        return [&calls, code](const uint8_t* body, int32_t length) {
            ASSERT_NE(body, nullptr);
            calls.emplace_back(code, length);
        };
    };
    table.Add(100, 12, record(100));
    table.Add(200, 0, record(200));
    const std::vector<uint8_t> twelve(12, 1);
    using R = CEventTable::Result;
    struct Row {
        int32_t code;
        const uint8_t* body;
        int32_t length;
        R result;
    };
    const Row rows[] = {
        {100, twelve.data(), 12, R::Handled},
        {100, twelve.data(), 11, R::Short},
        {100, nullptr, 12, R::Short}, // a length without bytes is no body
        {100, twelve.data(), -1, R::Short},
        {200, nullptr, 0, R::Handled}, // an empty body still reaches its handler, never null
        {300, twelve.data(), 12, R::Unknown},
    };
    for (const Row& r : rows)
        EXPECT_EQ(table.Dispatch(r.code, r.body, r.length), r.result) << r.code << " " << r.length;
    EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{100, 12}, {200, 0}}));

    // Adding a code again takes it over; a removed code is unknown.
    table.Add(100, 4, record(101));
    EXPECT_EQ(table.Dispatch(100, twelve.data(), 4), R::Handled);
    EXPECT_EQ(calls.back().first, 101);
    table.Remove(100);
    EXPECT_EQ(table.Dispatch(100, twelve.data(), 12), R::Unknown);
}

// A game's handler: its own code beside the framework's, and an override
// that extends a framework handler.
class GameHandler : public CGameNotifyHandler {
  public:
    GameHandler() { On(400100, 8, &GameHandler::OnGameCode); }
    int OnGameCode(const uint8_t* body, int32_t length) {
        gameCodes.push_back(ReadI32(body, 4) + length);
        return 0;
    }
    int OnTableGameData(const uint8_t* data, int32_t length) override {
        gameData.assign(data, data + length);
        return 0;
    }
    int OnMemberChange(const uint8_t* body, int32_t length) override {
        memberChanges.push_back(CGameNotifyHandler::OnMemberChange(body, length));
        return 0;
    }
    std::vector<int32_t> gameCodes, memberChanges;
    std::vector<uint8_t> gameData;
};

class PlayingApp : public TestApp {
  public:
    bool IsPlaying() override { return playing; }
    bool playing = false;
};

class FrameworkEventsTest : public testing::Test {
  protected:
    void SetUp() override {
        app.SetIdentity(1001, 3, 2, 0);
        EnterFixture f;
        f.players = {MakeUser(1001, 2, "me"), MakeUser(1002, 0, "other")};
        const auto b = BuildEnterInfo(f);
        ASSERT_TRUE(app.SetEnterInfo(b.data(), b.size()));
    }
    void Push(int32_t code, const std::vector<uint8_t>& body) {
        handler.OnServerEvent(code, body.data(), static_cast<int32_t>(body.size()));
    }
    TestWorld world;
    PlayingApp app;
    GameHandler handler;
};

TEST_F(FrameworkEventsTest, PushesUpdateTheRosterAndTheGameAddsItsOwn) {
    // 211028: two players, the own user in chair 1, then the game data.
    auto assigned = Body(64 + 2 * 136 + kTableGameDataSize);
    PutI32(assigned, 4, 8);
    PutI32(assigned, 8, 2);
    PutI32(assigned, 12, 1002);
    PutI32(assigned, 16, 1001);
    PutI32(assigned, 64, 1002);
    PutI32(assigned, 64 + 136, 1001);
    PutI32(assigned, 64 + 136 + 16, 1);
    memset(assigned.data() + 64 + 272, 0x5A, kTableGameDataSize);
    Push(EV_TABLE_STATE, assigned);
    EXPECT_EQ(app.GetChairNO(), 1);
    EXPECT_EQ(app.GetTableNO(), 8);
    EXPECT_EQ(handler.gameData, std::vector<uint8_t>(kTableGameDataSize, 0x5A));
    // A count that points past the body leaves the game no data.
    handler.gameData.clear();
    PutI32(assigned, 8, 1000);
    Push(EV_TABLE_STATE, assigned);
    EXPECT_TRUE(handler.gameData.empty());

    // 211700 waits for the round to end; short, it is dropped.
    auto changed = Body(68);
    PutI32(changed, 8, 9);
    PutI32(changed, 12, 4);
    app.playing = true;
    Push(EV_TABLE_CHANGED, changed);
    EXPECT_EQ(app.GetTableNO(), 8);
    app.playing = false;
    handler.OnServerEvent(EV_TABLE_CHANGED, changed.data(), 19);
    EXPECT_EQ(app.GetTableNO(), 8);
    Push(EV_TABLE_CHANGED, changed);
    EXPECT_EQ(app.GetTableNO(), 9);
    EXPECT_EQ(app.GetChairNO(), 4);

    // 211440 through the game's override, which still runs the framework's.
    app.GetSeatMutable(4)->userId = 1001;
    auto flag = Body(12);
    PutI32(flag, 0, 1001);
    PutI32(flag, 4, 4);
    PutI32(flag, 8, 1);
    Push(EV_USER_FLAG, flag);
    Push(EV_USER_FLAG, flag);
    EXPECT_EQ(handler.memberChanges, (std::vector<int32_t>{1, 0}));
    EXPECT_TRUE(app.IsMember(1001));

    // The game's own code, short and long enough.
    auto own = Body(8);
    PutI32(own, 4, 40);
    handler.OnServerEvent(400100, own.data(), 7);
    Push(400100, own);
    EXPECT_EQ(handler.gameCodes, std::vector<int32_t>{48});
}

} // namespace
