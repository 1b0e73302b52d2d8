// The server's bounds on its connections, met as a peer meets them: over loopback sockets, against the server
// on its thread, and against the real program for what only a process shows (its descriptor limit, signals).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "tests/common/Sanitizers.h"
#include "tests/tableserver/RawConnection.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

std::vector<uint8_t> Joined(const std::vector<PeerBytes>& frames, size_t from = 0, size_t to = SIZE_MAX) {
    std::vector<uint8_t> out;
    for (size_t i = from; i < std::min(to, frames.size()); ++i)
        out.insert(out.end(), frames[i].begin(), frames[i].end());
    return out;
}

// A body of n bytes that does not compress to nothing: the message keeps about its size on the wire.
std::vector<uint8_t> Body(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    return b;
}

// A connection that sends a byte of an unfinished unit every fraction of the stall time is dropped about the
// stall time after its last whole frame: bytes alone are no progress. One whose whole frames come within the
// stall time each is kept, however long its message takes.
TEST(ConnectionBounds, TrickledBytesDoNotKeepAnUnfinishedFrameAlive) {
    TableSettings settings = QuickSettings(4, 3);
    settings.stallMs = 400;
    settings.enterMs = 60000; // only the stall bound is at work here
    CRunningServer server(settings);
    ASSERT_TRUE(server.Started());
    const uint16_t port = server.Server().Port();

    struct Case {
        const char* name;
        std::vector<uint8_t> whole;   // sent at once
        std::vector<uint8_t> trickle; // then one byte at a time
    };
    std::vector<Case> cases;
    cases.push_back({"the greeting", {}, Greeting()});
    {
        CRawClient c(-1);
        cases.push_back({"a frame", Greeting(), Joined(c.Frames(REQ_VERSION, Body(100), true))});
        const std::vector<PeerBytes> parts = c.Frames(REQ_VERSION, Body(3 * kMaxFragment), true);
        std::vector<uint8_t> first = Greeting();
        for (uint8_t b : parts[0])
            first.push_back(b);
        cases.push_back({"the second fragment of a message", first, Joined(parts, 1)});
    }
    std::vector<int> fds;
    for (const Case& c : cases) {
        fds.push_back(Dial(port));
        ASSERT_GE(fds.back(), 0);
        ASSERT_TRUE(SendAll(fds.back(), c.whole));
    }
    const Clock::time_point start = Clock::now();
    std::vector<int64_t> closedAt(cases.size(), -1);
    size_t sent = 0;
    while (MsSince(start) < 3 * settings.stallMs) {
        for (size_t i = 0; i < cases.size(); ++i) {
            if (closedAt[i] >= 0) continue;
            if (sent < cases[i].trickle.size()) send(fds[i], &cases[i].trickle[sent], 1, MSG_NOSIGNAL);
        }
        ++sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(settings.stallMs / 5));
        for (size_t i = 0; i < cases.size(); ++i)
            if (closedAt[i] < 0 && ClosedWithin(fds[i], 1)) closedAt[i] = MsSince(start);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_GE(closedAt[i], 0) << cases[i].name << ": a byte every " << settings.stallMs / 5
                                  << " ms kept it alive";
        EXPECT_GE(closedAt[i], settings.stallMs / 2)
            << cases[i].name << ": dropped long before its stall time";
        close(fds[i]);
    }

}

// Six fragments, each well within the stall time of the one before, the message half as long again as it:
// kept.
TEST(ConnectionBounds, AMessageWhoseFramesComeInTimeIsKeptHoweverLongItTakes) {
    TableSettings settings = QuickSettings(4, 3);
    settings.stallMs = 2000; // a loaded machine may sleep a good deal longer than asked
    settings.enterMs = 60000;
    CRunningServer server(settings);
    ASSERT_TRUE(server.Started());
    CRawClient slow(Dial(server.Server().Port()));
    ASSERT_GE(slow.Fd(), 0);
    ASSERT_TRUE(slow.Greet());
    const std::vector<PeerBytes> parts = slow.Frames(REQ_VERSION, Body(5 * kMaxFragment + 100), true);
    ASSERT_EQ(parts.size(), 6u);
    for (const PeerBytes& f : parts) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settings.stallMs * 3 / 10));
        ASSERT_TRUE(SendAll(slow.Fd(), f));
    }
    EXPECT_TRUE(slow.ReplyWithin(1, 5000)) << "a message whose frames came in time was dropped";
}


// Connections that each hold back the last fragment of a large message, far more of it together than the
// bound: the server holds no more than the bound, the connections holding the most go first (the older of
// two holding as much), and an older one that holds a little, as a client caught mid-frame does, stays.
TEST(ConnectionBounds, UnfinishedMessagesHoldBoundedMemory) {
    TableSettings settings = QuickSettings(4, 5);
    settings.maxHeldBytes = 2 << 20;
    settings.maxPerAddress = 1000; // all of them come from one address
    // Only the held bound may drop them: a slow (sanitizer) build must not see them go for not entering or
    // for stalling.
    settings.enterMs = 600000;
    settings.stallMs = 600000;
    const size_t bound = static_cast<size_t>(settings.maxHeldBytes);
    constexpr int kConnections = 100;
    const size_t residentBefore = ResidentBytes();
    CRunningServer server(settings);
    ASSERT_TRUE(server.Started());
    const uint16_t port = server.Server().Port();

    CRawClient framer(-1);
    const std::vector<PeerBytes> parts = framer.Frames(REQ_VERSION, Body(300 * 1024), true);
    ASSERT_GT(parts.size(), 40u);
    std::vector<uint8_t> unfinished = Greeting();
    const std::vector<uint8_t> allButLast = Joined(parts, 0, parts.size() - 1);
    unfinished.insert(unfinished.end(), allButLast.begin(), allButLast.end());
    // What the server's stream of one of them holds once it read everything.
    size_t each = 0;
    {
        CServerStream stream(DefaultPacketKey().data(), 128, QEL_TRANSFORM_AES, 0, kMaxFragment, true);
        std::vector<PeerMessage> none;
        ASSERT_EQ(stream.Feed(unfinished.data(), unfinished.size(), none), CServerStream::Status::Ok);
        each = stream.Held();
    }
    ASSERT_GT(each * kConnections, 4 * bound) << "the test holds too little";

    CRawClient midFrame(Dial(port));
    ASSERT_TRUE(midFrame.Greet());
    const PeerBytes frame = Joined(midFrame.Frames(REQ_VERSION, Body(100), true));
    ASSERT_TRUE(SendAll(midFrame.Fd(), frame.data(), frame.size() / 2));
    ASSERT_TRUE(server.WaitFor([&](CTableServer& t) { return t.HeldBytes() == frame.size() / 2; }));

    std::vector<int> fds;
    size_t mostHeld = 0;
    auto sample = [&] { server.Call([&] { mostHeld = std::max(mostHeld, server.Server().HeldBytes()); }); };
    for (int i = 0; i < kConnections; ++i) {
        fds.push_back(Dial(port));
        ASSERT_GE(fds.back(), 0);
        SendAll(fds.back(), unfinished); // a dropped one may refuse the rest
        if (i % 5 == 0) sample();
    }
    // Every byte read: the dropped and the held connections account for all of them.
    EXPECT_TRUE(server.WaitFor([&](CTableServer& t) {
        return t.DroppedConnections() + static_cast<long>(t.HeldBytes() / each) >= kConnections;
    })) << "the server did not read what came";
    sample();
    const size_t residentAfter = ResidentBytes();
    EXPECT_LE(mostHeld, bound);
    EXPECT_GE(mostHeld, bound / 2) << "the bound was never approached: the test holds too little";
    // Without the bound the streams kept 100 x 300 KB, in reassembly buffers of up to twice that. A
    // sanitizer's allocator holds freed blocks back, so there the process's size says nothing of the
    // server's.
    if (!kSanitized) {
        EXPECT_LT(residentAfter - std::min(residentAfter, residentBefore), each * kConnections / 2);
    }
    EXPECT_TRUE(ClosedWithin(fds.front(), 1000)) << "the oldest of the largest unfinished messages was kept";
    EXPECT_FALSE(ClosedWithin(fds.back(), 200)) << "the newest unfinished message was dropped";
    EXPECT_FALSE(ClosedWithin(midFrame.Fd(), 200)) << "a connection holding half a small frame was dropped";
    for (int fd : fds)
        close(fd);
}

// A connection from source that is closed again at once; false when it was not made within ms (a full
// backlog makes the kernel retry a connect only a second later).
bool DialBriefly(uint16_t port, const char* source, int ms) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, source, &a.sin_addr);
    bool made = false;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            made = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t len = sizeof error;
            made = poll(&p, 1, ms) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
        }
    }
    close(fd);
    return made;
}

// A flood of connections past the bounds, each closed at once, does not keep the loop from the sessions it
// has: a player's requests are answered all along.
TEST(ConnectionBounds, AFloodOfConnectsLeavesThePlayersServed) {
    TableSettings settings = QuickSettings(4, 11);
    settings.maxConnections = 2;
    settings.enterMs = 600000; // the two served connections never enter; a slow build must not drop them
    CRunningServer server(settings);
    ASSERT_TRUE(server.Started());
    const uint16_t port = server.Server().Port();
    CRawClient player(Dial(port));
    ASSERT_TRUE(player.Greet());
    ASSERT_TRUE(player.Served(5000));
    CRawClient other(Dial(port, 0, "127.0.0.2"));
    ASSERT_TRUE(other.Greet());
    ASSERT_TRUE(other.Served(5000));

    // The flood goes on until the player's requests were answered (or every thread dialled its share): the
    // answers must come while it lasts.
    constexpr int kThreads = 8;
    constexpr long kEach = 2500;
    std::atomic<bool> stop{false};
    std::atomic<long> dialled{0};
    std::vector<std::thread> flood;
    for (int t = 0; t < kThreads; ++t)
        flood.emplace_back([&] {
            for (long i = 0; i < kEach && !stop; ++i)
                if (DialBriefly(port, "127.0.0.2", 50)) ++dialled;
        });
    const Clock::time_point start = Clock::now();
    while (dialled < 200 && MsSince(start) < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool flooding = dialled >= 200;
    int served = 0;
    constexpr int kAsked = 10;
    for (int i = 0; i < kAsked; ++i)
        if (player.Served(20000)) ++served;
    const long dialledMeanwhile = dialled;
    stop = true;
    for (std::thread& t : flood)
        t.join();
    ASSERT_TRUE(flooding) << "the flood never came";
    EXPECT_EQ(served, kAsked);
    EXPECT_LT(dialledMeanwhile, kThreads * kEach) << "the requests were answered only once the flood ended";
    EXPECT_TRUE(server.WaitFor([](CTableServer& t) { return t.RefusedConnections() >= 200; }));
}

// Past the bound of connections from one address, or in all, a new connection is closed at once; the
// earlier ones are served as before.
TEST(ConnectionBounds, ConnectionsPastTheirBoundAreClosedAtOnce) {
    TableSettings settings = QuickSettings(4, 7);
    settings.maxPerAddress = 3;
    settings.maxConnections = 5;
    CRunningServer server(settings);
    ASSERT_TRUE(server.Started());
    const uint16_t port = server.Server().Port();
    struct Case {
        const char* from;
        bool refused;
    };
    const Case cases[] = {{"127.0.0.1", false}, {"127.0.0.1", false},
                          {"127.0.0.1", false}, {"127.0.0.1", true}, // past the address's bound
                          {"127.0.0.2", false}, {"127.0.0.2", false},
                          {"127.0.0.2", true}}; // past the bound in all
    std::vector<std::unique_ptr<CRawClient>> kept;
    long refused = 0;
    for (const Case& c : cases) {
        auto client = std::make_unique<CRawClient>(Dial(port, 0, c.from));
        ASSERT_GE(client->Fd(), 0) << c.from;
        ASSERT_TRUE(client->Greet());
        if (c.refused) {
            EXPECT_TRUE(ClosedWithin(client->Fd(), 2000)) << "connection " << refused + kept.size() + 1;
            ++refused;
            continue;
        }
        EXPECT_TRUE(client->Served(5000)) << "connection " << refused + kept.size() + 1;
        kept.push_back(std::move(client));
    }
    for (auto& client : kept)
        EXPECT_TRUE(client->Served(5000)) << "a connection within the bounds lost its service";
    long counted = 0;
    server.Call([&] { counted = server.Server().RefusedConnections(); });
    EXPECT_EQ(counted, refused);
    // A connection that closes frees its place.
    kept.erase(kept.begin());
    EXPECT_TRUE(server.WaitFor([](CTableServer& t) { return t.SessionCount() == 4; }));
    CRawClient again(Dial(port));
    ASSERT_TRUE(again.Greet());
    EXPECT_TRUE(again.Served(5000));
}

// A connection that never enters goes after the enter time, however busy it is; a looker-on that sends
// nothing goes after its bound; a seated person who sends nothing stays.
TEST(ConnectionBounds, IdleSessionsGoSeatedPeopleStay) {
    TableSettings settings = QuickSettings(3, 9);
    settings.enterMs = 500;
    settings.lookerIdleMs = 700;
    CRunningServer server(settings);
    ASSERT_TRUE(server.Started());
    CRobotClient seated(server.Client(0, false));
    RobotClientOptions o = server.Looker(1);
    CRobotClient looker(o);
    std::string error;
    ASSERT_TRUE(seated.Join(&error)) << error;
    ASSERT_TRUE(looker.Join(&error)) << error;
    const Clock::time_point start = Clock::now();
    CRawClient never(Dial(server.Server().Port()));
    ASSERT_TRUE(never.Greet());
    int64_t neverGone = -1;
    while (MsSince(start) < 3 * settings.lookerIdleMs) {
        if (neverGone < 0 && !never.Served(1000)) neverGone = MsSince(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(neverGone, settings.enterMs / 2) << "dropped before its enter time";
    EXPECT_LT(neverGone, 3 * settings.enterMs) << "a connection that never entered was kept";
    EXPECT_FALSE(looker.Connected()) << "the silent looker-on was kept";
    EXPECT_TRUE(seated.Connected()) << "a seated person was dropped for idleness";
    size_t sessions = 0;
    server.Call([&] { sessions = server.Server().SessionCount(); });
    EXPECT_EQ(sessions, 1u);
}

// ---- the program itself

const std::string kProgram = std::string(VUSK_BINARY_DIR) + "/tools/tableserver/tableserver";

// The table server program with its output on a pipe; with nofile, that descriptor limit. With stopsBlocked
// the stop signals start blocked, as a launcher may leave them: the program must take them up itself, and a
// signal sent before its main runs waits for it instead of ending it by the default action.
struct CServerProcess {
    pid_t pid = -1;
    int out = -1;
    std::string seen;

    CServerProcess(const std::vector<std::string>& args, rlim_t nofile, bool stopsBlocked) {
        std::vector<std::string> all = {kProgram};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
        // Blocked before the fork, so that a signal at once finds the child with them blocked already.
        sigset_t stops, old;
        sigemptyset(&stops);
        sigaddset(&stops, SIGTERM);
        sigaddset(&stops, SIGINT);
        pthread_sigmask(stopsBlocked ? SIG_BLOCK : SIG_UNBLOCK, &stops, &old);
        pid = fork();
        if (pid == 0) {
            dup2(pipeFds[1], 1);
            if (nofile > 0) {
                rlimit limit{nofile, nofile};
                setrlimit(RLIMIT_NOFILE, &limit);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        close(pipeFds[1]);
        out = pipeFds[0];
    }
    ~CServerProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }
    // The port it said it listens on, or 0 after ms.
    uint16_t Port(int ms) {
        const std::string mark = "listening on 127.0.0.1:";
        const Clock::time_point start = Clock::now();
        while (MsSince(start) < ms) {
            const size_t at = seen.find(mark);
            if (at != std::string::npos && seen.find(',', at) != std::string::npos)
                return static_cast<uint16_t>(std::stoi(seen.substr(at + mark.size())));
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char b[512];
            ssize_t n = read(out, b, sizeof b);
            if (n <= 0) return 0;
            seen.append(b, static_cast<size_t>(n));
        }
        return 0;
    }
    // Its exit status within ms (-1: still running, then killed).
    int ExitWithin(int ms) {
        const Clock::time_point start = Clock::now();
        int status = 0;
        while (MsSince(start) < ms) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }
    // Seconds of CPU it used so far.
    double CpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string f;
        long ticks = 0;
        for (int i = 3; i <= 15 && fields >> f; ++i) // utime and stime are the 14th and 15th fields
            if (i >= 14) ticks += std::stol(f);
        return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
};

// Out of descriptors the server does not spin on the connections waiting to be accepted, and once some close
// it serves the next one.
TEST(ConnectionBounds, AtTheDescriptorLimitTheServerRestsThenServesAgain) {
    CServerProcess server({"--port", "0", "--robots", "0", "--no-log", "--max-per-address", "1000"}, 40,
                          false);
    const uint16_t port = server.Port(10000);
    ASSERT_NE(port, 0) << server.seen;
    std::vector<int> fds;
    for (int i = 0; i < 60; ++i) { // about 35 fit under the limit, the rest wait in the backlog
        fds.push_back(Dial(port));
        ASSERT_GE(fds.back(), 0) << i;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double before = server.CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double used = server.CpuSeconds() - before;
    EXPECT_LT(used, 0.3) << "the server spun at its descriptor limit";
    for (int i = 0; i < 40; ++i)
        close(fds[static_cast<size_t>(i)]);
    CRawClient next(Dial(port));
    ASSERT_TRUE(next.Greet());
    EXPECT_TRUE(next.Served(5000)) << "no service once descriptors were free";
    for (size_t i = 40; i < fds.size(); ++i)
        close(fds[i]);
}

// SIGTERM and SIGINT end the program with status 0 at any moment: before it listens (sent at once, while
// its main may not run yet), while robots play rounds at full speed, whatever its loop holds then.
TEST(ConnectionBounds, StopSignalsEndTheProgramCleanlyAtAnyMoment) {
    const std::vector<std::string> args = {"--port",        "0", "--tables",     "4", "--robots",      "4",
                                           "--robot-delay", "0", "--deal-delay", "0", "--trick-delay", "0",
                                           "--no-log"};
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 24; ++attempt) {
        const int signal = attempt % 2 ? SIGINT : SIGTERM;
        const bool afterListening = attempt % 4 >= 2;
        const int delayMs = attempt < 4 ? 0 : static_cast<int>(random() % 150);
        CServerProcess server(args, 0, !afterListening);
        ASSERT_GT(server.pid, 0);
        if (afterListening) {
            ASSERT_NE(server.Port(10000), 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(server.pid, signal);
        EXPECT_EQ(server.ExitWithin(5000), 0)
            << (signal == SIGINT ? "SIGINT " : "SIGTERM ") << delayMs << " ms after "
            << (afterListening ? "it listened" : "its start");
    }
}

} // namespace
