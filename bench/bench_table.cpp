// The drawn table: a full paint of the table view and a played block's
// partial repaint, mid-round, on a normal (1920 x 1080 window) and a small
// screen (1024 x 600), and the resident memory of the game's window after it
// has entered and painted. Offscreen; the program folder beside the bench
// holds the pictures and skins.
#include <benchmark/benchmark.h>

#include "game/anim/Timing.h"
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
#include <unistd.h>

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
        TableParts parts{app->State(), app->Context(), nullptr, nullptr, nullptr, {}, {}};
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
        table.view->RepaintPlayed(1);
}
BENCHMARK(BM_PlayedRepaint)->Arg(0)->Arg(1)->ArgName("small")->Unit(benchmark::kMicrosecond);

// One step of the deal: the pile's column after a card left it and the card
// drawn at my hand (the heavier seat: my whole hand again).
void BM_DealStep(benchmark::State& state) {
    MidRound table(false, ViewOf(false));
    table.view->PaintSurface();
    for (auto _ : state) {
        table.view->RepaintPileCard(40);
        table.view->DrawDealtCard(3, 20);
    }
}
BENCHMARK(BM_DealStep)->Unit(benchmark::kMicrosecond);

// One step of a flying point card, half-way across the table.
void BM_FlyStep(benchmark::State& state) {
    MidRound table(false, ViewOf(false));
    table.view->PaintSurface();
    const QRect from(600, 400, 71, 96), to(640, 390, 71, 96);
    for (auto _ : state)
        table.view->FlyStep(from, to, 48);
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
        table.view->StartDeal();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - begin;
    const double perDealMs = spent.count() / static_cast<double>(state.iterations());
    state.counters["pct_of_sleeps"] = 100.0 * perDealMs / (152 * 15.0);
}
BENCHMARK(BM_WholeDeal)->Unit(benchmark::kMillisecond);

long ResidentKb() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The whole window entered and painted at 1920 x 1080: its resident memory.
void BM_ResidentAfterEntering(benchmark::State& state) {
    SetPauseFactor(0);
    auto app = std::make_unique<CVuSkApp>();
    app->Roster().SetPosition(1001, 1, 2, 0);
    const std::string ini = GetProgramFolder() + "skins/skin1/skin.ini";
    app->SkinIni().SetSkinPath(ini);
    SkinLoad(ini, 1);
    auto frame = std::make_unique<CMainFrame>(*app);
    app->SetMainFrame(frame.get());
    frame->resize(1920, 1080);
    frame->show();
    frame->GetGameTableView()->OnEnterGame();
    QApplication::processEvents();
    frame->GetGameTableView()->PaintSurface();
    for (auto _ : state)
        benchmark::DoNotOptimize(frame->GetGameTableView()->PaintSurface().constBits());
    state.counters["resident_MB"] = static_cast<double>(ResidentKb()) / 1024.0;
    app->SetMainFrame(nullptr);
    frame.reset();
    SkinRemove();
}
BENCHMARK(BM_ResidentAfterEntering)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    DisableHighDpiScaling();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
