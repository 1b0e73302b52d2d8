// What a person's client learns of the others at the table: the enter reply lists every chair's record (the
// robots named, with their silver), tables count from 0, a second person takes a robot's chair between
// rounds, the settled silver is what the result carries, and the client's statistics pass quietly.
#include <gtest/gtest.h>

#include <thread>

#include "support/TextCodec.h"
#include "tests/common/Bodies.h"
#include "tests/tableserver/ServerFixture.h"

namespace {

using proto::Bytes;
using testbody::GetI32;
using testbody::PutI32;

std::string Name(const NET_USER& n) {
    return proto::BodyReader(proto::BodyOf(n)).Text(offsetof(NET_USER, userName), sizeof n.userName);
}

long Refused(CRunningServer& server) {
    long refused = 0;
    server.Call([&] { refused = server.Server().Table(0).GetStats().refused; });
    return refused;
}

TEST(PeopleAtTheTable, TheEnterReplyNamesTheRobotsOfTableZero) {
    TableSettings s = QuickSettings(3, 5);
    s.tables = 2;
    CRunningServer server(s);
    ASSERT_TRUE(server.Started());
    CRobotClient me(server.Client(0, false));
    std::string error;
    ASSERT_TRUE(me.Join(&error)) << error;
    const std::vector<NET_USER>& p = me.EnterPlayers();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].userId, 100);
    EXPECT_EQ(Name(p[0]), "机器人客户0");
    for (int c = 1; c < 4; ++c) {
        const NET_USER& r = p[static_cast<size_t>(c)];
        EXPECT_EQ(Name(r), "机器人" + std::to_string(c)) << c;
        EXPECT_GE(r.userId, kRobotUserIdBase) << c;
        EXPECT_EQ(r.chair, c);
        EXPECT_EQ(r.tableNo, 0);
        EXPECT_EQ(r.silver, 1000);
        EXPECT_GT(r.levelId, 0);
    }
    EXPECT_TRUE(me.EnterImage().empty()) << "no round runs: no table image";

    // The second table is number 1 and has robots of its own ids; there is no table 2.
    RobotClientOptions o = server.Client(0, false);
    o.userId = 200;
    o.tableNo = 1;
    CRobotClient second(o);
    ASSERT_TRUE(second.Join(&error)) << error;
    ASSERT_EQ(second.EnterPlayers().size(), 4u);
    EXPECT_EQ(second.EnterPlayers()[1].tableNo, 1);
    EXPECT_NE(second.EnterPlayers()[1].userId, p[1].userId);
    for (auto [table, user] : {std::pair{2, 300}, std::pair{-1, 301}, std::pair{0, kRobotUserIdBase + 2}}) {
        RobotClientOptions bad = server.Client(2, false);
        bad.tableNo = table;
        bad.userId = user;
        CRobotClient refused(bad);
        EXPECT_FALSE(refused.Join(&error)) << "table " << table << ", user " << user;
        EXPECT_EQ(error, "enter refused with " + std::to_string(REPLY_NO_OBJECT));
    }
}

TEST(PeopleAtTheTable, TheClientsStatisticsPassQuietly) {
    CRunningServer server(QuickSettings(3, 6));
    CRobotClient me(server.Client(0, false));
    std::string error;
    ASSERT_TRUE(me.Join(&error)) << error;
    // As the client sends it once a minute: user, average and longest reply time, no reply awaited.
    Bytes stats(16, 0);
    PutI32(stats, 0, 100);
    PutI32(stats, 4, 35);
    PutI32(stats, 8, 120);
    ASSERT_TRUE(me.Request(REQ_NET_STATS, stats, false, nullptr, nullptr));
    int32_t code = 0;
    ASSERT_TRUE(me.Request(REQ_NET_STATS, stats, true, &code, nullptr));
    EXPECT_EQ(code, REPLY_OK);
    EXPECT_EQ(Refused(server), 0);
}

// A person sits at chair 0; a second takes chair 1 from the robot there while no round runs, and both play
// a round with the two robots left. The robots' silver stays what the rules settle.
TEST(PeopleAtTheTable, ASecondPersonTakesARobotsChairAndBothPlay) {
    CRunningServer server(QuickSettings(3, 7));
    ASSERT_TRUE(server.Started());
    CRobotClient first(server.Client(0));
    std::string error;
    ASSERT_TRUE(first.Join(&error)) << error;
    first.TakePushes();
    CRobotClient second(server.Client(1));
    ASSERT_TRUE(second.Join(&error)) << error;
    const std::vector<NET_USER>& p = second.EnterPlayers();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].userId, 100);
    EXPECT_EQ(Name(p[0]), "机器人客户0");
    EXPECT_EQ(p[1].userId, 101);
    EXPECT_EQ(Name(p[2]), "机器人2");
    EXPECT_EQ(Name(p[3]), "机器人3");

    // The first hears the robot go and the second sit, with the second's own record.
    ASSERT_TRUE(server.WaitFor([](CTableServer& t) { return t.Table(0).GetSeat(1).userId == 101; }));
    first.Pump(200);
    int left = 0, seated = 0;
    for (const CRobotClient::Push& push : first.TakePushes()) {
        if (push.code == EV_PLAYER_LEFT) {
            ++left;
            EXPECT_EQ(GetI32(push.data, 0), kRobotUserIdBase + 1);
            EXPECT_EQ(GetI32(push.data, 4), 1);
            EXPECT_EQ(GetI32(push.data, 28), 0);
        }
        if (push.code == EV_PLAYER_SEATED) {
            ++seated;
            ASSERT_EQ(push.data.size(), sizeof(NET_USER));
            NET_USER n;
            std::memcpy(&n, push.data.data(), sizeof n);
            EXPECT_EQ(n.userId, 101);
            EXPECT_EQ(n.chair, 1);
            EXPECT_EQ(Name(n), "机器人客户1");
        }
    }
    EXPECT_EQ(left, 1);
    EXPECT_EQ(seated, 1);

    std::string errors[2];
    std::thread other([&] {
        second.SendReady();
        second.PlayRounds(1, 20000, &errors[1]);
    });
    first.SendReady();
    first.PlayRounds(1, 20000, &errors[0]);
    other.join();
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");
    ASSERT_EQ(first.Rounds().size(), 1u);
    ASSERT_EQ(second.Rounds().size(), 1u);
    ASSERT_TRUE(first.Rounds()[0].finished);
    ASSERT_TRUE(second.Rounds()[0].finished);
    const GAME_RESULT& g = first.Rounds()[0].result;
    EXPECT_EQ(g.silverBefore[2], 1000);
    EXPECT_EQ(g.silverBefore[3], 1000);
    EXPECT_EQ(std::memcmp(&g, &second.Rounds()[0].result, sizeof g), 0) << "one result for both";
    EXPECT_EQ(Refused(server), 0);
}

} // namespace
