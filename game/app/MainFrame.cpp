#include "game/app/MainFrame.h"

#include <QGuiApplication>
#include <QScreen>

#include "framework/GameApp.h"
#include "game/table/TableView.h"
#include "game/app/VuSkApp.h"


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

CMainFrame::CMainFrame(CVuSkApp& app) : CMainFrame(app, new CTableView(PartsOf(app))) {}

CMainFrame::CMainFrame(CVuSkApp& app, CTableView* table)
    : CGamePaneFrame(table, GetTablePaneWidth()), m_app(app), m_table(table) {
    m_app.GetNotifyHandler()->SetEvents(table);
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
}

int CMainFrame::GetTablePaneWidth() {
    CGameApp* app = CGameApp::Get();
    return CTableView::NormalPaneWidth(app && app->IsSmallScreen());
}

void CMainFrame::OnSkinChanged() {
    CGamePaneFrame::OnSkinChanged();
    m_table->LoadSkin();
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
