// What the server holds for connections that do not read: a push is held once for all its recipients, and
// all of it together stays under the server's bound, while the seated player at the table hears every push.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "tests/common/Sanitizers.h"
#include "tests/tableserver/RawConnection.h"

namespace {


} // namespace

// Two hundred looker-ons with small receive buffers that never read watch a table of robots playing at full
// speed with one person seated. What waits for them grows far past what their sockets take; the server holds
// each push once, stays under its bound of unsent output (dropping the looker-on that holds the most), and
// grows by far less than two hundred times what it pushed. The seated player misses nothing.
TEST(OutputBounds, LookerOnsThatReadNothingShareOnePushAndStayUnderTheBound) {
    TableSettings settings = QuickSettings(3, 29);
    settings.maxPerAddress = 1000;
    settings.enterMs = 600000;
    settings.lookerIdleMs = 24 * 3600000; // only the output bounds may drop them
    settings.maxUnsentBytes = 4 << 20;
    const size_t bound = static_cast<size_t>(settings.maxUnsentBytes);
    constexpr int kLookers = 200;
    const size_t residentBefore = ResidentBytes();
    CRunningServer server(settings);
    ASSERT_TRUE(server.Started());
    CRobotClient player(server.Client(0));
    std::string error;
    ASSERT_TRUE(player.Join(&error)) << error;
    std::vector<int> fds;
    for (int i = 0; i < kLookers; ++i) {
        fds.push_back(LookerThatReadsNothing(server.Server().Port(), i % 4, 5000 + i, true));
        ASSERT_GE(fds.back(), 0);
    }
    ASSERT_TRUE(server.WaitFor([&](CTableServer& t) {
        return t.SessionCount() == static_cast<size_t>(kLookers) + 1;
    })) << "the looker-ons did not all enter";
    server.Call([&] { server.Server().ResetCounters(); });
    ASSERT_TRUE(player.SendReady());

    size_t mostHeld = 0, mostResident = 0;
    std::atomic<bool> playing{true};
    std::thread sampler([&] {
        while (playing) {
            server.Call([&] { mostHeld = std::max(mostHeld, server.Server().OutputHeld()); });
            mostResident = std::max(mostResident, ResidentBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const bool played = player.PlayRounds(kSanitized ? 8 : 30, 60000, &error);
    playing = false;
    sampler.join();
    ASSERT_TRUE(played) << error;
    size_t queued = 0;
    long dropped = 0;
    server.Call([&] {
        queued = static_cast<size_t>(server.Server().GetCounters().queuedBytes);
        dropped = server.Server().DroppedConnections();
    });
    const size_t grown = mostResident - std::min(mostResident, residentBefore);
    std::printf("queued %zu bytes to %d looker-ons; held at most %zu unsent; resident grew %zu; %ld dropped\n",
                queued, kLookers, mostHeld, grown, dropped);
    EXPECT_GT(queued, 4 * bound) << "the test pushed too little to back the output up";
    EXPECT_LE(mostHeld, bound);
    EXPECT_GE(mostHeld, bound / 4) << "the output never backed up: the test holds too little";
    // Every looker-on's own copy would have grown the process by what was queued; a sanitizer's allocator
    // holds freed blocks back, so there the process's size says nothing of the server's.
    if (!kSanitized) {
        EXPECT_LT(grown, queued / 8);
    }
    // The seated player heard every play of the rounds it took part in, and stays.
    const std::vector<CRobotClient::Round>& rounds = player.Rounds();
    for (const CRobotClient::Round& r : rounds)
        EXPECT_EQ(r.plays.size(), 4u * r.trickWinners.size()) << "the seated player missed a push";
    EXPECT_TRUE(player.Connected());
    for (int fd : fds)
        close(fd);
}

// A looker-on that reads slowly, a few hundred bytes at a time, takes the shared pushes as the server frames
// them for it alone: every frame whole with a good CRC, its serials one up per frame, a message's fragments
// numbered from 1 with the last one marked, and its message ids rising.
TEST(OutputBounds, ASlowReaderGetsItsOwnFramesOfTheSharedPushes) {
    TableSettings settings = QuickSettings(4, 31);
    settings.robotDelayMs = 2; // a narrow connection's pace: it must not fall a whole output bound behind
    CRunningServer server(settings);
    ASSERT_TRUE(server.Started());
    RobotClientOptions o = server.Client(0, false);
    o.lookOn = true;
    CRobotClient reader(o); // a second looker-on, so that every push is shared
    std::string error;
    ASSERT_TRUE(reader.Join(&error)) << error;
    const int fd = LookerThatReadsNothing(server.Server().Port(), 1, 301, true);
    ASSERT_GE(fd, 0);
    std::thread play([&] { EXPECT_TRUE(reader.PlayRounds(1, 60000, &error)) << error; });
    std::vector<uint8_t> in;
    int32_t lastSerial = 0, lastPushId = 0, fragment = 0;
    int frames = 0, pushes = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kSanitized ? 20 : 5);
    while (std::chrono::steady_clock::now() < end && pushes < 2000) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        uint8_t b[300];
        const ssize_t n = recv(fd, b, sizeof b, 0);
        ASSERT_GT(n, 0) << "the server closed the slow reader";
        in.insert(in.end(), b, b + n);
        size_t at = 0;
        while (in.size() - at >= 4) {
            uint32_t length = 0;
            std::memcpy(&length, in.data() + at, 4);
            ASSERT_GE(length, static_cast<uint32_t>(kFrameLengthBase));
            if (in.size() - at < 4 + length) break;
            uint8_t* frame = in.data() + at;
            const FRAME_HEADER h = ReadFrameHeader(frame);
            ASSERT_EQ(h.crcFlag, 1);
            ASSERT_TRUE(CheckFrameCrc(frame, 4 + length)) << "frame " << frames + 1;
            ASSERT_EQ(h.serial, lastSerial + 1) << "frame " << frames + 1;
            lastSerial = h.serial;
            ASSERT_EQ(h.fragment, fragment + 1) << "frame " << frames + 1;
            fragment = h.lastFragment ? 0 : h.fragment;
            if (h.kind == QEL_FRAME_MESSAGE && h.fragment == 1) {
                EXPECT_GT(h.messageId, lastPushId);
                lastPushId = h.messageId;
                ++pushes;
            }
            ++frames;
            at += 4 + length;
        }
        in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
    }
    play.join();
    EXPECT_GT(pushes, 100) << "the slow reader heard too little";
    close(fd);
}
