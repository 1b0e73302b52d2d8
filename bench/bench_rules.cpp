// Speed of the client's rule calls: classification, the follow and throw checks and sorting a hand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <numeric>
#include <random>
#include <vector>

#include "game/model/CardSet.h"
#include "rules/VuSkRule.h"

namespace {

constexpr int kTrump = 2, kLevel = 9;

class BenchRules : public CVuSkRule {
  public:
    explicit BenchRules(int options) {
        SetIniPath("");
        Reset(1);
        SetOptions(options);
    }
};

struct Deal {
    std::vector<int> hands[4]; // 48 ids each (38 + a bottom's worth)
};

Deal MakeDeal(std::mt19937& rng) {
    std::vector<int> deck(162);
    std::iota(deck.begin(), deck.end(), 0);
    std::shuffle(deck.begin(), deck.end(), rng);
    Deal d;
    for (int c = 0; c < 4; ++c)
        d.hands[c].assign(deck.begin() + c * 38, deck.begin() + c * 38 + 38);
    d.hands[0].insert(d.hands[0].end(), deck.begin() + 152, deck.end());
    for (int c = 1; c < 4; ++c)
        d.hands[c].resize(48, -1);
    return d;
}

// n cards of the hand's longest logical suit, or of any suit when it is short.
std::vector<int> PlayFrom(CVuSkRule& r, const std::vector<int>& hand, int n) {
    std::vector<int> by[5];
    for (int id : hand)
        if (id >= 0) by[r.LogicalSuit(id, kTrump, kLevel)].push_back(id);
    int best = 0;
    for (int s = 1; s < 5; ++s)
        if (by[s].size() > by[best].size()) best = s;
    std::vector<int> play = by[best];
    std::sort(play.begin(), play.end(),
              [&](int a, int b) { return r.CompareCards(a, b, kTrump, kLevel) < 0; });
    for (int id : hand)
        if ((int)play.size() < n && std::find(play.begin(), play.end(), id) == play.end() && id >= 0)
            play.push_back(id);
    play.resize(n);
    play.resize(64, -1);
    return play;
}

void BM_ClassifyPlay(benchmark::State& state) {
    BenchRules r(0x35440);
    std::mt19937 rng(1);
    int n = (int)state.range(0);
    std::vector<std::vector<int>> plays;
    for (int i = 0; i < 256; ++i)
        plays.push_back(PlayFrom(r, MakeDeal(rng).hands[0], n));
    size_t i = 0;
    for (auto _ : state) {
        const auto& p = plays[i++ & 255];
        benchmark::DoNotOptimize(r.GetCardType(p.data(), 64, kTrump, kLevel));
    }
}
BENCHMARK(BM_ClassifyPlay)->DenseRange(2, 12, 2)->Arg(3)->Arg(5);

// A pair and a tractor of pairs, the plays a table sees most.
void BM_ClassifyStructured(benchmark::State& state) {
    BenchRules r(0x35440);
    std::vector<int> tractor = {0, 13, 1, 14, 2, 15};
    tractor.resize(64, -1);
    for (auto _ : state)
        benchmark::DoNotOptimize(r.GetCardType(tractor.data(), 64, kTrump, kLevel));
}
BENCHMARK(BM_ClassifyStructured);

void FollowCheck(benchmark::State& state, int options) {
    BenchRules r(options);
    std::mt19937 rng(2);
    struct Case {
        std::vector<int> hand, lead, follow;
        int suit;
    };
    std::vector<Case> cases;
    int leadCount = (int)state.range(0);
    for (int i = 0; i < 256; ++i) {
        Deal d = MakeDeal(rng);
        Case c;
        c.hand = d.hands[0];
        c.lead = PlayFrom(r, d.hands[1], leadCount);
        c.suit = r.LogicalSuit(c.lead[0], kTrump, kLevel);
        c.follow.assign(48, -1);
        r.FillFollow(c.hand.data(), 48, c.follow.data(), c.suit, leadCount, c.lead.data(), kTrump, kLevel);
        cases.push_back(c);
    }
    size_t i = 0;
    for (auto _ : state) {
        const Case& c = cases[i++ & 255];
        benchmark::DoNotOptimize(r.SameStructure(c.hand.data(), 48, c.follow.data(), leadCount, c.suit,
                                                 leadCount, c.lead.data(), kTrump, kLevel));
    }
}
void BM_FollowCheck(benchmark::State& state) {
    FollowCheck(state, 0x35440);
}
void BM_FollowCheckStrict(benchmark::State& state) {
    FollowCheck(state, 0x35440 | 0x20);
}
BENCHMARK(BM_FollowCheck)->Arg(2)->Arg(6);
BENCHMARK(BM_FollowCheckStrict)->Arg(2)->Arg(6);

void BM_AutoFollow(benchmark::State& state) {
    BenchRules r(0x35440 | 0x20);
    std::mt19937 rng(3);
    Deal d = MakeDeal(rng);
    std::vector<int> lead = PlayFrom(r, d.hands[1], 4);
    int suit = r.LogicalSuit(lead[0], kTrump, kLevel);
    std::vector<int> out(48);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            r.FillFollow(d.hands[0].data(), 48, out.data(), suit, 4, lead.data(), kTrump, kLevel));
}
BENCHMARK(BM_AutoFollow);

// The server's throw check against the other three hands.
void BM_ThrowCheck(benchmark::State& state) {
    BenchRules r(0x35440);
    std::mt19937 rng(4);
    struct Case {
        int hands[8][64];
        std::vector<int> thr;
    };
    std::vector<Case> cases(64);
    int n = (int)state.range(0);
    for (Case& c : cases) {
        Deal d = MakeDeal(rng);
        std::memset(c.hands, 0, sizeof(c.hands));
        for (int ch = 0; ch < 4; ++ch)
            r.IdsToKinds(d.hands[ch].data(), 48, c.hands[ch]);
        c.thr = PlayFrom(r, d.hands[0], n);
    }
    int out[64];
    size_t i = 0;
    for (auto _ : state) {
        Case& c = cases[i++ & 63];
        benchmark::DoNotOptimize(r.CheckThrowIds(c.thr.data(), 0, c.hands, 0, out, kTrump, kLevel));
    }
}
BENCHMARK(BM_ThrowCheck)->Arg(3)->Arg(6)->Arg(10);

// The client's lead check of a throw with the beat check switched on (against its own hand).
void BM_LeadCheckThrow(benchmark::State& state) {
    BenchRules r(0x35440 & ~0x10000);
    std::mt19937 rng(5);
    std::vector<std::vector<int>> hands, throws;
    for (int i = 0; i < 64; ++i) {
        Deal d = MakeDeal(rng);
        hands.push_back(d.hands[0]);
        std::vector<int> t = PlayFrom(r, d.hands[0], 5);
        t.resize(48);
        throws.push_back(t);
    }
    size_t i = 0;
    for (auto _ : state) {
        size_t k = i++ & 63;
        benchmark::DoNotOptimize(r.CheckLeadEx(hands[k].data(), throws[k].data(), 48, kTrump, kLevel));
    }
}
BENCHMARK(BM_LeadCheckThrow);

// The hand sort as the rules give it (their rank table, kept per trump, level and options) beside a rank
// table built here once and a plain sort by it, and the sort that asks CompareCards at every comparison.
std::vector<int> SortHand() {
    std::mt19937 rng(6);
    return MakeDeal(rng).hands[0];
}

// The client's hand sort: the display order's table under the key card of the trump suit and level.
const int kKeyCard = BenchRules(0x35440).CardIdOf(kTrump, kLevel);

void BM_Sort48(benchmark::State& state) {
    const CCardOrderTable order(kKeyCard);
    std::vector<int> hand = SortHand();
    std::vector<int> work;
    for (auto _ : state) {
        work = hand;
        order.Sort(work.data(), static_cast<int>(work.size()));
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_Sort48);

// The anchor: a rank table made here from the same order, and std::sort by it.
void BM_Sort48RankTable(benchmark::State& state) {
    std::vector<int> order(162);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [](int a, int b) { return CompareCardOrder(a, b, kKeyCard) < 0; });
    unsigned char rank[162] = {};
    for (size_t i = 1; i < order.size(); ++i)
        rank[order[i]] = static_cast<unsigned char>(
            rank[order[i - 1]] + (CompareCardOrder(order[i - 1], order[i], kKeyCard) < 0 ? 1 : 0));
    std::vector<int> hand = SortHand();
    std::vector<int> work;
    for (auto _ : state) {
        work = hand;
        std::sort(work.begin(), work.end(), [&rank](int a, int b) { return rank[a] < rank[b]; });
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_Sort48RankTable);

void BM_Sort48ByCompareCardOrder(benchmark::State& state) {
    std::vector<int> hand = SortHand();
    std::vector<int> work;
    for (auto _ : state) {
        work = hand;
        std::sort(work.begin(), work.end(), [](int a, int b) { return CompareCardOrder(a, b, kKeyCard) < 0; });
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_Sort48ByCompareCardOrder);

// Console output as usual, and each run's time per iteration kept for the ratio at the end (the median's
// when repetitions are asked for).
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Iteration && nsPerIter.count(name) && r.repetitions > 1) continue;
            nsPerIter[name] = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMicrosecond ? 1e3 : 1.0);
        }
    }
    std::map<std::string, double> nsPerIter;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.nsPerIter.find("BM_Sort48"), anchor = reporter.nsPerIter.find("BM_Sort48RankTable");
    if (ours != reporter.nsPerIter.end() && anchor != reporter.nsPerIter.end() && ours->second > 0) {
        double ratio = anchor->second / ours->second;
        std::printf("\nsort of a 48-card hand: %.0f ns, rank-table anchor %.0f ns\n", ours->second,
                    anchor->second);
        std::printf("ratio (anchor time / ours)   %6.2f  (target >= 0.50) %s\n", ratio,
                    ratio >= 0.5 ? "ok" : "BELOW TARGET");
    }
    benchmark::Shutdown();
    return 0;
}
