// The table base: seating, users, start checks, turns and teams.
#include <gtest/gtest.h>

#include "ServerTestUtil.h"

namespace {

// Drives the table base through a test rules object: users are seated or set to look on, the start
// is checked, turns and teams move, and the records the table writes into byte buffers are read
// back. Tests with the fixture get a fresh rules object each, so no seat, clock or status carries
// over. Time is the object's own clock field, which tests advance by hand in milliseconds. The
// order matters there: setting a status or a current chair stamps the clock, and later waits are
// measured from that stamp.
class TableTest : public ::testing::Test {
  protected:
    CTestRules rules;
};

TEST_F(TableTest, SeatsPlayersAndLookersAndRefusesConflicts) {
    auto* a = new CUser(1, 0);
    auto* b = new CUser(2, 0);
    ASSERT_EQ(rules.SeatPlayer(0, a), 1);
    EXPECT_EQ(rules.SeatPlayer(0, b), 0); // chair taken
    EXPECT_EQ(rules.SeatPlayer(4, b), 0); // no such chair
    // A stack object is enough here because the call must be refused: id 1 already sits in chair
    // 0, though chair 1 is free.
    CUser dup(1, 0);
    EXPECT_EQ(rules.SeatPlayer(1, &dup), 0); // the id is already here
    ASSERT_EQ(rules.SeatPlayer(1, b), 1);
    auto* w = new CUser(9, 1);
    EXPECT_EQ(rules.SeatPlayer(2, w), 0); // a looker-on does not sit
    ASSERT_EQ(rules.AddLooker(0, w), 1);
    ASSERT_EQ(rules.AddLooker(1, w), 1); // watches two chairs
    EXPECT_TRUE(rules.IsPlayer(1));
    EXPECT_TRUE(rules.IsLooker(9));
    EXPECT_EQ(rules.FindLooker(9), w);
    EXPECT_EQ(rules.FindPlayer(9), nullptr);
    EXPECT_EQ(rules.CountPositive(), 2);
}

TEST_F(TableTest, RemovingALookerOfSeveralChairsLeavesNoDanglingEntry) {
    auto* w = new CUser(9, 1);
    rules.AddLooker(0, w);
    rules.AddLooker(2, w);
    // One removal by id has to take the looker out of the maps of both chairs 0 and 2.
    EXPECT_EQ(rules.RemoveLooker(9, 0), 1);
    EXPECT_FALSE(rules.IsLooker(9));
    // A full reset walks the maps again; with a stale pointer left in chair 2's map this is a use after free.
    rules.Reset(1);
    EXPECT_FALSE(rules.HasUsers());
}

TEST_F(TableTest, RemoveUserWithDeleteClearsTheChair) {
    auto* a = new CUser(5, 0);
    rules.SeatPlayer(3, a);
    EXPECT_EQ(rules.RemoveUser(5, 1), 1);
    EXPECT_EQ(rules.GetPlayer(3), nullptr);
    EXPECT_EQ(rules.RemoveLooker(5, 0), 0);
}

TEST_F(TableTest, RemovePlayerReturnsItsChairAndPassesTheDesignation) {
    auto* a = new CUser(5, 0);
    auto* b = new CUser(6, 0);
    rules.SeatPlayer(1, a);
    rules.SeatPlayer(2, b);
    rules.SetDesignatedUser(5);
    // The result is the chair the player left, 1 here; an id that is not seated gives -1, as chair
    // 0 is a valid answer.
    EXPECT_EQ(rules.RemovePlayer(5, 1), 1);
    EXPECT_EQ(rules.GetDesignatedUser(), 6);
    EXPECT_EQ(rules.RemovePlayer(77, 1), -1);
    EXPECT_EQ(rules.GetTeam(1), -1);
}

TEST_F(TableTest, StartCheckRefusals) {
    struct Case {
        const char* name;
        int emptyChair; // -1 none
        int lowSilver;  // chair with silver 0
        int scoreOf2;
        int p12, p13, p14, p15;
        int expect;
        int expectChair;
    };
    // Each refusal row breaks one condition and leaves the others open, so the code returned can
    // only come from that condition. The last column is the chair at fault, or -1 when the table
    // as a whole is refused or the start succeeds.
    const Case cases[] = {
        {"empty chair", 2, -1, 1000, INT_MIN, INT_MAX, 10, 10, -10010, 2},
        {"silver", -1, 3, 1000, INT_MIN, INT_MAX, 10, 10, -10001, 3},
        {"score low", -1, -1, 5, 10, INT_MAX, 10, 10, -10100, 2},
        {"score high", -1, -1, 5000, INT_MIN, 2000, 10, 10, -10200, 2},
        {"round limit per table", -1, -1, 1000, INT_MIN, INT_MAX, 10, 0, -10400, -1},
        {"start", -1, -1, 1000, INT_MIN, INT_MAX, 10, 10, 1, -1},
    };
    for (const Case& k : cases) {
        CTestRules r;
        for (int c = 0; c < 4; ++c) {
            if (c == k.emptyChair) continue;
            auto* u = new CUser(10 + c, 0);
            // Only chair 2 departs from 1000: a score of 5 falls below the p12 minimum of 10, and
            // 5000 exceeds the p13 maximum of 2000.
            u->m_score = c == 2 ? k.scoreOf2 : 1000;
            u->m_silver = c == k.lowSilver ? 0 : 10000;
            r.SeatPlayer(c, u);
            r.SetChairFlags(c, 4);
        }
        START_PARAMS p = CTestRules::OpenParams();
        p.p[1] = 1;
        p.p[2] = 100;
        p.p[12] = k.p12;
        p.p[13] = k.p13;
        p.p[14] = k.p14;
        p.p[15] = k.p15;
        int out = -1;
        EXPECT_EQ(r.CheckStart(&out, p), k.expect) << k.name;
        EXPECT_EQ(out, k.expectChair) << k.name;
    }
}

TEST_F(TableTest, RefusedStartsDoNotUseUpThePlayersRoundLimit) {
    rules.SeatFour();
    rules.GetPlayer(2)->m_rounds = 3;
    START_PARAMS p = CTestRules::OpenParams();
    p.p[14] = 3;
    int out = -1;
    // Chair 2 has played 3 rounds against a limit of 3, so reaching the limit already refuses.
    // Chairs 0 and 1 would pass, and counting them while checking would raise their rounds on
    // every failed try; counts may rise only once all chairs have passed.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rules.CheckStart(&out, p), -10300);
    EXPECT_EQ(out, 2);
    EXPECT_EQ(rules.GetPlayer(0)->m_rounds, 0);
    EXPECT_EQ(rules.GetPlayer(2)->m_rounds, 3);
    rules.GetPlayer(2)->m_rounds = 0;
    EXPECT_EQ(rules.CheckStart(&out, p), 1);
    EXPECT_EQ(rules.GetPlayer(0)->m_rounds, 1);
    EXPECT_STRNE(rules.GetRoundId(), "");
    EXPECT_EQ(strlen(rules.GetRoundId()), 30u);
}

TEST_F(TableTest, TurnsAndTeams) {
    EXPECT_EQ(rules.PrevChair(0), 3);
    EXPECT_EQ(rules.NextChair(3), 0);
    rules.SetCurrentChair(1);
    rules.clock += 700;
    rules.SetCurrentChair(2);
    // Chair 1's 700 ms are credited when the turn moves on to chair 2.
    EXPECT_EQ(rules.GetTurnTime(1), 700u);
    EXPECT_EQ(rules.ResetTeams(), 4);
    EXPECT_EQ(rules.CountTeams(), 4);
    EXPECT_EQ(rules.NextChairOfTeam(1, 1), -1); // only chair 1 itself is in team 1
    rules.SetTeamsTo({0, 1, 1, 1});
    EXPECT_EQ(rules.NextChairOfTeam(1, 1), 3);
    // From chair 1 the search passes chairs 2 and 3, both in team 1, and wraps round to chair 0.
    EXPECT_EQ(rules.NextChairOfOtherTeam(1, 1), 0);
    EXPECT_EQ(rules.CountOtherTeamChairs(0), 3);
}

TEST_F(TableTest, SettingTheSameChairRestartsItsStampAndAddsNothing) {
    rules.SetCurrentChair(2);
    rules.clock += 400;
    rules.SetCurrentChair(2);
    EXPECT_EQ(rules.GetTurnTime(2), 0u);
    rules.clock += 300;
    rules.SetCurrentChair(1);
    EXPECT_EQ(rules.GetTurnTime(2), 300u); // measured from the restarted stamp
}

TEST_F(TableTest, StatusChangesStampTheTick) {
    rules.clock = 5000;
    rules.SetStatusBits(TS_PLAYING | TS_WAITING);
    rules.ClearWaitStatus();
    EXPECT_EQ(rules.GetStatus(), TS_PLAYING);
    EXPECT_EQ(rules.CanStart(), 0);
    // The argument comes back for a chair that does not exist as well as for a valid one, so the
    // result does not tell whether anything was marked; the chair state does.
    EXPECT_EQ(rules.MarkChair(9), 9);
    EXPECT_EQ(rules.MarkChair(1), 1);
    EXPECT_EQ(rules.GetChairState(1), CS_MARKED);
}

TEST_F(TableTest, TimeOutsNameTheRightChair) {
    rules.SeatFour();
    // No round: the first chair that is not ready, or nobody (the chair asked about) when all are.
    rules.clock += 1;
    rules.SetStatus(0);
    rules.clock += 11000;
    EXPECT_EQ(rules.TurnTimeout(-1, 10), 0);
    for (int c = 0; c < 4; ++c)
        rules.SetChairState(c, CS_READY);
    EXPECT_EQ(rules.TurnTimeout(-1, 10), -1);
    // The trump call: only the banker acts, so its wait names the banker.
    rules.SetPosition(0, 9, 2);
    rules.SetCurrentChair(2);
    rules.SetStatus(TS_PLAYING | TS_CALLING);
    // 29 s after the status was stamped is within the 30 s allowed; the next step makes it 31 s.
    rules.clock += 29000;
    EXPECT_EQ(rules.TurnTimeout(-1, 30), -1);
    rules.clock += 2000;
    EXPECT_EQ(rules.TurnTimeout(-1, 30), 2);
    // Tricks: 31.9 s into a 30-second turn is not over, 32.1 s is.
    rules.SetStatus(TS_PLAYING | TS_TRICKS);
    // This stamps the turn on the same tick as the status above, so the times below count from one
    // moment.
    rules.SetCurrentChair(3);
    rules.clock += 31900;
    EXPECT_EQ(rules.TurnTimedOut(0), 0);
    rules.clock += 200;
    EXPECT_EQ(rules.TurnTimedOut(0), 1);
}

TEST_F(TableTest, RobotSeatListsFillEveryOccupiedChair) {
    auto* a = new CUser(7, 0);
    auto* b = new CUser(8, 0);
    rules.SeatPlayer(0, a);
    rules.SeatPlayer(3, b); // chairs 1 and 2 empty
    // The buffer has room for four records of 136 bytes after 64 bytes of header, so walking the
    // 99 asked for below would run past its end.
    std::vector<unsigned char> seats(64 + 136 * 4, 0);
    int32_t n = 4;
    std::memcpy(seats.data() + 8, &n, 4);
    for (int i = 0; i < 4; ++i) {
        int32_t one = 1;
        std::memcpy(seats.data() + 12 + 4 * i, &one, 4);
    }
    EXPECT_EQ(rules.FillRobotInfo(seats.data(), 99, 0), 1); // a count above the chairs stays in bounds
    std::vector<unsigned char> list(static_cast<size_t>(60 + 136 * 2 + rules.GetTableInfoSize()), 0);
    ASSERT_EQ(rules.FillRobotList(list.data(), static_cast<int>(list.size()), 1, 2, 0, 1), 1);
    int32_t count, chair0, chair1, id1;
    std::memcpy(&count, list.data() + 8, 4);
    std::memcpy(&chair0, list.data() + 60 + 16, 4);
    // Records are packed without gaps: chair 3 is the second occupied chair and lands in record 1,
    // so the chair must be read from the record (offset 16), not taken from its index.
    std::memcpy(&chair1, list.data() + 60 + 136 + 16, 4);
    std::memcpy(&id1, list.data() + 60 + 136, 4);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(chair0, 0);
    EXPECT_EQ(chair1, 3);
    EXPECT_EQ(id1, 8);
    // The name follows from the chair number alone here, since chair 1 is empty; a chair off the
    // table gets the dash.
    EXPECT_EQ(rules.GetChairPlayerName(1), "游戏玩家【乙】");
    EXPECT_EQ(rules.GetChairPlayerName(9), "游戏玩家【-】");
}

} // namespace

namespace {

TEST(TableRecords, StatusAndSnapshotOfTheTableBase) {
    CTestRules rules;
    rules.SeatFour();
    rules.SetChairState(1, CS_READY);
    // The 0xEE filler shows whether a byte was written: a refused call must leave it, and a field
    // expected to be 0 must really be set.
    std::vector<unsigned char> status(88, 0xEE);
    EXPECT_EQ(rules.FillStatus(status.data(), 87), 0); // too small: untouched
    EXPECT_EQ(status[0], 0xEE);
    // The result is not the number of bytes written, as the buffer holds only 88; the same 120 is
    // stored at offset 56.
    EXPECT_EQ(rules.FillStatus(status.data(), 88), 120);
    int32_t v;
    std::memcpy(&v, status.data() + 24, 4);
    EXPECT_EQ(v, CS_READY);
    std::memcpy(&v, status.data() + 56, 4);
    EXPECT_EQ(v, 120);
    std::vector<unsigned char> snap(444, 0xEE);
    // The qualified name calls the base version directly, without virtual dispatch, so only the
    // base's 444 bytes are tested; the last field read, at offset 440, ends exactly at that size.
    rules.CGameTable::FillSnapshot(snap.data(), 444, 0, 0);
    std::memcpy(&v, snap.data() + 8, 4);
    EXPECT_EQ(v, 4);
    std::memcpy(&v, snap.data() + 424, 4);
    EXPECT_EQ(v, 0); // no turn stamped
    std::memcpy(&v, snap.data() + 440, 4);
    EXPECT_EQ(v, 0);
}

} // namespace
