// Four robot clients play seeded rounds against the table server over loopback; what they saw must hold
// the self-play invariants.
#include <gtest/gtest.h>

#include <thread>

#include "tests/tableserver/ServerFixture.h"

namespace {

struct Table {
    explicit Table(const TableSettings& s) : server(s) {}
    CRunningServer server;
    std::vector<std::unique_ptr<CRobotClient>> clients;
};

// Joins four clients, lets each play `rounds` rounds on its own thread.
void PlayFour(CRunningServer& server, std::vector<std::unique_ptr<CRobotClient>>& clients, int rounds) {
    for (int c = 0; c < 4; ++c) {
        clients.push_back(std::make_unique<CRobotClient>(server.Client(c)));
        std::string error;
        ASSERT_TRUE(clients.back()->Join(&error)) << error;
    }
    std::vector<std::thread> threads;
    std::string errors[4];
    for (int c = 0; c < 4; ++c)
        threads.emplace_back([&, c] {
            clients[static_cast<size_t>(c)]->SendReady();
            if (!clients[static_cast<size_t>(c)]->PlayRounds(rounds, 20000, &errors[c])) return;
        });
    for (auto& t : threads)
        t.join();
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(errors[c].empty()) << "chair " << c << ": " << errors[c];
}

TEST(RobotRounds, FourClientsPlaySeededRoundsToTheEnd) {
    for (uint64_t seed : {11u, 12u}) {
        CRunningServer server(QuickSettings(0, seed));
        ASSERT_TRUE(server.Started());
        std::vector<std::unique_ptr<CRobotClient>> clients;
        const int rounds = 3;
        PlayFour(server, clients, rounds);
        CVuSkRule model;
        std::vector<const CRobotClient*> view;
        for (auto& c : clients)
            view.push_back(c.get());
        for (int i = 0; i < rounds; ++i)
            EXPECT_EQ(CheckRound(view, static_cast<size_t>(i), model), "") << "seed " << seed;
        long rounds_played = 0, refused = 0;
        server.Call([&] {
            rounds_played = server.Server().Table(0).GetStats().rounds;
            refused = server.Server().Table(0).GetStats().refused;
        });
        EXPECT_EQ(rounds_played, rounds);
        EXPECT_EQ(refused, 0) << "a robot client made a request the server refused";
    }
}

// The same seed deals the same rounds: the table server is as reproducible as self-play.
TEST(RobotRounds, ASeedDealsTheSameRounds) {
    std::vector<int> hands[2];
    for (int run = 0; run < 2; ++run) {
        CRunningServer server(QuickSettings(0, 99));
        std::vector<std::unique_ptr<CRobotClient>> clients;
        PlayFour(server, clients, 1);
        for (auto& c : clients)
            for (const CRobotClient::Play& p : c->Rounds().at(0).plays)
                hands[run].insert(hands[run].end(), p.ids.begin(), p.ids.end());
    }
    EXPECT_EQ(hands[0], hands[1]);
}

// A person with three server robots: the robots' plays go through the same checks and the round ends.
TEST(RobotRounds, ServerRobotsFillTheEmptyChairs) {
    CRunningServer server(QuickSettings(3, 5));
    CRobotClient client(server.Client(0));
    std::string error;
    ASSERT_TRUE(client.Join(&error)) << error;
    client.SendReady();
    ASSERT_TRUE(client.PlayRounds(2, 20000, &error)) << error;
    ASSERT_EQ(client.Rounds().size(), 2u);
    for (const CRobotClient::Round& r : client.Rounds()) {
        EXPECT_EQ(r.plays.size(), 4u * r.trickWinners.size());
        int sum = 0;
        for (int c = 0; c < 4; ++c)
            sum += r.result.scoreChange[c];
        EXPECT_EQ(sum, 0);
    }
}

} // namespace
