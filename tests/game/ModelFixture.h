#pragma once
// The world of the table's model objects (state, requests, card set): the
// shell's temporary world, an application holding only the game's context,
// state and connection, four seated players, and a table view that records
// what the model objects ask of it (handed to them, or found through a main
// frame for what paints onto the view).

#include "tests/framework/TestWorld.h"

#include "framework/GameFrameWnd.h"
#include "framework/GameTableView.h"
#include "game/app/AppContext.h"
#include "game/model/CardSet.h"
#include "game/model/GameState.h"
#include "game/model/TableObject.h"
#include "game/net/Connection.h"
#include "rules/CardRule.h"
#include "rules/RulesObject.h"

#include <cstring>
#include <string>
#include <vector>

namespace model {

class ModelTestApp : public CGameApp {
  public:
    ModelTestApp() : CGameApp("vusk", 21277, 4, 2) {}
    CGameConnection* GetConnection() override { return &connection; }
    uint8_t* GetTableInfo() override { return state.ImageBytes(); }
    // Users 1000 + chair in chairs 0..3; me in chair `me`.
    void Seat(int me, bool lookOn = false, int table = 3) {
        Roster() = CTableRoster();
        EnterFixture f;
        f.table.tableNo = table;
        for (int c = 0; c < 4; ++c)
            f.players.push_back(MakeUser(1000 + c, c, std::string(1, 'p').append(std::to_string(c))));
        const auto enter = BuildEnterInfo(f);
        Roster().SetEnterInfo(enter.data(), enter.size());
        Roster().SetPosition(1000 + me, table, me, lookOn ? 1 : 0);
    }
    CAppTableContext context{*this};
    CGameState state{context};
    CConnection connection{state, context};
};

// The table view's side of the model objects, recorded.
class RecordingTableView : public CGameTableView, public ICardSetView, public ITrusteeship {
  public:
    bool IsTrustee() const override { return trustee; }
    void StartTrustee() override {
        calls.push_back("start");
        trustee = true;
    }
    void StopTrustee() override {
        calls.push_back("stop");
        trustee = false;
    }
    void ShowBuryButton(int show) override { calls.push_back("bury" + std::to_string(show)); }
    void ShowPlayButton(int show) override { calls.push_back("play" + std::to_string(show)); }
    void ShowTableControl(int id, bool show) override {
        calls.push_back("ctl" + std::to_string(id) + (show ? "+" : "-"));
    }
    void LoadScoreBoard(const int32_t* history, const int32_t* totals) override {
        calls.push_back("score");
        scoreFirst = history[0];
        scoreTotal3 = totals[3];
    }
    void DrawBackground(QImage& dc, const QRect& rect) override { FillBackground(dc, rect); }
    bool Called(const std::string& what) const {
        for (const auto& c : calls)
            if (c == what) return true;
        return false;
    }
    bool trustee = false;
    std::vector<std::string> calls;
    int32_t scoreFirst = 0, scoreTotal3 = 0;
};

class RecordingFrame : public CGameFrameWnd {
  public:
    RecordingFrame() { KillTimer(TIMER_HALL_CHECK); } // no lobby to watch here
    CGameTableView* GetTableView() override { return &view; }
    RecordingTableView view;
};

inline void PutImageI32(CGameState& state, size_t offset, int32_t v) {
    memcpy(state.ImageBytes() + offset, &v, 4);
}
inline int32_t ImageI32(CGameState& state, size_t offset) {
    int32_t v;
    memcpy(&v, state.ImageBytes() + offset, 4);
    return v;
}

// Card id of the copy-th deck's card of suit (0 diamonds .. 3 spades) and rank (1 '2' .. 13 'A').
inline int Card(int suit, int rank, int copy = 0) {
    return suit * 39 + copy * 13 + rank - 1;
}

// A 48-place list holding ids, -1 behind.
inline std::vector<int> List48(std::initializer_list<int> ids) {
    std::vector<int> l(48, -1);
    size_t i = 0;
    for (int id : ids)
        l[i++] = id;
    return l;
}

} // namespace model
