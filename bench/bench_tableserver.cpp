// The table server: rounds per second with four robot clients over loopback and no delays (to hold against
// the in-process self-play rate of bench_server), the memory one table costs, and a hundred tables of
// server robots on the server's one thread.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>

#include <memory>
#include <thread>
#include <vector>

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

void BM_LoopbackRoundFourClients(benchmark::State& state) {
    CTableServer server(Quick(1, 0));
    if (!server.Start()) return state.SkipWithError("cannot listen");
    std::thread loop([&] { server.Run(); });
    std::vector<std::unique_ptr<CRobotClient>> clients;
    for (int c = 0; c < 4; ++c) {
        RobotClientOptions o;
        o.port = server.Port();
        o.chair = c;
        o.userId = 100 + c;
        o.packetKey = DefaultPacketKey();
        clients.push_back(std::make_unique<CRobotClient>(o));
        std::string error;
        if (!clients.back()->Join(&error)) {
            server.Stop();
            loop.join();
            return state.SkipWithError(error.c_str());
        }
        clients.back()->SendReady();
    }
    bool failed = false;
    bool first = true;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (auto& c : clients)
            threads.emplace_back([&c, &failed, first] {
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
        if (failed) break;
    }
    for (auto& c : clients)
        c->Close();
    server.Stop();
    loop.join();
    if (failed) state.SkipWithError("a client failed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoopbackRoundFourClients)->Unit(benchmark::kMillisecond)->UseRealTime();

// One waited request (the table image) over loopback: the floor under every turn of a client.
void BM_SnapshotRoundTrip(benchmark::State& state) {
    CTableServer server(Quick(1, 3));
    if (!server.Start()) return state.SkipWithError("cannot listen");
    std::thread loop([&] { server.Run(); });
    RobotClientOptions o;
    o.port = server.Port();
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
BENCHMARK(BM_SnapshotRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SelfPlayRoundForComparison(benchmark::State& state) {
    CSelfPlay play(7);
    play.SetChecks(false);
    std::string error;
    for (auto _ : state)
        if (!play.PlayRound(&error)) state.SkipWithError(error.c_str());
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

// A hundred tables of server robots on one thread: rounds per second over all of them.
void BM_HundredTablesOneThread(benchmark::State& state) {
    const int tables = 100;
    CTableServer server(Quick(tables, 4));
    long last = 0;
    for (auto _ : state) {
        long target = last + tables;
        long total = 0;
        while (total < target) {
            server.RunOnce(0);
            total = 0;
            for (int t = 0; t < tables; ++t)
                total += server.Table(t).GetStats().rounds;
        }
        last = total;
    }
    state.SetItemsProcessed(last);
}
BENCHMARK(BM_HundredTablesOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
