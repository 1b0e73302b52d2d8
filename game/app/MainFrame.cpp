#include "game/app/MainFrame.h"

#include "framework/GameApp.h"
#include "game/table/TableView.h"
#include "game/app/VuSkApp.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

CMainFrame::CMainFrame() : CMainFrame(new CTableView) {}

CMainFrame::CMainFrame(CTableView* table)
    : CGamePaneFrame(table, std::min(GetTablePaneWidth(), 900)), m_table(table) {
    resize(1180, 760);
}

CMainFrame::~CMainFrame() = default;

int CMainFrame::GetTablePaneWidth() {
    const QScreen* s = QGuiApplication::primaryScreen();
    const int width = s ? s->geometry().width() : 1280;
    CGameApp* app = CGameApp::Get();
    return width * 13 / 18 + (app && app->IsSmallScreen() ? 55 : 40);
}

void CMainFrame::OnGameEntered() {
    if (CVuSkApp* app = CVuSkApp::GetVuSk()) app->State().FixFlags();
    CGamePaneFrame::OnGameEntered();
}

bool CMainFrame::QueryExitGame() {
    CGameApp* app = CGameApp::Get();
    // Rooms with option 1 keep the user at the table while a game runs.
    if (app && app->HasRoomOption1()) return false;
    return CGameFrameWnd::QueryExitGame();
}
