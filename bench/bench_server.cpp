// The rules engine's server side: whole seeded robot rounds per second, and the robot's decision time for a
// lead and a follow against a full hand.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include <memory>

#include "bench/BenchSummary.h"
#include "rules/RobotBrain.h"
#include "rules/User.h"
#include "rules/VuSkRule.h"
#include "tools/selfplay/SelfPlay.h"

namespace {

// One CSelfPlay seeded with 7 serves the whole run, so every iteration plays a further round of
// the same sequence instead of repeating the first; building it stays outside the timing.
void BM_SelfPlayRound(benchmark::State& state) {
    CSelfPlay play(7);
    play.SetChecks(false);
    std::string error;
    for (auto _ : state) {
        if (!play.PlayRound(&error)) state.SkipWithError(error.c_str());
    }
    // One item is one round, which yields the items_per_second counter that main looks up by this
    // benchmark's name; without real time requested, the rate is taken over CPU time.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelfPlayRound)->Unit(benchmark::kMicrosecond);

// Starts from the same seed as BM_SelfPlayRound but leaves the checks at their default, so the gap
// between the two rates is the price of checking.
void BM_SelfPlayRoundChecked(benchmark::State& state) {
    CSelfPlay play(7);
    std::string error;
    for (auto _ : state) {
        if (!play.PlayRound(&error)) state.SkipWithError(error.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelfPlayRoundChecked)->Unit(benchmark::kMicrosecond);

// A table at its first trick: every hand full (38 cards, the banker's after burying).
std::unique_ptr<CVuSkRule> TableAtFirstTrick(uint64_t seed) {
    auto rules = std::make_unique<CVuSkRule>();
    rules->SetIniPath("");
    rules->SetRandomSeed(seed);
    for (int c = 0; c < 4; ++c)
        rules->SeatPlayer(c, new CUser(10 + c, 0));
    int start[2] = {0, 0};
    rules->StartGame(start, 0);
    START_PARAMS p;
    p.p[12] = INT_MIN;
    p.p[13] = p.p[14] = p.p[15] = INT_MAX;
    int out = -1;
    rules->CheckStart(&out, p);
    int done = 0;
    while (!done) {
        // The chair is read anew on each pass because the turn moves with every recorded bid;
        // RecordBid ends the loop through done.
        CCardRule::BID_REQUEST b{rules->GetCurrentChair(), 1, 0};
        rules->RecordBid(&b, &done);
    }
    rules->EndAuction();
    // Banker and level are read only once the auction has ended, since the trump call below names
    // both: the caller's chair and the card of suit 3 at that level.
    int banker = rules->GetBankerChair();
    int L = rules->GetLevelRankValue();
    CCardRule::TRUMP_REQUEST call{banker, rules->CardIdOf(3, L), 3, L, 1, -1};
    rules->RecordTrumpCall(&call);
    rules->EndCalling();
    CCardRule::BURY_REQUEST bury;
    bury.chair = banker;
    CRobotBrain(*rules).BuryFor(banker, bury.ids);
    rules->FinishBottom(&bury);
    return rules;
}

// No play is submitted inside the loop, so each iteration decides the same opening lead from the
// same full hand.
void BM_RobotLead(benchmark::State& state) {
    auto rules = TableAtFirstTrick(11);
    CCardRule::PLAY_RECORD play;
    play.chair = rules->GetCurrentChair();
    for (auto _ : state) {
        rules->AutoPlay(&play);
        benchmark::DoNotOptimize(play.ids[0]);
    }
}
BENCHMARK(BM_RobotLead)->Unit(benchmark::kMicrosecond);

void BM_RobotFollow(benchmark::State& state) {
    auto rules = TableAtFirstTrick(11);
    CCardRule::PLAY_RECORD lead;
    lead.chair = rules->GetCurrentChair();
    rules->AutoPlay(&lead);
    CVuSkRule::PLAY_OUTCOME o;
    // Submitting the untimed lead puts the table into the follow; the chair to time is therefore
    // asked for again afterwards.
    rules->SubmitPlay(lead.chair, lead.ids, lead.count, &o, nullptr);
    CCardRule::PLAY_RECORD play;
    play.chair = rules->GetCurrentChair();
    for (auto _ : state) {
        rules->AutoPlay(&play);
        benchmark::DoNotOptimize(play.ids[0]);
    }
}
BENCHMARK(BM_RobotFollow)->Unit(benchmark::kMicrosecond);

// The robot's hand order for a hand of n cards (ids in deck order, as the table hands them over).
void BM_RobotSort(benchmark::State& state) {
    CVuSkRule rules;
    rules.SetIniPath("");
    uint64_t seed = 3;
    std::vector<std::vector<int>> hands;
    for (int k = 0; k < 64; ++k) {
        std::vector<int> deck(CARD_IDS);
        for (int i = 0; i < CARD_IDS; ++i)
            deck[static_cast<size_t>(i)] = i;
        // Fisher-Yates from the top down: at i = 5 the partner is drawn from 0 to 5, so a card may
        // stay where it is. The fixed starting seed gives every run the same 64 hands.
        for (int i = CARD_IDS - 1; i > 0; --i)
            std::swap(deck[static_cast<size_t>(i)],
                      deck[CRobotBrain::NextRandom(seed) % static_cast<uint32_t>(i + 1)]);
        deck.resize(static_cast<size_t>(state.range(0)));
        hands.push_back(deck);
    }
    int out[CARD_IDS];
    size_t i = 0;
    for (auto _ : state) {
        // The mask works because there are 64 hands, a power of two: i = 64 wraps to hand 0.
        const std::vector<int>& h = hands[i++ & 63];
        rules.SortForAutoPlay(h.data(), out, static_cast<int>(h.size()), 3, 9);
        benchmark::DoNotOptimize(out[0]);
    }
}
BENCHMARK(BM_RobotSort)->Arg(10)->Arg(20)->Arg(38);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CBenchSummary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // If a filter left this benchmark out, Counter returns -1 and PrintGoal prints nothing. A
    // missed goal shows only in the text; the exit code stays 0.
    PrintGoal("self-play rounds per second, one core", reporter.Counter("BM_SelfPlayRound", "items_per_second"),
              "rounds/s", Better::Higher, 5000);
    const double checked = reporter.Counter("BM_SelfPlayRoundChecked", "items_per_second");
    if (checked >= 0) std::printf("with the harness's checks after every step: %.0f rounds/s\n", checked);
    benchmark::Shutdown();
    return 0;
}
