/*
 * Builds the main window's panes, connects them to each other and to the application, and routes
 * commands and pushes between them. The table is made first, because the button bar, the board and
 * the player list get callbacks that read from it. The notify handler then reports to the table
 * and to this frame, which hands its share on to the chat pane or the player list; the destructor
 * undoes these links before the panes go. Settings, skin changes and leaving the game also pass
 * through here, since each concerns several panes or the application.
 */
#include "game/app/MainFrame.h"

#include <QGuiApplication>
#include <QScreen>

#include "framework/GameApp.h"
#include "framework/GameMessages.h"
#include "framework/GameSettings.h"
#include "framework/UrlPolicy.h"
#include "game/dialogs/ExitRequestDlg.h"
#include "game/dialogs/PlayerInfoDlg.h"
#include "game/dialogs/SettingDlg.h"
#include "game/app/VuSkApp.h"
#include "game/panes/ChatView.h"
#include "game/panes/OperateView2.h"
#include "game/panes/PlayerView.h"
#include "game/panes/TableView2.h"
#include "game/table/TableView.h"

namespace {

// The connection and the notify handler are taken once, when the table is made. The refusal
// setting, the banker colour and the table colour are callbacks asked anew on each use, so a
// change confirmed in the settings needs no message to the table.
TableParts PartsOf(CVuSkApp& app) {
    return TableParts{app.State(),
                      app.Context(),
                      app.GetConnection(),
                      app.GetNotifyHandler(),
                      &app.Dialogs(),
                      [&app] { return app.GetRejectLookAsk(); },
                      [&app] { return static_cast<COLORREF>(app.GetBankerColor()); },
                      &app.TableHost(),
                      [&app] { return app.GetSkinIni()->ReadColor("CommColors", "TableColor", 0x4000); },
                      [&app](int width) {
                          // The frame is looked up when the width changes, not when the parts are
                          // made, as the table exists before its frame does. With no frame, or one
                          // of another kind, the cast gives null and the width is ignored.
                          if (auto* frame = dynamic_cast<CGamePaneFrame*>(app.GetMainFrame()))
                              frame->SetTableWidth(width);
                      }};
}

} // namespace

// The callbacks hold a reference to the table, so the board may use them only while the table view
// lives.
BoardParts CMainFrame::BoardPartsOf(CTableView& table) {
    return BoardParts{table.Pictures(),
                      table.State(),
                      table.Context(),
                      [&table] { return table.Cards().GetSortKeyCard(); },
                      [&table](QImage& dc, const QRect& rect) { table.DrawBackground(dc, rect); },
                      [&table] { return table.GetTableColor(); }};
}

PlayerInfoActions CMainFrame::PlayerInfoActionsOf(CGameApp& app) {
    PlayerInfoActions actions;
    actions.face = [&app](int portraitId) -> const QImage* {
        // Loaded first, so that the index asked for next can already count this portrait.
        app.LoadPortrait(portraitId);
        const int index = app.GetPortraitIndex(portraitId);
        const auto& faces = app.GetPortraits32();
        // An index outside the list gives no picture: with 3 faces, 0 to 2 are accepted, while -1
        // and 3 return null.
        return index >= 0 && index < static_cast<int>(faces.size()) ? &faces[static_cast<size_t>(index)] : nullptr;
    };
    actions.refresh = [&app](int userId) {
        app.PostToHall(WM_HALL_SHOWUSER, app.GetMainWindow(), static_cast<LPARAM>(userId));
    };
    actions.chairFullName = [&app](int chair) { return app.GetChairUserFullName(chair); };
    return actions;
}

CMainFrame::Panes CMainFrame::MakePanes(CVuSkApp& app) {
    auto* table = new CTableView(PartsOf(app));
    auto* chat = new CChatView(app.State());
    // The player list gets two narrow callbacks in place of the panes themselves: the card count
    // of hand 3, and a way to write a look permission into the chat.
    PlayerViewParts players{app.GetConnection(), [table] { return table->Cards().CountHand(3); },
                            [chat](int granter, int looker, bool allow) {
                                chat->ShowLookPermission(granter, looker, allow);
                            }};
    return Panes{table, new COperateView2([table] { return table->GetTableColor(); }),
                 new CTableView2(BoardPartsOf(*table)), new CPlayerView(std::move(players)), chat};
}

// The base class needs the panes as constructor arguments, before any member of this class exists.
// So they are made first and passed to the private constructor, which gives them to the base and
// keeps the same pointers as members.
CMainFrame::CMainFrame(CVuSkApp& app) : CMainFrame(app, MakePanes(app)) {}

CMainFrame::CMainFrame(CVuSkApp& app, const Panes& panes)
    : CGamePaneFrame(panes.table, GetTablePaneWidth(), {{panes.operate, 64}, {panes.board, 131}},
                     GetPlayerListHeight(), {panes.players, panes.chat}),
      m_app(app), m_table(panes.table), m_operate(panes.operate), m_board(panes.board),
      m_players(panes.players), m_chat(panes.chat) {
    // Set only now that the panes exist, as a push may be passed on to any of them. The table
    // takes the table's events and this frame the panes'.
    m_app.GetNotifyHandler()->SetEvents(m_table);
    m_app.GetNotifyHandler()->SetPaneEvents(this);
    m_table->SetPointBoard(m_board);
    // The history lives inside the board, so this pointer is good only as long as the board is.
    m_table->SetScoreHistory(&m_board->Scores());
    m_dialogBar = new QWidget(this);
    m_dialogBar->setObjectName(QStringLiteral("dialogBar141"));
    m_dialogBar->setGeometry(0, 0, 0, 0);
    m_table->LoadSkin();
    // The frame opens maximised: it is made the size of the screen's work
    // area before, so that it fills the screen where nothing maximises it
    // (no window manager) and the columns get their widths at once.
    QSize size(1180, 760);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) size = screen->availableGeometry().size();
    resize(size);
}

CMainFrame::~CMainFrame() {
    // The handler belongs to the application and outlives the frame; left set, these pointers
    // would lead the next push into destroyed objects. This body runs before the base class takes
    // its panes down, so m_table can still be used here.
    m_app.GetNotifyHandler()->SetEvents(nullptr);
    m_app.GetNotifyHandler()->SetPaneEvents(nullptr);
    // The panes go with the frame in no order the table knows of.
    m_table->SetPointBoard(nullptr);
    m_table->SetScoreHistory(nullptr);
}

void CMainFrame::ShowRoundInfo() {
    m_chat->ShowRoundInfo();
}
void CMainFrame::ShowGameStarted(int userId) {
    m_chat->ShowGameStarted(userId);
}
void CMainFrame::ShowBankerAndBid() {
    m_chat->ShowBankerAndBid();
}
void CMainFrame::ShowTrumpCaller() {
    m_chat->ShowTrumpCaller();
}
// Serves the permissions that arrive as pane events; those from the player list reach the same
// chat method through the callback made in MakePanes.
void CMainFrame::ShowLookPermission(int granterUserId, int lookerUserId, bool allow) {
    m_chat->ShowLookPermission(granterUserId, lookerUserId, allow);
}
void CMainFrame::ShowExitRequestPopup(int askerUserId, const std::string& reason) {
    m_players->ShowExitRequestPopup(askerUserId, reason);
}

LRESULT CMainFrame::WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND) {
        // Only the low 16 bits hold the command's id: 0x10065 is handled as 0x65.
        switch (static_cast<int>(wParam & 0xFFFF)) {
        case COperateView2::IDC_RULES:
            OnRules();
            return 0;
        case COperateView2::IDC_SETTINGS:
            OnSettings();
            return 0;
        // Swallowed here, so the base class never sees this id.
        case COperateView2::IDC_UNUSED:
            return 0;
        case COperateView2::IDC_CLOSE:
            OnCloseButton();
            return 0;
        default:
            break;
        }
    }
    return CGamePaneFrame::WindowProc(msg, wParam, lParam);
}

std::string CMainFrame::RulesPageUrl() {
    CGameApp* app = CGameApp::Get();
    // No slash is added after the web base, so it must end with one. A game code of abc gives
    // rules/abc.html behind it.
    return GetGameSettings().webBase + "rules/" + (app ? app->GetGameCode() : std::string()) + ".html";
}

void CMainFrame::OnRules() {
    // Override cursors stack in Qt, so each one set needs its own restore.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    OpenWebPage(RulesPageUrl(), 0);
    QGuiApplication::restoreOverrideCursor();
}

void CMainFrame::OnSettings() {
    // The dialog works on copies of the three settings; leaving it by anything but OK returns
    // before the application is touched.
    CSettingDlg dlg(this);
    dlg.m_silence = m_app.GetSilence();
    dlg.m_bankerColor = m_app.GetBankerColor();
    dlg.m_rejectLookAsk = m_app.GetRejectLookAsk();
    if (dlg.DoModal() != CSettingDlg::ID_OK) return;
    m_app.SetSilence(dlg.m_silence);
    m_app.SetBankerColor(dlg.m_bankerColor);
    m_app.SetRejectLookAsk(dlg.m_rejectLookAsk);
    // The banker mark is drawn in the new colour at once.
    m_table->RefreshView();
    m_board->RefreshView();
}

void CMainFrame::OnCloseButton() {
    // Sent, not posted: the close has been handled by the time this returns.
    SendMessage(Handle(), WM_CLOSE, 0, 0);
}

void CMainFrame::RaiseAndActivate() {
    raise();
    activateWindow();
}

// Static, like the list height below, because both are evaluated for the base constructor's
// arguments, when no member is set yet. Without an application the normal size is used.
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
    // Has to come before the base call, in which panes read the state to fill themselves.
    m_app.State().FixFlags();
    CGamePaneFrame::OnGameEntered();
    // The board gets its own message, after the base class has finished its part.
    SendMessage(m_board->Handle(), WM_GAME_ENTERED, 0, 0);
}

bool CMainFrame::QueryExitGame() {
    CGameApp* app = CGameApp::Get();
    // Rooms with option 1 keep the user at the table while a game runs.
    if (!app || app->HasRoomOption1()) return false;
    // Requests are counted per chair. Below the limit the request dialog's result is the answer;
    // once the limit is reached, the framework decides.
    if (m_app.State().ExitRequestCount(app->GetChairNO()) < kMaxExitRequests)
        return RunExitRequest(this, *m_app.GetConnection(), m_app.State(),
                              [](const std::string& line) { CGameApp::AppendChatText(line); });
    return CGameFrameWnd::QueryExitGame();
}

void CMainFrame::OnShowPlayerInfo(const USER_INFO& user) {
    // The kept window is passed along so that it can be reused; m_table and the player pane come
    // with it as the sources of what it shows.
    ShowPlayerInfo(m_playerInfo, this, user, GetPlayerPane(), m_table, PlayerInfoActionsOf(m_app));
}
