// The loop's passes: many tables of robots at zero delays leave the sockets served, and what one pass
// writes to a connection leaves in one send and arrives whole and in order.
#include <gtest/gtest.h>

#include "tests/tableserver/ServerFixture.h"

namespace {

long RoundsOf(CTableServer& s) {
    long total = 0;
    for (int t = 0; t < s.TableCount(); ++t)
        total += s.Table(t).GetStats().rounds;
    return total;
}

// While two hundred tables of robots play at zero delays, one pass of the loop plays far less than a round
// of every table before it serves the sockets again: it stops at its budget, not after all the tables. The
// loop is driven here pass by pass, so nothing depends on how the threads are scheduled.
TEST(LoopPasses, APassPlaysTheTablesForItsBudgetOnly) {
    TableSettings s = QuickSettings(4, 21);
    s.tables = 200;
    CTableServer server(s);
    ASSERT_TRUE(server.Start());
    // However slow the build: the cap only guards against a loop that never plays.
    for (long pass = 0; pass < 1000000 && RoundsOf(server) == 0; ++pass)
        server.RunOnce(0);
    ASSERT_GT(RoundsOf(server), 0) << "the robots do not play";
    for (int pass = 0; pass < 5; ++pass) {
        const long before = RoundsOf(server);
        server.RunOnce(0);
        EXPECT_LT(RoundsOf(server) - before, s.tables) << "a pass played a round of every table";
    }
}

// A looker-on that comes while they play is let in and sees its table's round through the busy loop.
TEST(LoopPasses, ALateLookerOnIsServedWhileManyTablesPlay) {
    TableSettings s = QuickSettings(4, 21);
    s.tables = 200;
    CRunningServer server(s);
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(server.WaitFor([](CTableServer& t) { return RoundsOf(t) > 0; })) << "the robots do not play";
    RobotClientOptions o = server.Client(0, false);
    o.lookOn = true;
    CRobotClient client(o);
    std::string error;
    ASSERT_TRUE(client.Join(&error)) << error;
    // A deadline for a hang only: the test's time-out would also catch one.
    ASSERT_TRUE(client.PlayRounds(1, 240000, &error)) << error;
    EXPECT_TRUE(client.Rounds().back().finished);
}

// One person among three server robots: a pass's pushes to it (the robots' acts that follow its own) leave
// in one send, and every trick's plays arrive in their order with the trick's end after its last play.
TEST(LoopPasses, APassWritesAConnectionOnceAndItsPushesArriveInOrder) {
    CRunningServer server(QuickSettings(3, 13));
    CRobotClient client(server.Client(0));
    std::string error;
    ASSERT_TRUE(client.Join(&error)) << error;
    server.Call([&] { server.Server().ResetCounters(); });
    client.SendReady();
    ASSERT_TRUE(client.PlayRounds(2, 20000, &error)) << error;
    CTableServer::Counters n;
    server.Call([&] { n = server.Server().GetCounters(); });
    EXPECT_LE(n.sends, n.passes) << "a pass wrote its one connection more than once";
    EXPECT_EQ(client.Snapshots(), 0) << "the robot client needed the image although the pushes told it all";

    // Its own plays come back as replies, not pushes: three of a trick's four positions are pushed, rising,
    // and a play that ends the trick is followed by the trick's end at once.
    int plays = 0, tricks = 0, last = 0;
    bool endDue = false;
    for (const CRobotClient::Push& p : client.TakePushes()) {
        if (p.code == EV_CARDS_PLAYED) {
            ASSERT_FALSE(endDue) << "a play came between a trick's last play and its end";
            PLAY_INFO info;
            ASSERT_TRUE(proto::BodyReader(p.data).Record(info));
            EXPECT_GT(info.position, last) << "a trick's plays arrived out of order";
            EXPECT_LE(info.position, 4);
            last = info.position;
            endDue = info.trickOver != 0;
            ++plays;
        } else if (p.code == EV_TRICK_SCORE) {
            ++tricks;
            last = 0;
            endDue = false;
        } else {
            EXPECT_FALSE(endDue) << "push " << p.code << " came between a trick's last play and its end";
        }
    }
    EXPECT_EQ(plays, 3 * tricks) << "a trick's pushes are missing or doubled";
    EXPECT_EQ(client.Rounds().size(), 2u);
    for (const CRobotClient::Round& r : client.Rounds()) {
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.plays.size(), 4u * r.trickWinners.size());
    }
}

} // namespace
