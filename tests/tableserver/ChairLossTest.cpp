// A chair lost during a round: dropped (offline, the round goes on by time-outs, the chair comes back with
// the table image) or left (trusteeship to the round's end, its points kept).
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "tests/tableserver/ServerFixture.h"
#include "tests/common/Bodies.h"

namespace {

// Rules waits shrunk two hundred times: a 30-second turn times out after about 160 ms.
TableSettings FastClock(int robots, uint64_t seed) {
    TableSettings s = QuickSettings(robots, seed);
    s.timeScale = 200;
    return s;
}

bool SawRelay(const std::vector<CRobotClient::Push>& pushes, int32_t subCode, int chair) {
    for (const CRobotClient::Push& p : pushes)
        if (p.code == EV_TABLE_RELAY && testbody::GetI32(p.data, 24) == subCode && testbody::GetI32(p.data, 38) == chair)
            return true;
    return false;
}

// The round's points as its result and the last trick's push report them: captured points and the bottom
// hold the deck's 300, and the scores settle to zero.
void ExpectResultAddsUp(const CRobotClient::Round& r) {
    ASSERT_TRUE(r.finished);
    int captured = 0, result = 0, scores = 0;
    for (int c = 0; c < 4; ++c) {
        captured += r.captured[c];
        result += r.result.trickPoints[c];
        scores += r.result.scoreChange[c];
    }
    EXPECT_EQ(captured + r.result.bottomPoints, 300);
    EXPECT_TRUE(result == captured || result == captured + r.result.bottomPoints) << result;
    EXPECT_EQ(scores, 0);
}

TEST(ChairLoss, ADroppedChairIsPlayedByTimeOutsAndComesBackWithTheImage) {
    CRunningServer server(FastClock(0, 31));
    std::vector<std::unique_ptr<CRobotClient>> clients;
    for (int c = 0; c < 4; ++c) {
        clients.push_back(std::make_unique<CRobotClient>(server.Client(c)));
        std::string error;
        ASSERT_TRUE(clients.back()->Join(&error)) << error;
    }
    std::string errors[4];
    std::vector<std::thread> threads;
    for (int c : {0, 1, 3})
        threads.emplace_back([&, c] {
            clients[static_cast<size_t>(c)]->SendReady();
            clients[static_cast<size_t>(c)]->PlayRounds(1, 20000, &errors[c]);
        });
    // Chair 2 plays two tricks, then its connection goes.
    CRobotClient& lost = *clients[2];
    lost.SendReady();
    ASSERT_TRUE(lost.PlayUntil(
        [&] { return !lost.Rounds().empty() && lost.Rounds().back().plays.size() >= 8; }, 20000, &errors[2]))
        << errors[2];
    lost.Close();
    // The table plays the chair by its time-outs meanwhile.
    ASSERT_TRUE(server.WaitFor([](CTableServer& s) { return s.Table(0).GetStats().timeouts >= 2; }));
    CRobotClient back(server.Client(2));
    std::string error;
    ASSERT_TRUE(back.Join(&error)) << error;
    ASSERT_EQ(back.EnterImage().size(), sizeof(GAME_TABLE_INFO));
    GAME_TABLE_INFO image;
    std::memcpy(&image, back.EnterImage().data(), sizeof image);
    EXPECT_TRUE(image.status & TS_TRICKS);
    bool roundStillRunning = false;
    server.Call([&] {
        CServerTable& t = server.Server().Table(0);
        roundStillRunning = t.RoundRunning();
        if (!roundStillRunning) return;
        // The image holds the chair's hand as the server keeps it (a time-out may have played for the
        // chair since the image was taken: the server's hand is then what is left of it).
        int ids[PLAY_SLOTS];
        int n = t.Rules().GetHand(2, ids, PLAY_SLOTS);
        std::vector<int> hand(ids, ids + n), seen;
        for (int id : image.hand)
            if (IsCardId(id)) seen.push_back(id);
        std::sort(hand.begin(), hand.end());
        std::sort(seen.begin(), seen.end());
        EXPECT_TRUE(std::includes(seen.begin(), seen.end(), hand.begin(), hand.end()));
        EXPECT_EQ(image.handCounts[2], static_cast<int>(seen.size()));
        EXPECT_GT(seen.size(), 0u);
    });
    ASSERT_TRUE(roundStillRunning) << "the round ended before the chair came back";
    EXPECT_TRUE(back.PlayRounds(1, 20000, &error)) << error;
    for (auto& t : threads)
        t.join();
    for (int c : {0, 1, 3}) {
        EXPECT_TRUE(errors[c].empty()) << errors[c];
        std::vector<CRobotClient::Push> pushes = clients[static_cast<size_t>(c)]->TakePushes();
        EXPECT_TRUE(SawRelay(pushes, RELAY_PLAYER_OFFLINE, 2)) << "chair " << c;
        EXPECT_TRUE(SawRelay(pushes, RELAY_PLAYER_BACK, 2)) << "chair " << c;
        ExpectResultAddsUp(clients[static_cast<size_t>(c)]->Rounds().at(0));
    }
    ExpectResultAddsUp(back.Rounds().at(0));
}

TEST(ChairLoss, AChairThatLeavesKeepsItsPointsUnderTrusteeship) {
    // Seeds until the leaving chair has captured points when it leaves, so that losing them would show.
    for (uint64_t seed = 40; seed < 80; ++seed) {
        CRunningServer server(QuickSettings(2, seed)); // chairs 2 and 3 are the server's robots
        CRobotClient leaver(server.Client(0)), watcher(server.Client(1));
        std::string error;
        ASSERT_TRUE(leaver.Join(&error)) << error;
        ASSERT_TRUE(watcher.Join(&error)) << error;
        std::string watchError;
        std::thread watch([&] {
            watcher.SendReady();
            watcher.PlayRounds(1, 20000, &watchError);
        });
        leaver.SendReady();
        ASSERT_TRUE(leaver.PlayUntil(
            [&] { return !leaver.Rounds().empty() && leaver.Rounds().back().plays.size() >= 40; }, 20000,
            &error))
            << error;
        int capturedWhenLeft = leaver.Rounds().back().captured[0];
        int32_t code = 0;
        ASSERT_TRUE(leaver.Request(REQ_LEAVE_GAME, leaver.HeadBody(96), true, &code, nullptr));
        EXPECT_EQ(code, REPLY_OK);
        watch.join();
        ASSERT_TRUE(watchError.empty()) << watchError;
        const CRobotClient::Round& r = watcher.Rounds().at(0);
        ExpectResultAddsUp(r);
        EXPECT_GE(r.captured[0], capturedWhenLeft);
        EXPECT_TRUE(SawRelay(watcher.TakePushes(), RELAY_PLAYER_OFFLINE, 0));
        // After the round the chair is empty again: the trusteeship ended with it.
        bool empty = false;
        server.Call(
            [&] { empty = server.Server().Table(0).GetSeat(0).kind == CServerTable::SeatKind::Empty; });
        EXPECT_TRUE(empty);
        if (capturedWhenLeft > 0) return;
    }
    FAIL() << "no seed left the chair with points";
}

} // namespace
