// Connections that break the wire are dropped; the chairs of a round running meanwhile notice nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "tests/tableserver/RawConnection.h"

namespace {

// n snapshot requests as a client would frame them, one right after the other.
std::vector<uint8_t> Flood(int n) {
    CPacketCodec codec(DefaultPacketKey().data(), 128, QEL_TRANSFORM_AES, 0);
    int32_t serial = 0;
    std::vector<uint8_t> out = Greeting();
    std::vector<uint8_t> body(32, 0);
    for (int i = 1; i <= n; ++i)
        for (const PeerBytes& f : BuildServerFrames(codec, serial, QEL_FRAME_MESSAGE, i, 0, REQ_VERSION,
                                                    body.data(), body.size(), kMaxFragment, true))
            out.insert(out.end(), f.begin(), f.end());
    return out;
}

std::vector<uint8_t> U32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

TEST(HostileConnections, AreDroppedWithoutHarmingTheTable) {
    TableSettings settings = QuickSettings(3, 21);
    // Generous waits for a half frame and for the enter (the well-behaved player has them too), short enough
    // for a test.
    settings.stallMs = 2000;
    settings.enterMs = 2000;
    CRunningServer server(settings);
    ASSERT_TRUE(server.Started());
    const uint16_t port = server.Server().Port();

    CRobotClient player(server.Client(0));
    std::string error;
    ASSERT_TRUE(player.Join(&error)) << error;
    player.SendReady();

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> garbage(3000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    std::vector<uint8_t> huge = Greeting();
    for (uint8_t b : U32(0xFFFFFFF0u))
        huge.push_back(b);
    std::vector<uint8_t> half = Greeting();
    for (uint8_t b : U32(56 + 100))
        half.push_back(b);
    half.resize(half.size() + 30, 0); // a frame of 160 bytes, 34 of them sent
    std::vector<uint8_t> badCrc = Greeting();
    for (int f = 0; f < 8; ++f) { // well-formed lengths, every check failing
        for (uint8_t b : U32(56 + 4))
            badCrc.push_back(b);
        std::vector<uint8_t> frame(56 + 4, 0xAB);
        badCrc.insert(badCrc.end(), frame.begin(), frame.end());
    }
    const Case cases[] = {
        {"garbage instead of the greeting", garbage},
        {"a length of 4 GB", huge},
        {"a stalled half frame", half},
        {"a greeting and nothing more", Greeting()},
        {"frames that fail their checks", badCrc},
        {"half a greeting", {21, 0, 0}},
        {"a flood of requests", Flood(12000)},
    };
    std::vector<int> fds;
    for (const Case& c : cases) {
        int fd = Dial(port);
        ASSERT_GE(fd, 0);
        SendAll(fd, c.bytes);
        fds.push_back(fd);
    }
    // The round of the well-behaved chair goes on while the others are dealt with.
    std::thread play([&] { EXPECT_TRUE(player.PlayRounds(2, 20000, &error)) << error; });
    for (size_t i = 0; i < fds.size(); ++i) {
        EXPECT_TRUE(ClosedWithin(fds[i], 10000)) << cases[i].name;
        close(fds[i]);
    }
    play.join();
    EXPECT_EQ(player.Rounds().size(), 2u);
    size_t sessions = 0;
    server.Call([&] { sessions = server.Server().SessionCount(); });
    EXPECT_EQ(sessions, 1u);
}

} // namespace

// The limit of bytes waiting for a connection counts what the socket would not take, not what a pass
// gathered: a looker-on that reads hears every push of a table of robots at full speed under a limit
// smaller than one pass's pushes, and one that reads nothing is dropped.
TEST(HostileConnections, TheOutputLimitDropsALookerOnThatReadsNothingOnly) {
    TableSettings settings = QuickSettings(4, 17);
    settings.maxOutBytes = 1024;
    CRunningServer server(settings);
    ASSERT_TRUE(server.Started());
    RobotClientOptions o = server.Client(0, false);
    o.lookOn = true;
    CRobotClient reader(o);
    std::string error;
    ASSERT_TRUE(reader.Join(&error)) << error;
    const int fd = LookerThatReadsNothing(server.Server().Port(), 1, 300);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(reader.PlayRounds(3, 20000, &error)) << error;
    const std::vector<CRobotClient::Round>& rounds = reader.Rounds();
    for (size_t i = 1; i < rounds.size(); ++i) // the first may have begun before it came
        EXPECT_EQ(rounds[i].plays.size(), 4u * rounds[i].trickWinners.size())
            << "a pass's pushes went missing";
    EXPECT_TRUE(server.WaitFor([](CTableServer& t) { return t.DroppedConnections() > 0; }))
        << "the looker-on that reads nothing was kept";
    EXPECT_TRUE(ClosedWithin(fd, 5000));
    close(fd);
    EXPECT_TRUE(reader.Connected());
    long dropped = 0;
    server.Call([&] { dropped = server.Server().DroppedConnections(); });
    EXPECT_EQ(dropped, 1);
}
