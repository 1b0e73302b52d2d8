/*
 * Builds the table view, routes input to it and holds the small helpers its other methods share.
 * Window messages arrive in WindowProc, where a control's click becomes a call of OnCommand and
 * then of one handler; mouse presses and moves come through the Qt events instead. The game state
 * belongs to the caller and is held by reference, while the card set, seat panel, scene and
 * motions are the view's own. The helpers look controls up by id and tolerate a missing one, and
 * they pass sound and chat on to the host.
 */
#include "game/table/TableView.h"

#include "framework/GameMessages.h"
#include "game/paint/PngFrames.h"
#include "platform/Paths.h"
#include "platform/SkinLibrary.h"
#include "support/Fmt.h"

#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <cstring>

// Members are built in the order the header declares them, not the order written here: m_cards,
// m_panel and m_link come before m_scene, and m_scene before m_motion. Moving a declaration could
// make the scene or the motions use a member that is not yet built.
CTableView::CTableView(const TableParts& parts, QWidget* parent)
    : CGameTableView(parent), m_state(parts.state), m_context(parts.context), m_conn(parts.connection),
      m_notify(parts.notify), m_dialogs(parts.dialogs), m_host(parts.host), m_rejectLookAsk(parts.rejectLookAsk),
      m_bankerColor(parts.bankerColor), m_skinTableColor(parts.skinTableColor),
      m_setTablePaneWidth(parts.setTablePaneWidth), m_cards(parts.state, parts.context, this, parts.connection),
      m_panel(parts.context),
      m_scene(TableSceneParts{parts.state, m_cards, m_panel, parts.context, m_link,
                              [this](int chair) { return ChairName(chair); }, parts.bankerColor,
                              [this] { return IsControlShown(ID_SUIT0); }}),
      m_motion(m_scene, m_cards, m_link) {
    SetBackColor(m_scene.TableColor());
    setMouseTracking(true); // the cursor follows the mouse over my cards
    m_state.SetTrusteeship(this);
    m_scene.Pictures().Load(GetProgramFolder());
    m_scene.LoadWaitFrames(GetProgramFolder());
    CreateFonts();
    AddButtons();
    AddTimerHandlers();
    m_cards.LayoutHandSlots();
    m_cards.LayoutPlayedSlots();
    m_cards.ClearBottomCards();
    m_cards.LayoutPile(0);
}

CTableView::~CTableView() {
    // The state outlives this view and would otherwise keep a pointer to a destroyed object.
    m_state.SetTrusteeship(nullptr);
    DestroyBidDialog();
    // The QPointer turns null if the popup was destroyed elsewhere, so it is not deleted twice.
    delete m_promo.data();
}

LRESULT CTableView::WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        // Only the low 16 bits carry the control id, so 0x00010453 is handled as 0x0453.
        OnCommand(static_cast<int>(wParam & 0xFFFF));
        return 0;
    case WM_GAME_ENTERED:
        OnEnterGame();
        return 0;
    default:
        return CGameTableView::WindowProc(msg, wParam, lParam);
    }
}

void CTableView::OnCommand(int id) {
    switch (id) {
    case ID_START:
        OnStart();
        break;
    case ID_BURY:
        OnBury();
        break;
    case ID_PLAY:
        OnPlay();
        break;
    case ID_SUIT0:
    case ID_SUIT0 + 1:
    case ID_SUIT0 + 2:
    case ID_SUIT3:
        // The suit is the id's distance from ID_SUIT0: ID_SUIT0 + 2 calls OnSuit(2).
        OnSuit(id - ID_SUIT0);
        break;
    case ID_SHOW_BOTTOM:
        OnShowBottom();
        break;
    case ID_LOOK_ASK:
        OnLookCardsAsk();
        break;
    case ID_SHOW_POINTS:
        OnShowPoints();
        break;
    case ID_LAST_TRICK:
        OnShowLastTrick();
        break;
    case ID_TEST:
        OnTest();
        break;
    case ID_TRUSTEE:
        OnTrustee();
        break;
    case ID_CANCEL_TRUSTEE:
        OnCancelTrustee();
        break;
    case ID_CHANGE_TABLE:
        ChangeTable();
        break;
    case ID_SEAT_REQUEST:
        SendSeatRequest();
        break;
    case ID_QR:
        OnQrButton();
        break;
    default:
        break;
    }
}

void CTableView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) OnLButtonDown(e->position().toPoint());
    if (e->button() == Qt::RightButton) OnRButtonDown(e->position().toPoint());
}

void CTableView::mouseMoveEvent(QMouseEvent* e) {
    OnMouseMove(e->position().toPoint());
}

void CTableView::OnMouseMove(const QPoint& point) {
    const QRect hand = HandRect();
    // The hit test takes coordinates relative to the hand: with the hand at x 100, a mouse at x
    // 130 is tested as 30.
    const bool onCard =
        hand.contains(point) && m_cards.HitTestCard(point.x() - hand.x(), point.y() - hand.y()) >= 0;
    const int kind = onCard ? CURSOR_HAND : CURSOR_ARROW;
    if (kind != GetCursorKind()) SetCursorKind(kind);
}

// ------------------------------------------------------------ small helpers

bool CTableView::IsPlaying() const {
    return IsGameTimerRunning();
}

bool CTableView::IsControlShown(int id) const {
    QWidget* c = Control(id);
    // isHidden asks about the control itself, so a control that was shown still counts while its
    // parent is off screen.
    return c && !c->isHidden();
}

bool CTableView::IsControlEnabled(int id) const {
    QWidget* c = Control(id);
    return c && !c->isHidden() && c->isEnabled();
}

void CTableView::ShowControl(int id, bool show) {
    QWidget* c = Control(id);
    if (!c) return;
    if (!show) SkinHideWindow(c);
    c->setVisible(show);
}

void CTableView::ShowAppControl(int id, bool show) {
    QWidget* c = Control(id);
    if (!c) return;
    // This precedes the hiding step, so for a looker-on even a request to show hides and disables
    // the control.
    if (IsLookOn()) show = false;
    if (!show) SkinHideWindow(c);
    c->setVisible(show);
    c->setEnabled(show);
}

void CTableView::EnableControl(int id, bool enable) {
    if (QWidget* c = Control(id)) c->setEnabled(enable);
}

void CTableView::ShowTableControl(int controlId, bool show) {
    ShowControl(controlId, show);
    // Showing also revives a control disabled earlier; hiding leaves its enabled state alone.
    if (show) EnableControl(controlId, true);
}

void CTableView::PlaySound(int id, uint32_t flags) {
    if (m_host) m_host->PlaySound(id, flags);
}

void CTableView::AppendChat(const std::string& line) {
    if (m_host) m_host->AppendChat(line);
}

std::string CTableView::ChairName(int chair) const {
    return m_context.ChairUserName(chair);
}

void CTableView::LoadScoreBoard(const int32_t* history, const int32_t* totals) {
    // The history is loaded even when no board is set.
    if (m_scores) m_scores->Load(history, totals);
    if (!m_board) return;
    // The board shows what the image says the defenders have captured, in place of what it held.
    const GAME_TABLE_INFO& t = m_state.Info();
    m_board->ClearPointCards();
    // With banker 2, the cards of chairs 0, 1 and 3 are added.
    for (int c = 0; c < 4; ++c)
        if (c != t.banker) m_board->AddPointCards(t.pointCardCount[c], t.pointCards[c]);
    m_board->FillScoreList(0);
}

void CTableView::LoadSeatsFromPlayers() {
    m_panel.LoadPlayers([this](int chair) { return ChairName(chair); });
}

void CTableView::RefreshSeatsFromState() {
    // The clock of the chair whose turn it is runs with the phase's wait.
    int seconds = m_state.GetTurnWait();
    if (m_state.IsCallingPhase()) seconds = m_state.GetCallWait();
    // Tested last, so the bottom wait replaces either earlier value.
    if (m_state.IsBuryingPhase()) seconds = m_state.GetBottomWait();
    m_panel.ClearClockState();
    m_panel.RefreshFromGameState(m_state, seconds);
    // IsPlaying reads this timer, so a restored round counts as being played from here on.
    if (!m_state.IsIdle()) StartGameTimer();
}

void CTableView::DestroyBidDialog() {
    if (m_bidWindow) {
        m_bidWindow->hide();
        // Deletion waits for the event loop, since the dialog's own code may still be running;
        // hiding it first removes it from view at once.
        m_bidWindow->deleteLater();
    }
    // BidDialog() tests this pointer, so it returns null before the window is really gone.
    m_bidWindow.clear();
    m_bidDlg = nullptr;
}
