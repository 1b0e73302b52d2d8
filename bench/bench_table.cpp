// The drawn table: a full paint of the table view and a played block's
// partial repaint on its scene, mid-round, on a normal (1920 x 1080 window) and a small
// screen (1024 x 600), the deal and the flight steps, and the CPU time of a
// whole round (the client's resident memory is bench_start's: the real client
// beside a bare window). Offscreen; the program folder beside the bench holds
// the pictures and skins.
#include <benchmark/benchmark.h>

#include "framework/GameSkinIni.h"
#include "bench/BenchSummary.h"
#include "game/anim/Timing.h"
#include "game/net/NotifyHandler.h"
#include "game/paint/PaintThreads.h"
#include "protocol/Body.h"
#include "protocol/GameCodes.h"
#include "rules/TableRecords.h"
#include "game/app/MainFrame.h"
#include "game/app/VuSkApp.h"
#include "game/model/CardList.h"
#include "game/paint/CardPainter.h"
#include "game/table/TableView.h"
#include "platform/Painting.h"
#include "platform/Paths.h"
#include "platform/SkinLibrary.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// A view mid-round: every seat holds cards, every seat has played three.
struct MidRound {
    explicit MidRound(bool small, QSize size) {
        SetPauseFactor(0);
        app = std::make_unique<CVuSkApp>();
        app->SetSmallScreen(small);
        app->Roster().SetPosition(1001, 1, 2, 0);
        const std::string ini = GetProgramFolder() + "skins/skin1/skin.ini";
        app->SkinIni().SetSkinPath(ini);
        SkinLoad(ini, 1);
        TableParts parts{app->State(), app->Context(), nullptr, nullptr, nullptr, {}, {}, &app->TableHost(),
                         [this] { return app->GetSkinIni()->ReadColor("CommColors", "TableColor", 0x4000); }, {}};
        view = std::make_unique<CTableView>(parts);
        view->resize(size);
        view->show();
        view->LoadSkin();
        CCardSet& cards = view->Cards();
        int mine[48];
        for (int i = 0; i < 48; ++i)
            mine[i] = i < 36 ? i * 4 : -1;
        cards.SetHand(3, 36, mine);
        cards.SetFaceDown(3, 0);
        cards.SortHand(3);
        const CCardList backs = CCardList::Backs(33);
        for (int seat = 0; seat < 3; ++seat)
            cards.SetHand(seat, 33, backs.data());
        for (int seat = 0; seat < 4; ++seat) {
            const int played[3] = {seat + 1, seat + 5, seat + 9};
            const CCardList list = CCardList::Of(played, 3);
            cards.SetPlayed(seat, 3, list.data());
        }
        view->Panel().LoadPlayers([](int chair) { return "玩家" + std::to_string(chair); });
        view->Panel().StartClock(3, 25);
    }
    ~MidRound() {
        view.reset();
        SkinRemove();
        app.reset();
    }
    std::unique_ptr<CVuSkApp> app;
    std::unique_ptr<CTableView> view;
};

QSize ViewOf(bool small) {
    // The table pane of a maximised window on that screen.
    return small ? QSize(794, 520) : QSize(1426, 1000);
}

void BM_FullPaint(benchmark::State& state) {
    const bool small = state.range(0) != 0;
    MidRound table(small, ViewOf(small));
    for (auto _ : state)
        benchmark::DoNotOptimize(table.view->PaintSurface().constBits());
}
BENCHMARK(BM_FullPaint)->Arg(0)->Arg(1)->ArgName("small")->Unit(benchmark::kMicrosecond);

void BM_PlayedRepaint(benchmark::State& state) {
    const bool small = state.range(0) != 0;
    MidRound table(small, ViewOf(small));
    table.view->PaintSurface();
    for (auto _ : state)
        table.view->Scene().RepaintPlayed(1);
}
BENCHMARK(BM_PlayedRepaint)->Arg(0)->Arg(1)->ArgName("small")->Unit(benchmark::kMicrosecond);

// One step of the deal: the pile's column after a card left it and the card
// drawn at my hand (the heavier seat: my whole hand again).
void BM_DealStep(benchmark::State& state) {
    MidRound table(false, ViewOf(false));
    table.view->PaintSurface();
    for (auto _ : state) {
        table.view->Scene().RepaintPileCard(40);
        table.view->Scene().DrawDealtCard(3, 20);
    }
}
BENCHMARK(BM_DealStep)->Unit(benchmark::kMicrosecond);

// One step of a flying point card, half-way across the table.
void BM_FlyStep(benchmark::State& state) {
    MidRound table(false, ViewOf(false));
    table.view->PaintSurface();
    const QRect from(600, 400, 71, 96), to(640, 390, 71, 96);
    for (auto _ : state)
        table.view->Motion().FlyStep(from, to, 48);
}
BENCHMARK(BM_FlyStep)->Unit(benchmark::kMicrosecond);

// The whole deal without its sleeps, against the 152 sleeps of 15 ms it paces.
void BM_WholeDeal(benchmark::State& state) {
    MidRound table(false, ViewOf(false));
    GAME_TABLE_INFO& t = table.app->State().Info();
    t.fullHandSize = 48;
    t.bottomSize = 10;
    for (int i = 0; i < 48; ++i)
        t.hand[i] = i < 38 ? i * 4 : -1;
    table.view->PaintSurface();
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
        table.view->Motion().StartDeal();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - begin;
    const double perDealMs = spent.count() / static_cast<double>(state.iterations());
    state.counters["pct_of_sleeps"] = 100.0 * perDealMs / (152 * 15.0);
}
BENCHMARK(BM_WholeDeal)->Unit(benchmark::kMillisecond);

double CpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The game's whole window, entered and painted at 1920 x 1080.
struct EnteredWindow {
    EnteredWindow() {
        SetPauseFactor(0);
        app = std::make_unique<CVuSkApp>();
        app->Roster().SetPosition(1001, 1, 2, 0);
        const std::string ini = GetProgramFolder() + "skins/skin1/skin.ini";
        app->SkinIni().SetSkinPath(ini);
        SkinLoad(ini, 1);
        frame = std::make_unique<CMainFrame>(*app);
        app->SetMainFrame(frame.get());
        frame->resize(1920, 1080);
        frame->show();
        // The Silence setting on: no sound, and no synchronous play waits out its length.
        app->SetSilence(true);
        view()->OnEnterGame();
        app->SetSilence(true);
        QApplication::processEvents();
    }
    ~EnteredWindow() {
        app->SetMainFrame(nullptr);
        frame.reset();
        SkinRemove();
    }
    CTableView* view() { return frame->GetGameTableView(); }
    void Push(int32_t code, const std::vector<uint8_t>& body) {
        app->GetNotifyHandler()->OnServerEvent(code, body.data(), static_cast<int32_t>(body.size()));
        // Each push comes from the event loop, and what it asked to be painted is painted after it.
        QApplication::processEvents();
    }
    std::unique_ptr<CVuSkApp> app;
    std::unique_ptr<CMainFrame> frame;
};

// One whole round pushed through the table view, its pauses cut to zero: the
// deal, the bottom with the banker, 38 tricks of single cards.
// The process's CPU time per round and the table's full and partial paints.
// The summary finds the run by its name, which holds the count.
constexpr int kRoundIterations = 5;
void BM_RoundCpu(benchmark::State& state) {
    KeepPaintThreadsFew();
    EnteredWindow window;
    CTableView* view = window.view();
    const int me = window.app->Context().OwnChair();
    double cpu = 0;
    long full = 0, partial = 0;
    for (auto _ : state) {
        const TablePaintCounts before = view->PaintCounts();
        const double begin = CpuMs();
        START_INFO s{};
        s.roundNumber = 1;
        s.banker = (me + 1) % 4;
        s.currentChair = s.banker;
        s.dealStartChair = s.banker;
        s.trumpSuit = 3;
        s.levelRank = 1;
        s.auctionWait = s.turnWait = s.callWait = s.bottomWait = 30;
        s.trustSwitch = 4;
        s.trickShowSecs = 2;
        s.topBid = 300;
        s.lowestBid = 80;
        for (int i = 0; i < 48; ++i)
            s.hand[i] = i < 38 ? i * 4 : -1;
        s.fullHandSize = 48;
        s.bottomSize = 10;
        for (int i = 0; i < 10; ++i)
            s.bottom[i] = 152 + i;
        window.Push(EV_GAME_START, proto::BodyOf(s));
        std::vector<uint8_t> done(48, 0);
        auto put = [](std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
        put(done, 0, s.banker);
        put(done, 4, 85);
        for (int i = 0; i < 10; ++i)
            put(done, 8 + 4 * static_cast<size_t>(i), 152 + i);
        window.Push(EV_BIDDING_DONE, done);
        std::vector<uint8_t> bottom(64, 0);
        put(bottom, 4, s.banker);
        put(bottom, 8, 1);
        put(bottom, 12, 0);
        put(bottom, 20, 1);
        for (int i = 0; i < 10; ++i)
            put(bottom, 24 + 4 * static_cast<size_t>(i), -1);
        window.Push(EV_BOTTOM_CARDS, bottom);
        std::vector<uint8_t> buried(44, 0);
        for (int i = 0; i < 10; ++i)
            put(buried, 4 + 4 * static_cast<size_t>(i), 152 + i);
        window.Push(EV_BOTTOM_BURIED, buried);
        for (int trick = 0; trick < 38; ++trick) {
            // I lead every trick and take it: my turn never comes with cards to choose.
            for (int k = 0; k < 4; ++k) {
                const int chair = (me + k) % 4;
                PLAY_INFO p{};
                p.chair = chair;
                p.nextChair = k == 3 ? me : (chair + 1) % 4;
                p.trickOver = k == 3 ? 1 : 0;
                p.cardsLeft = 37 - trick;
                p.position = k + 1;
                p.count = 1;
                for (int& id : p.ids)
                    id = -1;
                // My cards from my hand, the others' from the ids beyond it.
                p.ids[0] = chair == me ? trick * 4 : 1 + (trick * 4 + k) % 151;
                window.Push(EV_CARDS_PLAYED, proto::BodyOf(p));
            }
        }
        cpu += CpuMs() - begin;
        const TablePaintCounts after = view->PaintCounts();
        full += after.full - before.full;
        partial += after.partial - before.partial;
        view->ResetTable();
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_round"] = cpu / rounds;
    state.counters["full_paints"] = static_cast<double>(full) / rounds;
    state.counters["partial_paints"] = static_cast<double>(partial) / rounds;
}
BENCHMARK(BM_RoundCpu)->Iterations(kRoundIterations)->Unit(benchmark::kMillisecond);

void Summary(const CBenchSummary& s) {
    const std::string round = "BM_RoundCpu/iterations:" + std::to_string(kRoundIterations);
    PrintGoal("CPU for one round", s.Counter(round, "cpu_ms_per_round"), "ms", Better::Lower, 30);
    if (s.Counter(round, "full_paints") >= 0)
        std::printf("%-46s %.0f full and %.0f partial paints a round\n", "", s.Counter(round, "full_paints"),
                    s.Counter(round, "partial_paints"));
}

} // namespace

int main(int argc, char** argv) {
    DisableHighDpiScaling();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    CBenchSummary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    Summary(reporter);
    benchmark::Shutdown();
    return 0;
}
