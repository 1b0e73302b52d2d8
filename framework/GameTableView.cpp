/*
 * Base behaviour of the table pane: its timers, its requests to the game server, and its
 * background and cursor. Room options decide which requests go out and whether a start limit
 * applies; a successful table change starts that limit. The allowance and reward requests share
 * one pattern: show a wait text, make the call, clear the text, then report. Without an
 * application object or a connection, requests return silently.
 */
#include "framework/GameTableView.h"

#include "framework/GameApp.h"
#include "framework/GameConnection.h"
#include "platform/UiWait.h"

#include <QCursor>

CGameTableView::CGameTableView(QWidget* parent) : CGameFormView(parent) {
    setMouseTracking(true);
}

CGameTableView::~CGameTableView() {
    // The start-limit timer lives on the main window: it must not outlive us.
    StopStartLimitTimer();
}

void CGameTableView::StartGameTimer() {
    // Setting the id again restarts it, so there is never a second one.
    SetTimer(TIMER_GAME, 1000);
    m_gameTimerId = TIMER_GAME;
}

void CGameTableView::StopGameTimer() {
    // An id of 0 means that no timer is running, so stopping twice is harmless.
    if (m_gameTimerId == 0) return;
    KillTimer(m_gameTimerId);
    m_gameTimerId = 0;
}

bool CGameTableView::KickOffRoom() {
    CGameApp* app = GetApp();
    return app && app->HasRoomOption6() && app->HasRoomOption7();
}

// Needs options 6 and 7 set and option 1 clear, whereas SendSeatRequest needs option 1 set, so
// under one set of options at most one of the two sends anything.
void CGameTableView::ChangeTable() {
    CGameApp* app = GetApp();
    if (!app || !KickOffRoom() || app->HasRoomOption1() || !app->GetConnection()) return;
    std::string text;
    if (app->GetConnection()->ChangeTable(text)) ShowStartButton();
}

void CGameTableView::SendSeatRequest() {
    CGameApp* app = GetApp();
    if (!app || !app->HasRoomOption1() || !app->GetConnection()) return;
    std::string text;
    (void)app->GetConnection()->RequestSeat(text);
}

void CGameTableView::ShowStartButton() {
    StartStartLimitTimer();
}

void CGameTableView::InitStartLimit() {
    // Sets only the number of seconds; the timer starts later, in StartStartLimitTimer, which
    // refuses a limit below 1. In other rooms the previous value stays.
    if (KickOffRoom()) m_startLimit = kStartLimitSeconds;
}

// Any running limit is stopped first, so each call begins the full period again; a limit of 30
// gives 30000 ms. The id is recorded only after the timer was really set, and 0 tells the caller
// that none is running.
uint32_t CGameTableView::StartStartLimitTimer() {
    StopStartLimitTimer();
    CGameApp* app = GetApp();
    if (!app || !KickOffRoom() || m_startLimit < 1) return 0;
    if (!::SetTimer(app->GetMainWindow(), TIMER_START_LIMIT_ID, m_startLimit * 1000)) return 0;
    m_startLimitTimerId = TIMER_START_LIMIT_ID;
    return m_startLimitTimerId;
}

void CGameTableView::StopStartLimitTimer() {
    if (m_startLimitTimerId == 0) return;
    // The timer must be killed on the main window, where it was set; the id is cleared even when
    // the application object is already gone.
    if (CGameApp* app = GetApp()) ::KillTimer(app->GetMainWindow(), m_startLimitTimerId);
    m_startLimitTimerId = 0;
}

void CGameTableView::RequestAllowanceConfig(int kind) {
    CGameApp* app = GetApp();
    if (!app || !app->GetConnection()) return;
    app->ShowWaitText("正在获取低保配置，请稍等......", true);
    std::string text;
    uint8_t reply[124] = {};
    const bool ok = app->GetConnection()->GetAllowanceConfig(text, kind, reply);
    // The wait text is cleared before the result is passed on, so that whatever the application
    // shows next does not appear beneath it.
    app->ShowWaitText("", false);
    app->OnAllowanceConfig(ok, text);
}

// Success and failure both reach OnAllowanceResult, which gets the server text along with the
// amount; amount starts at 0 for calls that do not fill it.
void CGameTableView::RequestAllowance(int value, int flag) {
    CGameApp* app = GetApp();
    if (!app || !app->GetConnection()) return;
    app->ShowWaitText("正在领取低保，请稍等......", true);
    std::string text;
    int amount = 0;
    const bool ok = app->GetConnection()->TakeAllowance(text, value, flag, amount);
    app->ShowWaitText("", false);
    app->OnAllowanceResult(ok, text, amount);
}

void CGameTableView::RequestAllowance2(int value, int flag) {
    CGameApp* app = GetApp();
    if (!app || !app->GetConnection()) return;
    app->ShowWaitText("正在领取低保，请稍等......", true);
    std::string text;
    int amount = 0;
    const bool ok = app->GetConnection()->TakeAllowance2(text, value, flag, amount);
    app->ShowWaitText("", false);
    app->OnAllowanceResult(ok, text, amount);
}

// Unlike the allowance requests, success is silent here; only a failure shows its text to the
// user.
void CGameTableView::RequestSilverReward(int amount) {
    CGameApp* app = GetApp();
    if (!app || !app->GetConnection()) return;
    app->ShowWaitText("正在领取银子奖励，请稍等......", true);
    std::string text;
    const bool ok = app->GetConnection()->TakeSilverReward(text, amount);
    app->ShowWaitText("", false);
    // Lets the wait dialog go before the box comes up.
    UiWait::Sleep(100);
    if (!ok) app->SystemMessageBox(text, 0x40);
}

void CGameTableView::FillBackground(QImage& dc, const QRect& rect) const {
    // A null bitmap pointer leaves the tiling routine with only the background colour to work
    // from.
    TileBitmap(dc, rect, m_backBitmap.isNull() ? nullptr : &m_backBitmap, m_backColor);
}

bool CGameTableView::ApplyCursor() {
    switch (m_cursorKind) {
    case CURSOR_ARROW:
        setCursor(Qt::ArrowCursor);
        break;
    case CURSOR_HAND:
        setCursor(Qt::PointingHandCursor);
        break;
    case CURSOR_SIZEALL:
        setCursor(Qt::SizeAllCursor);
        break;
    // An unlisted kind keeps the cursor that is already set, yet the function still reports true.
    default:
        break;
    }
    return true;
}

bool CGameTableView::OnSize(int cx, int cy) {
    if (!CGameFormView::OnSize(cx, cy)) return false;
    // Invalidates the whole new area rather than only the strip that was uncovered, and only after
    // the base class has accepted the size.
    update(QRect(0, 0, cx, cy));
    return true;
}

void CGameTableView::OnPaint(QImage& surface, const QRect& area) {
    // The background goes first because DrawBackground paints over it; in the opposite order its
    // drawing would be covered.
    FillBackground(surface, area);
    DrawBackground(surface, area);
}
