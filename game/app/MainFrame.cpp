#include "game/app/MainFrame.h"

#include <QGuiApplication>
#include <QScreen>

#include "framework/GameApp.h"
#include "framework/GameMessages.h"
#include "game/app/VuSkApp.h"
#include "game/panes/ChatView.h"
#include "game/panes/OperateView2.h"
#include "game/panes/PlayerView.h"
#include "game/panes/TableView2.h"
#include "game/table/TableView.h"

namespace {

TableParts PartsOf(CVuSkApp& app) {
    return TableParts{app.State(),
                      app.Context(),
                      app.GetConnection(),
                      app.GetNotifyHandler(),
                      &app.Dialogs(),
                      [&app] { return app.GetRejectLookAsk(); },
                      [&app] { return static_cast<COLORREF>(app.GetBankerColor()); }};
}

} // namespace

CMainFrame::Panes CMainFrame::MakePanes(CVuSkApp& app) {
    auto* table = new CTableView(PartsOf(app));
    PlayerViewParts players{app.GetConnection(), [table] { return table->Cards().CountHand(3); }};
    return Panes{table, new COperateView2([table] { return table->GetTableColor(); }),
                 new CTableView2(*table), new CPlayerView(std::move(players)), new CChatView(app.State())};
}

CMainFrame::CMainFrame(CVuSkApp& app) : CMainFrame(app, MakePanes(app)) {}

CMainFrame::CMainFrame(CVuSkApp& app, const Panes& panes)
    : CGamePaneFrame(panes.table, GetTablePaneWidth(), {{panes.operate, 64}, {panes.board, 131}},
                     GetPlayerListHeight(), {panes.players, panes.chat}),
      m_app(app), m_table(panes.table), m_operate(panes.operate), m_board(panes.board),
      m_players(panes.players), m_chat(panes.chat) {
    m_app.GetNotifyHandler()->SetEvents(m_table);
    m_table->SetPointBoard(m_board);
    m_table->SetScoreHistory(&m_board->Scores());
    m_table->LoadSkin();
    // Never larger than the screen: on a small one the hand at the bottom
    // stays in sight.
    QSize size(1180, 760);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
}

CMainFrame::~CMainFrame() {
    m_app.GetNotifyHandler()->SetEvents(nullptr);
    // The panes go with the frame in no order the table knows of.
    m_table->SetPointBoard(nullptr);
    m_table->SetScoreHistory(nullptr);
}

int CMainFrame::GetTablePaneWidth() {
    CGameApp* app = CGameApp::Get();
    return CTableView::NormalPaneWidth(app && app->IsSmallScreen());
}

int CMainFrame::GetPlayerListHeight() {
    CGameApp* app = CGameApp::Get();
    return app && app->IsSmallScreen() ? 120 : 200;
}

void CMainFrame::OnSkinChanged() {
    CGamePaneFrame::OnSkinChanged();
    m_table->LoadSkin();
    m_operate->LoadSkin();
    // The board draws over the table's background and colour.
    m_board->RefreshView();
}

void CMainFrame::OnGameEntered() {
    m_app.State().FixFlags();
    CGamePaneFrame::OnGameEntered();
    SendMessage(m_board->Handle(), WM_GAME_ENTERED, 0, 0);
}

bool CMainFrame::QueryExitGame() {
    CGameApp* app = CGameApp::Get();
    // Rooms with option 1 keep the user at the table while a game runs.
    if (app && app->HasRoomOption1()) return false;
    return CGameFrameWnd::QueryExitGame();
}
