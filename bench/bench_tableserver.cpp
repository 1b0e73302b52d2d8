// The table server beside its yardsticks, each ratio printed at the end:
// - a hundred tables of server robots on the server's one thread, against in-process self-play (rounds per
//   second, same rules, same robot);
// - four robot clients over loopback, against the same round's bytes replayed between two bare sockets (the
//   floor of the transport), with the server's sends and the waited requests per round;
// - the longest pass of the loop at 100 and 1,000 tables at zero delays (how long a socket may wait);
// - the memory one table costs and one waited request's round trip;
// - one table of robots watched by 200 looker-ons that read: the server's CPU per round.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSummary.h"
#include "tools/peer/Loopback.h"
#include "tools/selfplay/SelfPlay.h"
#include "tools/tableserver/RobotClient.h"
#include "tools/tableserver/TableServer.h"

namespace {

TableSettings Quick(int tables, int robots) {
    TableSettings s;
    s.port = 0;
    s.tables = tables;
    s.robots = robots;
    s.robotDelayMs = s.dealDelayMs = s.trickDelayMs = 0;
    s.log = false;
    s.seed = 7;
    return s;
}

// A server on its own thread with four robot clients in the chairs of table 0.
struct FourClients {
    explicit FourClients(benchmark::State& state) : server(Quick(1, 0)) {
        if (!server.Start()) {
            state.SkipWithError("cannot listen");
            return;
        }
        loop = std::thread([this] { server.Run(); });
        for (int c = 0; c < 4; ++c) {
            RobotClientOptions o;
            o.port = server.Port();
            o.chair = c;
            o.userId = 100 + c;
            o.packetKey = DefaultPacketKey();
            clients.push_back(std::make_unique<CRobotClient>(o));
            std::string error;
            if (!clients.back()->Join(&error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            clients.back()->SendReady();
        }
        ok = true;
    }
    ~FourClients() {
        for (auto& c : clients)
            c->Close();
        if (loop.joinable()) {
            server.Stop();
            loop.join();
        }
    }
    // One round on four threads; false when a client failed.
    bool PlayRound() {
        bool failed = false;
        std::vector<std::thread> threads;
        for (auto& c : clients)
            threads.emplace_back([&c, &failed, this] {
                std::string error;
                if (!first) c->SendReady(); // a client stops at the result, before its next ready
                if (!c->PlayRounds(1, 20000, &error)) {
                    std::fprintf(stderr, "chair %d: %s\n", c->Chair(), error.c_str());
                    failed = true;
                }
            });
        for (auto& t : threads)
            t.join();
        first = false;
        return !failed;
    }
    CTableServer server;
    std::thread loop;
    std::vector<std::unique_ptr<CRobotClient>> clients;
    bool ok = false;
    bool first = true;
};

void BM_LoopbackRoundFourClients(benchmark::State& state) {
    FourClients table(state);
    if (!table.ok) return;
    table.server.Call([&] { table.server.ResetCounters(); });
    int snapshotsBefore = 0;
    for (auto& c : table.clients)
        snapshotsBefore += c->Snapshots();
    for (auto _ : state)
        if (!table.PlayRound()) return state.SkipWithError("a client failed");
    CTableServer::Counters n;
    table.server.Call([&] { n = table.server.GetCounters(); });
    int snapshots = -snapshotsBefore;
    for (auto& c : table.clients)
        snapshots += c->Snapshots();
    const double rounds = static_cast<double>(state.iterations());
    state.counters["sends_per_round"] = static_cast<double>(n.sends) / rounds;
    state.counters["waited_per_round"] = static_cast<double>(n.waitedRequests) / rounds;
    state.counters["snapshots_per_round"] = snapshots / rounds;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoopbackRoundFourClients)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor of the loopback round: the bytes one round of four clients moved through the server's sockets,
// in their order and with their send and receive sizes, replayed over one bare loopback connection between
// two threads (no codec, no framing, no rules).
std::vector<int32_t> RecordOneRound(benchmark::State& state) {
    std::vector<int32_t> trace;
    FourClients table(state);
    if (!table.ok) return trace;
    if (!table.PlayRound()) { // the first round also carries the readies sent at the join
        state.SkipWithError("a client failed");
        return trace;
    }
    table.server.Call([&] { table.server.SetWireTrace(&trace); });
    if (!table.PlayRound()) state.SkipWithError("a client failed");
    table.server.Call([&] { table.server.SetWireTrace(nullptr); });
    return trace;
}

bool Exactly(int fd, char* buffer, size_t n, bool write) {
    while (n > 0) {
        ssize_t got = write ? send(fd, buffer, n, MSG_NOSIGNAL) : recv(fd, buffer, n, 0);
        if (got <= 0) return false;
        n -= static_cast<size_t>(got);
    }
    return true;
}

void BM_LoopbackBareSocketsAnchor(benchmark::State& state) {
    const std::vector<int32_t> trace = RecordOneRound(state);
    if (trace.empty()) return;
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return state.SkipWithError("cannot listen");
    int client = Dial(ntohs(a.sin_port));
    if (client < 0) return state.SkipWithError("connect");
    int server = accept(listener, nullptr, nullptr);
    close(listener);
    int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // +n: the client side writes n bytes that the server side reads; -n the other way.
    auto replay = [&trace](int fd, bool serverSide) {
        std::vector<char> buffer(1 << 20);
        for (int32_t n : trace) {
            const bool write = (n < 0) == serverSide;
            if (!Exactly(fd, buffer.data(), static_cast<size_t>(std::abs(n)), write)) return false;
        }
        return true;
    };
    long sends = 0;
    for (int32_t n : trace)
        sends += n < 0 ? 1 : 0;
    bool failed = false;
    for (auto _ : state) {
        std::thread peer([&] { failed = !replay(server, true) || failed; });
        if (!replay(client, false)) failed = true;
        peer.join();
        if (failed) break;
    }
    close(client);
    close(server);
    if (failed) state.SkipWithError("replay failed");
    state.counters["sends_per_round"] = static_cast<double>(sends);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoopbackBareSocketsAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

// One waited request (the table image) over loopback: the floor under every turn of a client. Fewer requests
// than the server's flood bound allows one connection in a second.
void BM_SnapshotRoundTrip(benchmark::State& state) {
    CTableServer server(Quick(1, 3));
    if (!server.Start()) return state.SkipWithError("cannot listen");
    std::thread loop([&] { server.Run(); });
    RobotClientOptions o;
    o.port = server.Port();
    o.userId = 100;
    o.packetKey = DefaultPacketKey();
    o.act = false;
    CRobotClient client(o);
    std::string error;
    if (client.Join(&error)) {
        GAME_TABLE_INFO g;
        for (auto _ : state)
            if (!client.Snapshot(g)) state.SkipWithError("snapshot failed");
    } else {
        state.SkipWithError(error.c_str());
    }
    client.Close();
    server.Stop();
    loop.join();
}
BENCHMARK(BM_SnapshotRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(5000);

// In-process self-play of the hundred tables' own deals: table i deals from seed 7 + i (Quick's seed), and
// deals differ in length, so the anchor plays the same seeds in turn.
void BM_SelfPlayRoundForComparison(benchmark::State& state) {
    const int tables = 100;
    std::vector<std::unique_ptr<CSelfPlay>> plays;
    for (int i = 0; i < tables; ++i) {
        plays.push_back(std::make_unique<CSelfPlay>(7 + i));
        plays.back()->SetChecks(false);
    }
    std::string error;
    size_t next = 0;
    for (auto _ : state) {
        if (!plays[next]->PlayRound(&error)) state.SkipWithError(error.c_str());
        next = (next + 1) % plays.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelfPlayRoundForComparison)->Unit(benchmark::kMicrosecond);

// Heap bytes per table of a server whose tables have played a round each (so every buffer has grown).
void BM_MemoryPerTable(benchmark::State& state) {
    const int tables = 100;
    for (auto _ : state) {
        size_t before = mallinfo2().uordblks;
        auto server = std::make_unique<CTableServer>(Quick(tables, 4));
        long rounds = 0;
        while (rounds < tables) {
            server->RunOnce(0);
            rounds = 0;
            for (int t = 0; t < tables; ++t)
                rounds += server->Table(t).GetStats().rounds > 0 ? 1 : 0;
        }
        size_t after = mallinfo2().uordblks;
        state.counters["bytes_per_table"] = static_cast<double>(after - before) / tables;
        benchmark::DoNotOptimize(server);
    }
}
BENCHMARK(BM_MemoryPerTable)->Unit(benchmark::kMillisecond)->Iterations(1);

long RoundsOf(CTableServer& server) {
    long total = 0;
    for (int t = 0; t < server.TableCount(); ++t)
        total += server.Table(t).GetStats().rounds;
    return total;
}

// Each iteration: a round's worth of play on every table of the server, however the passes cut it.
void PlayRoundsOfEveryTable(benchmark::State& state, CTableServer& server) {
    long target = 0;
    for (auto _ : state) {
        target += server.TableCount();
        while (RoundsOf(server) < target)
            server.RunOnce(0);
    }
    state.SetItemsProcessed(RoundsOf(server));
}

// A hundred tables of server robots on one thread: rounds per second over all of them. One iteration is one
// round's worth of play on every table (a hundred rounds), however the passes cut it.
void BM_HundredTablesOneThread(benchmark::State& state) {
    CTableServer server(Quick(100, 4));
    PlayRoundsOfEveryTable(state, server);
}
BENCHMARK(BM_HundredTablesOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The loop's passes with many tables of robots at zero delays: a pass is the longest any socket waits.
void BM_LongestPass(benchmark::State& state) {
    CTableServer server(Quick(static_cast<int>(state.range(0)), 4));
    PlayRoundsOfEveryTable(state, server);
    state.counters["longest_pass_ms"] = static_cast<double>(server.GetCounters().longestPassNs) / 1e6;
    state.counters["passes"] = static_cast<double>(server.GetCounters().passes);
}
BENCHMARK(BM_LongestPass)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Looker-ons that only read: a bare socket each that greets, enters as a looker-on of a chair and then drains
// whatever comes, all on one thread of their own (which also connects them, while the server's loop accepts).
class CReadingLookers {
  public:
    CReadingLookers(uint16_t port, int n) : m_port(port), m_count(n) {
        m_thread = std::thread([this] {
            Connect();
            Drain();
        });
    }
    ~CReadingLookers() {
        m_stop = true;
        m_thread.join();
        for (int fd : m_fds)
            close(fd);
    }
    bool Failed() const { return m_failed; }

  private:
    void Connect() {
        CPacketCodec codec(DefaultPacketKey().data(), 128, QEL_TRANSFORM_AES, 0);
        for (int i = 0; i < m_count && !m_stop; ++i) {
            const int fd = Dial(m_port);
            if (fd < 0) {
                m_failed = true;
                return;
            }
            m_fds.push_back(fd);
            std::vector<uint8_t> out = Greeting();
            ENTER_GAME_USER enter{};
            enter.userId = 1000 + i;
            enter.chair = i % 4;
            enter.lookOn = 1;
            proto::BodyWriter body(kEnterGameBody);
            body.PutRecord(0, enter);
            int32_t serial = 0;
            for (const PeerBytes& f : BuildServerFrames(codec, serial, QEL_FRAME_MESSAGE, 1, 0, REQ_ENTER_GAME,
                                                        body.Data().data(), body.Data().size(), kMaxFragment,
                                                        true))
                out.insert(out.end(), f.begin(), f.end());
            if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) {
                m_failed = true;
                return;
            }
        }
    }
    void Drain() {
        std::vector<pollfd> fds;
        for (int fd : m_fds)
            fds.push_back({fd, POLLIN, 0});
        std::vector<char> buffer(1 << 16);
        while (!m_stop) {
            if (poll(fds.data(), fds.size(), 20) <= 0) continue;
            for (pollfd& p : fds)
                if (p.revents & POLLIN) (void)recv(p.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        }
    }
    uint16_t m_port;
    int m_count;
    std::vector<int> m_fds;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
};

int64_t ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// One table of server robots at zero delays with 200 looker-ons that read everything pushed to them: every
// push of a round goes to 200 connections. The loop runs on this thread, so its CPU time is the server's.
void BM_TableWithLookers(benchmark::State& state) {
    const int lookers = static_cast<int>(state.range(0));
    TableSettings settings = Quick(1, 4);
    settings.maxOutBytes = 64 << 20; // the bench measures the pushes, not a drop of a reader left behind
    settings.maxPerAddress = lookers + 8; // all of them come from loopback
    CTableServer server(settings);
    if (!server.Start()) return state.SkipWithError("cannot listen");
    CReadingLookers readers(server.Port(), lookers);
    // Until every looker-on has entered; the robots may play meanwhile.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.Table(0).LookerCount() < static_cast<size_t>(lookers)) {
        if (readers.Failed() || std::chrono::steady_clock::now() > until)
            return state.SkipWithError("looker-ons did not enter");
        server.RunOnce(1);
    }
    const long roundsBefore = server.Table(0).GetStats().rounds;
    long target = roundsBefore;
    server.ResetCounters();
    const int64_t cpuBefore = ThreadCpuNs();
    for (auto _ : state) {
        ++target;
        // A pass with nothing to do waits (up to 1 ms) instead of spinning, so that the CPU time counted is
        // the pushes' and not a loop waiting on the readers.
        while (server.Table(0).GetStats().rounds < target)
            server.RunOnce(1);
    }
    const double rounds = static_cast<double>(server.Table(0).GetStats().rounds - roundsBefore);
    state.counters["server_cpu_ms_per_round"] = static_cast<double>(ThreadCpuNs() - cpuBefore) / 1e6 / rounds;
    state.counters["sessions_left"] = static_cast<double>(server.SessionCount()); // none dropped: 200
    state.counters["sends_per_round"] = static_cast<double>(server.GetCounters().sends) / rounds;
    state.SetItemsProcessed(static_cast<int64_t>(rounds));
}
// Rounds differ in cost: a fixed number of them for each figure.
constexpr int kLookerRounds = 30;
BENCHMARK(BM_TableWithLookers)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kLookerRounds);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CBenchSummary s;
    benchmark::RunSpecifiedBenchmarks(&s);
    std::printf("\n");
    PrintRatio("100 tables, one thread / self-play of their deals",
               s.Counter("BM_HundredTablesOneThread/real_time", "items_per_second"),
               s.Counter("BM_SelfPlayRoundForComparison", "items_per_second"), "rounds/s", Better::Higher, 1.0);
    const std::string loopback = "BM_LoopbackRoundFourClients/real_time";
    // The bare sockets carry a round's bytes without any robot's thinking: a floor, not the same work.
    PrintRatio("four clients over loopback / bare-socket floor", s.Counter(loopback, "items_per_second"),
               s.Counter("BM_LoopbackBareSocketsAnchor/real_time", "items_per_second"), "rounds/s", Better::Higher,
               0);
    PrintGoal("four clients over loopback", s.Counter(loopback, "items_per_second"), "rounds/s", Better::Higher,
              200);
    if (s.Counter(loopback, "sends_per_round") >= 0)
        std::printf("%-46s per round %.1f sends, %.1f waited requests, %.1f snapshots\n", "",
                    s.Counter(loopback, "sends_per_round"), s.Counter(loopback, "waited_per_round"),
                    s.Counter(loopback, "snapshots_per_round"));
    for (const char* tables : {"100", "1000"})
        PrintGoal((std::string("longest pass at ") + tables + " tables").c_str(),
                  s.Counter(std::string("BM_LongestPass/") + tables + "/iterations:3/real_time", "longest_pass_ms"),
                  "ms", Better::Lower, 10);
    const std::string lookers =
        "BM_TableWithLookers/200/iterations:" + std::to_string(kLookerRounds) + "/real_time";
    if (s.Counter(lookers, "server_cpu_ms_per_round") >= 0)
        std::printf("%-46s %.2f ms of server CPU per round, %.1f rounds/s\n", "one table with 200 reading looker-ons",
                    s.Counter(lookers, "server_cpu_ms_per_round"), s.Counter(lookers, "items_per_second"));
    benchmark::Shutdown();
    return 0;
}
