#include "game/app/MainFrame.h"

#include "framework/GameApp.h"
#include "game/table/TableView.h"
#include "game/app/VuSkApp.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

TableParts PartsOf(CVuSkApp& app) {
    return TableParts{app.State(),         app.Context(),
                      app.GetConnection(), app.GetNotifyHandler(),
                      &app.Dialogs(),      [&app] { return app.GetRejectLookAsk(); }};
}

} // namespace

CMainFrame::CMainFrame(CVuSkApp& app) : CMainFrame(app, new CTableView(PartsOf(app))) {}

CMainFrame::CMainFrame(CVuSkApp& app, CTableView* table)
    : CGamePaneFrame(table, std::min(GetTablePaneWidth(), 900)), m_app(app), m_table(table) {
    m_app.GetNotifyHandler()->SetEvents(table);
    resize(1180, 760);
}

CMainFrame::~CMainFrame() {
    m_app.GetNotifyHandler()->SetEvents(nullptr);
}

int CMainFrame::GetTablePaneWidth() {
    const QScreen* s = QGuiApplication::primaryScreen();
    const int width = s ? s->geometry().width() : 1280;
    CGameApp* app = CGameApp::Get();
    return width * 13 / 18 + (app && app->IsSmallScreen() ? 55 : 40);
}

void CMainFrame::OnGameEntered() {
    m_app.State().FixFlags();
    CGamePaneFrame::OnGameEntered();
}

bool CMainFrame::QueryExitGame() {
    CGameApp* app = CGameApp::Get();
    // Rooms with option 1 keep the user at the table while a game runs.
    if (app && app->HasRoomOption1()) return false;
    return CGameFrameWnd::QueryExitGame();
}
