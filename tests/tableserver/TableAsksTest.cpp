// Asks that open a popup at another client: an exit ask at every other client of the table, a look-at-cards
// ask at the watched player. A flood of them from one connection reaches the others as the few a client can
// honestly make: exit asks only from a player of a running round, two a chair; look asks only from a
// looker-on of that chair, one open at a time.
#include <gtest/gtest.h>

#include "tests/common/Bodies.h"
#include "tests/tableserver/ServerFixture.h"

namespace {

using proto::Bytes;
using testbody::GetI32;
using testbody::PutI32;

size_t CountHeard(CRobotClient& c, int32_t code) {
    c.Pump(200); // long enough for a loopback push, also under the sanitizers
    size_t n = 0;
    for (const auto& p : c.TakePushes())
        if (p.code == code) ++n;
    return n;
}

Bytes ExitAsk(const CRobotClient& c, int chair, const char* reason) {
    return proto::ExitAskBody(proto::Head{c.UserId(), 0, 0, chair}, reason);
}

int32_t Ask(CRobotClient& c, int32_t code, const Bytes& body) {
    int32_t reply = 0;
    EXPECT_TRUE(c.Request(code, body, true, &reply, nullptr));
    return reply;
}

TEST(TableAsks, FloodsOfExitAndLookAsksReachTheOthersAsTheFewAClientMakes) {
    TableSettings s = QuickSettings(2, 5);
    s.serverTimeouts = false; // the round waits at the people's turns for as long as the test runs
    CRunningServer server(s);
    CRobotClient c0(server.Client(0, false)), c1(server.Client(1, false));
    RobotClientOptions lo = server.Looker(0);
    CRobotClient looker(lo);
    std::string error;
    ASSERT_TRUE(c0.Join(&error)) << error;
    ASSERT_TRUE(c1.Join(&error)) << error;
    ASSERT_TRUE(looker.Join(&error)) << error;
    const Bytes exitAsk = ExitAsk(c0, 0, "let me go");

    // No round: nobody asks to leave one.
    EXPECT_EQ(Ask(c0, REQ_EXIT_ASK, exitAsk), REPLY_REFUSED);
    EXPECT_EQ(CountHeard(c1, EV_EXIT_REQUEST), 0u);

    c0.SendReady();
    c1.SendReady();
    ASSERT_TRUE(server.WaitFor([](CTableServer& t) { return t.Table(0).RoundRunning(); }));
    long refused = 0;
    server.Call([&] { refused = server.Server().Table(0).GetStats().refused; });

    // A looker-on is no player of the round.
    EXPECT_EQ(Ask(looker, REQ_EXIT_ASK, ExitAsk(looker, 0, "x")), REPLY_REFUSED);
    // 2,000 asks of a player: the others hear the two a client may make.
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(c0.Request(REQ_EXIT_ASK, exitAsk, false, nullptr, nullptr));
    EXPECT_EQ(Ask(c0, REQ_EXIT_ASK, exitAsk), REPLY_REFUSED);
    EXPECT_EQ(CountHeard(c1, EV_EXIT_REQUEST), 2u);
    EXPECT_EQ(CountHeard(looker, EV_EXIT_REQUEST), 2u);
    // Another player has asks of its own.
    EXPECT_EQ(Ask(c1, REQ_EXIT_ASK, ExitAsk(c1, 1, "me too")), REPLY_OK);
    EXPECT_EQ(CountHeard(c0, EV_EXIT_REQUEST), 1u);

    // 2,000 look asks of the looker-on: its player hears one until it answers.
    const Bytes lookAsk = looker.HeadBody(kHeadOnlyBody);
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(looker.Request(REQ_LOOK_ASK, lookAsk, false, nullptr, nullptr));
    EXPECT_EQ(CountHeard(c0, EV_LOOK_ASK), 1u);
    EXPECT_EQ(CountHeard(c1, EV_LOOK_ASK), 0u) << "only the watched chair is asked";
    Bytes refuse = c0.HeadBody(kTwoValueBody);
    PutI32(refuse, 16, 300);
    PutI32(refuse, 20, 0);
    ASSERT_TRUE(c0.Request(REQ_LOOK_GRANT, refuse, false, nullptr, nullptr));
    EXPECT_EQ(CountHeard(looker, EV_LOOK_ANSWER), 1u);
    // Answered, it may ask again: one more.
    EXPECT_EQ(Ask(looker, REQ_LOOK_ASK, lookAsk), REPLY_OK);
    EXPECT_EQ(Ask(looker, REQ_LOOK_ASK, lookAsk), REPLY_REFUSED);
    EXPECT_EQ(CountHeard(c0, EV_LOOK_ASK), 1u);
    // A player is no looker-on.
    EXPECT_EQ(Ask(c1, REQ_LOOK_ASK, c1.HeadBody(kHeadOnlyBody)), REPLY_REFUSED);
    EXPECT_EQ(CountHeard(c0, EV_LOOK_ASK), 0u);

    long refusedAfter = 0;
    server.Call([&] { refusedAfter = server.Server().Table(0).GetStats().refused; });
    EXPECT_EQ(refusedAfter - refused, 1 + 1998 + 1 + 1999 + 1 + 1);
}

// A looker-on of a chair that holds a robot has nobody to ask.
TEST(TableAsks, ALookAskAtARobotsChairIsRefused) {
    TableSettings s = QuickSettings(3, 5);
    s.robotDelayMs = 1000000; // no round
    CRunningServer server(s);
    RobotClientOptions lo = server.Looker(2);
    CRobotClient looker(lo);
    std::string error;
    ASSERT_TRUE(looker.Join(&error)) << error;
    EXPECT_EQ(Ask(looker, REQ_LOOK_ASK, looker.HeadBody(kHeadOnlyBody)), REPLY_REFUSED);
}

} // namespace
