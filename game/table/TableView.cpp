#include "game/table/TableView.h"

#include "framework/GameApp.h"
#include "framework/GameFrameWnd.h"
#include "framework/GameMessages.h"
#include "framework/GameRecords.h"
#include "game/model/GameState.h"
#include "game/app/MainFrame.h"
#include "game/net/NotifyHandler.h"
#include "game/app/VuSkApp.h"
#include "platform/SkinLibrary.h"
#include "platform/UiWait.h"
#include "rules/CardRule.h"
#include "support/Fmt.h"
#include "support/QelLog.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

CGameState& StateForView() {
    if (CVuSkApp* app = CVuSkApp::GetVuSk()) return app->State();
    // A view without the game's application (a widget test) keeps its own.
    static CGameState alone;
    return alone;
}

CGameState& S() {
    return StateForView();
}

CConnection* Conn() {
    CVuSkApp* app = CVuSkApp::GetVuSk();
    return app ? app->GetConnection() : nullptr;
}

bool ChairOk(int chair) {
    return chair >= 0 && chair <= 3;
}

int ChairToSeat(int chair) {
    return CTableObject::ChairToSeat(chair);
}
int SeatToChair(int seat) {
    return CTableObject::SeatToChair(seat);
}
int GetCardId(int suit, int rank) {
    return CTableObject::GetCardId(suit, rank);
}

// 5 of hearts.
bool IsRedFive(int id) {
    return CardSuit(id) == 2 && CardRank(id) == 4;
}

std::string CardName(int id) {
    static const char* const kSuits[] = {"♦", "♣", "♥", "♠"};
    static const char* const kRanks[] = {"2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A"};
    const int suit = CardSuit(id), rank = CardRank(id);
    if (suit == 4) return rank == 2 ? "大王" : "小王";
    if (suit < 0 || rank < 1 || rank > 13) return "?";
    return std::string(kSuits[suit]) + kRanks[rank - 1];
}

void FillIds(int* ids, int n, int value) {
    for (int i = 0; i < n; ++i)
        ids[i] = value;
}

// A hidden hand of n cards: n placeholders, then nothing.
void Backs(int* ids48, int n) {
    for (int i = 0; i < 48; ++i)
        ids48[i] = i < n ? 0 : -1;
}

CPlainTrumpDialog::AnswerHook& TrumpHook() {
    static CPlainTrumpDialog::AnswerHook hook;
    return hook;
}

} // namespace

// ============================================================ bid stand-in

CPlainBidDialog::CPlainBidDialog(QWidget* parent) : CMsgWindow<QDialog>(parent) {
    setWindowTitle(QString::fromUtf8("叫分"));
    auto* box = new QVBoxLayout(this);
    m_list = new QLabel(this);
    m_count = new QLabel(this);
    m_edit = new QLineEdit(this);
    m_ok = new QPushButton(QString::fromUtf8("确定"), this);
    m_pass = new QPushButton(QString::fromUtf8("不叫"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{m_list, m_count, m_edit, m_ok, m_pass})
        box->addWidget(w);
    SetControl(ID_OK, m_ok);
    SetControl(ID_PASS, m_pass);
    SetControl(ID_EDIT, m_edit);
    SetControl(ID_COUNTDOWN, m_count);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pass, &QPushButton::clicked, this, [this] { OnPass(); });
    EndMyTurn();
}

CPlainBidDialog::~CPlainBidDialog() {
    KillTimer(TIMER_MY_BID);
    KillTimer(TIMER_NEXT_BID);
}

void CPlainBidDialog::SetBidText(const std::string& text) {
    m_edit->setText(QString::fromStdString(text));
}

void CPlainBidDialog::Reset() {
    m_minimum = lowestBid;
    std::fill(std::begin(m_passed), std::end(m_passed), false);
    m_log.clear();
    m_list->setText(QString());
    m_edit->setText(QString::number(m_minimum));
    CGameApp* app = CGameApp::Get();
    const bool lookOn = !app || app->IsLookOn();
    const int me = app ? app->GetChairNO() : 0;
    if (firstBidder == me && !lookOn)
        BeginMyTurn();
    else
        EndMyTurn();
    KillTimer(TIMER_NEXT_BID);
    if (firstBidder == (me + 3) % 4 && !lookOn) SetTimer(TIMER_NEXT_BID, 1000);
}

void CPlainBidDialog::AddBid(int userId, int chair, int passed, int bid) {
    (void)userId;
    if (chair < 0 || chair > 3) return;
    CVuSkApp* app = CVuSkApp::GetVuSk();
    if (passed) {
        m_passed[chair] = true;
        m_log += Fmt("%d:-  ", chair);
    } else {
        m_log += Fmt("%d:%d  ", chair, bid);
        m_minimum = std::max(0, bid + 5);
        m_edit->setText(QString::number(m_minimum));
    }
    if (app) app->PlaySound(passed ? 2013 : 2012, 5);
    m_list->setText(QString::fromStdString(m_log));
    if (std::all_of(std::begin(m_passed), std::end(m_passed), [](bool p) { return p; })) return;
    int next = chair;
    do {
        next = (next + 1) % 4;
    } while (m_passed[next]);
    const bool lookOn = !app || app->IsLookOn();
    const int me = app ? app->GetChairNO() : 0;
    if (next == me && !lookOn)
        BeginMyTurn();
    else
        EndMyTurn();
    KillTimer(TIMER_NEXT_BID);
    if (next == (me + 3) % 4 && !lookOn) SetTimer(TIMER_NEXT_BID, 1000);
}

void CPlainBidDialog::BeginMyTurn() {
    m_myTurn = true;
    SetTimer(TIMER_MY_BID, 1000);
    m_count->setText(QString::number(myCountdown));
    m_ok->setEnabled(true);
    m_pass->setEnabled(true);
}

void CPlainBidDialog::EndMyTurn() {
    m_myTurn = false;
    KillTimer(TIMER_MY_BID);
    m_ok->setEnabled(false);
    m_pass->setEnabled(false);
}

void CPlainBidDialog::OnOK() {
    CVuSkApp* app = CVuSkApp::GetVuSk();
    if (!app || app->IsLookOn()) return;
    int value = m_edit->text().left(32).toInt();
    if (value < lowestBid) value = lowestBid;
    if (value < m_minimum || value % 5 != 0) {
        int countdown = 0;
        app->CGameApp::ShowMessageBox("无效的分数，你需要重新设定分值", "确定", "取消", countdown, 0x40);
        m_edit->setFocus();
        return;
    }
    if (app->GetConnection()->SendBid(0, value)) {
        AddBid(app->GetUserID(), app->GetChairNO(), 0, value);
        EndMyTurn();
    }
}

void CPlainBidDialog::OnPass() {
    CVuSkApp* app = CVuSkApp::GetVuSk();
    if (!app || app->IsLookOn()) return;
    EndMyTurn();
    if (app->GetConnection()->SendBid(1, 0)) AddBid(app->GetUserID(), app->GetChairNO(), 1, 0);
}

void CPlainBidDialog::OnTimer(uint32_t id) {
    if (id == TIMER_MY_BID) {
        --myCountdown;
        m_count->setText(QString::number(myCountdown));
        if (myCountdown <= 0) {
            CVuSkApp::StateLine("timeout bid");
            OnPass();
        }
    } else if (id == TIMER_NEXT_BID) {
        --nextCountdown;
        if (!S().IsBiddingPhase()) {
            KillTimer(TIMER_NEXT_BID);
        } else if (nextCountdown <= 0) {
            KillTimer(TIMER_NEXT_BID);
            if (CConnection* c = Conn()) c->SendTimeoutClaim();
        }
    }
}

// ============================================================ trump stand-in

void CPlainTrumpDialog::SetAnswerHook(AnswerHook hook) {
    TrumpHook() = std::move(hook);
}

CPlainTrumpDialog::CPlainTrumpDialog(QWidget* parent, CTableView& view, int countdown)
    : CMsgWindow<QDialog>(parent), m_view(view), m_countdown(countdown) {
    setWindowTitle(QString::fromUtf8("叫主"));
    auto* box = new QVBoxLayout(this);
    m_label = new QLabel(this);
    box->addWidget(m_label);
    static const char* const kNames[] = {"方块", "梅花", "红桃", "黑桃"};
    for (int suit = 3; suit >= 0; --suit) {
        auto* b = new QPushButton(QString::fromUtf8(kNames[suit]), this);
        SetControl(ID_SUIT0 + suit, b);
        connect(b, &QPushButton::clicked, this, [this, suit] { ChooseSuit(suit); });
        box->addWidget(b);
    }
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    SetControl(1069, ok);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    box->addWidget(ok);
    m_label->setText(QString::number(m_countdown));
}

CPlainTrumpDialog::~CPlainTrumpDialog() {
    KillTimer(TIMER_CALL_TRUMP);
}

int CPlainTrumpDialog::Run() {
    SetTimer(TIMER_CALL_TRUMP, 1000);
    if (AnswerHook hook = TrumpHook()) QTimer::singleShot(0, this, [this, hook] { hook(*this); });
    return exec() == QDialog::Accepted ? 1 : 0;
}

void CPlainTrumpDialog::ChooseSuit(int suit) {
    if (suit < 0 || suit > 3) return;
    m_suit = suit;
    m_view.OnSuit(suit);
    m_label->setText(QString::fromUtf8("%1  %2张主").arg(m_countdown).arg(m_view.Cards().CountMyTrumps()));
}

void CPlainTrumpDialog::OnOK() {
    KillTimer(TIMER_CALL_TRUMP);
    if (CVuSkApp* app = CVuSkApp::GetVuSk()) app->PlaySound(29010, 5);
    done(QDialog::Accepted);
}

void CPlainTrumpDialog::OnTimer(uint32_t id) {
    if (id != TIMER_CALL_TRUMP) return;
    if (m_countdown <= 1) {
        // Left alone, the dialog calls diamonds.
        CVuSkApp::StateLine("timeout call");
        ChooseSuit(0);
        OnOK();
        return;
    }
    --m_countdown;
    m_label->setText(QString::number(m_countdown));
}

// ============================================================ table view

CTableView::CTableView(QWidget* parent)
    : CGameTableView(parent), m_cards(StateForView(), CGameApp::Get() && CGameApp::Get()->IsSmallScreen()) {
    SetBackColor(0x2F6B1F);
    FillIds(m_lead, 48, -1);
    FillIds(m_lastPlay, 48, -1);
    AddButton(ID_START, "开始");
    AddButton(ID_BURY, "扣底");
    AddButton(ID_PLAY, "出牌");
    AddButton(ID_SUIT0, "方块");
    AddButton(ID_SUIT0 + 1, "梅花");
    AddButton(ID_SUIT0 + 2, "红桃");
    AddButton(ID_SUIT3, "黑桃");
    AddButton(ID_SHOW_BOTTOM, "底牌");
    AddButton(ID_LOOK_ASK, "看牌");
    AddButton(ID_SHOW_POINTS, "分牌");
    AddButton(ID_LAST_TRICK, "上轮");
    AddButton(ID_TRUSTEE, "托管");
    AddButton(ID_CANCEL_TRUSTEE, "取消托管");
    AddButton(ID_CHANGE_TABLE, "换桌");
    AddButton(ID_SEAT_REQUEST, "要座");
    m_cards.LayoutHandSlots();
    m_cards.LayoutPlayedSlots();
    m_cards.ClearBottomCards();
    m_cards.LayoutPile(0);
}

CTableView::~CTableView() {
    DestroyBidDialog();
}

CTableView* CTableView::Current() {
    return dynamic_cast<CTableView*>(CTableObject::GetTableView());
}

QPushButton* CTableView::AddButton(int id, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->resize(78, 30);
    b->hide();
    SetControl(id, b);
    connect(b, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    return b;
}

void CTableView::PlaceButtons() {
    const int w = width(), h = height();
    auto place = [this](int id, int x, int y) {
        if (QWidget* c = Control(id)) c->move(x, y);
    };
    place(ID_START, (w - 78) / 2, h - 184);
    place(ID_CHANGE_TABLE, w - 95, h - 45);
    place(ID_SEAT_REQUEST, w - 95, h - 45);
    place(ID_PLAY, w / 2 - 40, h - 184);
    place(ID_BURY, w / 2 + 50, h - 184);
    for (int s = 0; s < 4; ++s)
        place(ID_SUIT0 + s, w / 2 - 170 + 84 * s, h - 220);
    place(ID_SHOW_BOTTOM, w - 95, 10);
    place(ID_LAST_TRICK, w - 95, 44);
    place(ID_SHOW_POINTS, w - 95, 78);
    place(ID_LOOK_ASK, w - 95, 112);
    place(ID_TRUSTEE, w - 95, h - 80);
    place(ID_CANCEL_TRUSTEE, w - 95, h - 80);
}

bool CTableView::OnSize(int cx, int cy) {
    PlaceButtons();
    return CGameTableView::OnSize(cx, cy);
}

LRESULT CTableView::WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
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
    default:
        break;
    }
}

// ------------------------------------------------------------ small helpers

bool CTableView::IsLookOn() const {
    CGameApp* app = CGameApp::Get();
    return app && app->IsLookOn();
}

int CTableView::MyChair() const {
    return CTableObject::OwnChair();
}

bool CTableView::IsPlaying() const {
    return IsGameTimerRunning();
}

bool CTableView::IsControlShown(int id) const {
    QWidget* c = Control(id);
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

void CTableView::EnableControl(int id, bool enable) {
    if (QWidget* c = Control(id)) c->setEnabled(enable);
}

void CTableView::ShowTableControl(int controlId, bool show) {
    ShowControl(controlId, show);
    if (show) EnableControl(controlId, true);
}

void CTableView::Repaint() {
    update();
}

void CTableView::PlaySound(int id, uint32_t flags) {
    if (CGameApp* app = CGameApp::Get()) app->PlaySound(id, flags);
}

void CTableView::StartClock(int seat, int seconds) {
    m_clock.seat = seat;
    m_clock.seconds = std::max(0, seconds);
    m_clock.running = true;
    m_clock.sound = true;
}

void CTableView::ClearClock(int seat) {
    if (m_clock.seat == seat) m_clock.running = false;
}

void CTableView::SetClockSeconds(int seconds) {
    m_clock.seconds = std::max(0, seconds);
}

void CTableView::TickClock() {
    if (m_clock.seconds > 0) --m_clock.seconds;
}

void CTableView::LoadScoreBoard(const int32_t* history, const int32_t* totals) {
    for (size_t c = 0; c < 4; ++c) {
        std::memcpy(m_history[c].data(), history + 100 * c, 100 * sizeof(int32_t));
        m_totals[c] = totals[c];
    }
}

void CTableView::LoadSeatsFromPlayers() {
    CGameApp* app = CGameApp::Get();
    for (int chair = 0; chair < 4; ++chair) {
        const int seat = ChairToSeat(chair);
        if (seat < 0) continue;
        m_seats[static_cast<size_t>(seat)].name = app ? app->GetChairUserName(chair) : std::string();
    }
}

void CTableView::RefreshSeatsFromState() {
    const GAME_TABLE_INFO& t = S().Info();
    for (int chair = 0; chair < 4; ++chair) {
        const int seat = ChairToSeat(chair);
        if (seat < 0) continue;
        m_seats[static_cast<size_t>(seat)].points = t.trickPoints[chair];
        m_seats[static_cast<size_t>(seat)].redFivesTaken = t.redFivesTaken[chair];
        m_seats[static_cast<size_t>(seat)].redFivesLost = t.redFivesLost[chair];
    }
    // A round in progress runs the game timer and the clock of the chair whose turn it is.
    m_clock = TurnClock{};
    if (!S().IsIdle()) {
        StartGameTimer();
        const int seat = ChairToSeat(t.currentChair);
        int seconds = t.turnWait;
        if (S().IsCallingPhase()) seconds = t.callWait;
        if (S().IsBuryingPhase()) seconds = t.bottomWait;
        StartClock(seat, seconds);
        m_clock.enabled = !S().IsBiddingPhase();
        m_clock.newTrick = S().IsTrickEmpty();
    }
}

void CTableView::DestroyBidDialog() {
    if (m_bidDlg) {
        m_bidDlg->hide();
        m_bidDlg->deleteLater();
        m_bidDlg.clear();
    }
}

// ============================================================ entry to the bottom

void CTableView::OnEnterGame() {
    CGameApp* app = CGameApp::Get();
    if (!app) return;
    LoadSeatsFromPlayers();
    const bool lookOn = app->IsLookOn();
    if (app->HasGameData() || lookOn) {
        RefreshSeatsFromState();
        m_cards.ResetForGame();
        if (S().IsBiddingPhase()) ReplayBids();
    }
    if (!lookOn && !app->HasGameData()) {
        m_cards.LayoutPile(0);
        if (app->HasRoomOption1() && !app->IsRelaunched()) {
            SetWaitAnimation(true);
        } else {
            SetWaitAnimation(false);
            if (app->HasRoomOption6())
                RestoreStartButton(0);
            else
                ShowStartButton();
        }
    }
    if (lookOn) {
        ShowTableControl(ID_LOOK_ASK, true);
        ShowControl(ID_CHANGE_TABLE, false);
        ShowControl(ID_SEAT_REQUEST, false);
    }
    Repaint();
    CVuSkApp::StateLine(Fmt("entered chair=%d status=%d pid=%d", app->GetChairNO(), S().GetStatus(),
                            static_cast<int>(getpid())));
    if (app->HasGameData() && !lookOn && S().IsCallingPhase() && S().GetBankerChair() == MyChair())
        CallTrump();
}

void CTableView::OnPlayerSeated(const uint8_t* body, int32_t length) {
    if (!body || length < static_cast<int32_t>(sizeof(NET_USER))) return;
    const int chair = ReadI32(body, offsetof(NET_USER, chair));
    const int seat = ChairToSeat(chair);
    if (seat < 0) return;
    CGameApp* app = CGameApp::Get();
    m_seats[static_cast<size_t>(seat)].name = app ? app->GetChairUserName(chair) : std::string();
    m_seats[static_cast<size_t>(seat)].active = false;
    Repaint();
}

void CTableView::OnPlayerLeft(const uint8_t* body, int32_t length) {
    if (!body || length < 8) return;
    const int chair = ReadI32(body, 4);
    const int seat = ChairToSeat(chair);
    if (seat < 0) return;
    SeatState& s = m_seats[static_cast<size_t>(seat)];
    s.name.clear();
    s.ready = false;
    Repaint();
    CGameApp* app = CGameApp::Get();
    if (app && app->HasRoomOption1() && m_seats[3].ready) SetWaitAnimation(true);
}

void CTableView::RefreshPlayers() {
    SetWaitAnimation(false);
    LoadSeatsFromPlayers();
    Repaint();
}

void CTableView::OnTableInfo(const uint8_t* body, int32_t length) {
    if (!body || length < 84) return;
    for (SeatState& s : m_seats) {
        s.name.clear();
        s.ready = s.active = false;
    }
    // As many entries as the body holds, at most one per chair.
    const int holds = (length - 84) / static_cast<int>(sizeof(NET_USER));
    const int n = std::clamp(ReadI32(body, 16), 0, std::min(holds, 4));
    CGameApp* app = CGameApp::Get();
    for (int i = 0; i < n; ++i) {
        const int chair = ReadI32(body, 84 + static_cast<size_t>(i) * sizeof(NET_USER));
        const int seat = ChairToSeat(chair);
        if (seat < 0) continue;
        SeatState& s = m_seats[static_cast<size_t>(seat)];
        s.name = app ? app->GetChairUserName(chair) : std::string();
        if (ReadI32(body, 20 + 4 * static_cast<size_t>(chair)) & 2) s.ready = s.active = true;
    }
    Repaint();
    if (!IsLookOn() && IsControlShown(ID_START)) {
        InitStartLimit();
        StartStartLimitTimer();
    }
}

void CTableView::OnPlayerReady(const uint8_t* head, int32_t length) {
    if (!head || length < 16) return;
    const int seat = ChairToSeat(ReadI32(head, 12));
    if (seat < 0) return;
    m_seats[static_cast<size_t>(seat)].ready = true;
    Repaint();
    if (IsLookOn() || !IsControlShown(ID_START)) return;
    InitStartLimit();
    // A shorter limit restarts the count-down; a longer one leaves it.
    if (GetStartLimit() < m_startSeconds) StartStartLimitTimer();
}

void CTableView::OnReadyFlags(const int32_t* flags4) {
    for (int chair = 0; chair < 4; ++chair) {
        const int seat = ChairToSeat(chair);
        if (seat >= 0 && (flags4[chair] & 2)) m_seats[static_cast<size_t>(seat)].ready = true;
    }
    Repaint();
    if (!IsLookOn() && IsControlShown(ID_START)) {
        InitStartLimit();
        StartStartLimitTimer();
    }
}

void CTableView::ShowStartButton() {
    if (IsLookOn()) return;
    RestoreStartButton(1);
}

void CTableView::RestoreStartButton(int startLimit) {
    ShowTableControl(ID_START, true);
    ShowTableButtons();
    if (startLimit == 1) StartStartLimitTimer();
}

void CTableView::ShowTableButtons() {
    CGameApp* app = CGameApp::Get();
    if (!app || (S().GetStatus() & STATUS_PLAYING)) return;
    if (app->HasRoomOption1()) {
        if (S().GetRoundNumber() > 0) ShowTableControl(ID_SEAT_REQUEST, true);
    } else if (app->HasRoomOption6() && app->HasRoomOption7()) {
        ShowTableControl(ID_CHANGE_TABLE, true);
    }
}

void CTableView::InitStartLimit() {
    CGameApp* app = CGameApp::Get();
    if (!app || !app->HasRoomOption6()) return;
    int players = 0, ready = 0;
    for (int chair = 0; chair < 4; ++chair)
        if (!app->GetChairUserName(chair).empty()) ++players;
    for (const SeatState& s : m_seats)
        if (s.ready) ++ready;
    const int limit = ready >= 1 && players >= 2 && players <= 4 ? 15 : 90;
    SetStartLimit(limit);
    LogPrintf("PlayerCount = %d; ReadyCount = %d; KickOffTime = %d", players, ready, limit);
}

uint32_t CTableView::StartStartLimitTimer() {
    CGameApp* app = CGameApp::Get();
    if (!app || !app->HasRoomOption6()) return 0;
    StopStartLimitTimer();
    InitStartLimit();
    const uint32_t id = CGameTableView::StartStartLimitTimer();
    m_startSeconds = GetStartLimit();
    SetTimer(TIMER_START_COUNTDOWN, 1000);
    m_startTimer = true;
    CGameApp::AppendChatText(
        Fmt("<c=255>【消息】<>如果您在<c=255>%d<>秒内未点击开始，游戏将自动关闭！\r\n", GetStartLimit()));
    StartClock(3, GetStartLimit());
    Repaint();
    return id;
}

void CTableView::StopStartLimitTimer() {
    ClearClock(3);
    CGameTableView::StopStartLimitTimer();
    KillTimer(TIMER_START_COUNTDOWN);
    m_startTimer = false;
}

void CTableView::ChangeTable() {
    CGameApp* app = CGameApp::Get();
    if (!app || !app->HasRoomOption6() || !app->HasRoomOption7() || app->HasRoomOption1()) return;
    CConnection* c = Conn();
    std::string text;
    // One request per click: a second at once could move the user twice.
    if (c && c->ChangeTable(text)) RestoreStartButton(0);
}

void CTableView::SendSeatRequest() {
    CGameApp* app = CGameApp::Get();
    CConnection* c = Conn();
    if (!app || !app->HasRoomOption1() || !c) return;
    std::string text;
    if (!c->RequestSeat(text)) return;
    if (IsControlShown(ID_START)) StopStartLimitTimer();
    SetWaitAnimation(true);
    ShowControl(ID_START, false);
    ShowControl(ID_SEAT_REQUEST, false);
}

void CTableView::SetWaitAnimation(bool on) {
    m_waitAnimation = on;
    KillTimer(TIMER_WAIT_ANIMATION);
    if (on) {
        m_waitFrame = 0;
        SetTimer(TIMER_WAIT_ANIMATION, 500);
        for (SeatState& s : m_seats)
            s.ready = false;
    }
    Repaint();
    if (on && IsControlShown(ID_SEAT_REQUEST)) ShowControl(ID_SEAT_REQUEST, false);
}

void CTableView::OnStart() {
    CVuSkApp* app = CVuSkApp::GetVuSk();
    if (!app || IsLookOn() || !IsControlShown(ID_START)) return;
    ShowControl(ID_TRUSTEE, false);
    ShowControl(ID_CANCEL_TRUSTEE, false);
    REQUEST_HEAD head{app->GetUserID(), app->GetRoomID(), app->GetTableNO(), app->GetChairNO()};
    uint8_t body[32] = {};
    std::memcpy(body, &head, sizeof head);
    std::string text;
    if (app->GetConnection()->SendReady(text, body)) {
        PlaySound(29010, 21);
        ShowControl(ID_START, false);
        app->GetNotifyHandler()->OnPlayerReady(body, 32);
        StopStartLimitTimer();
        CVuSkApp::StateLine("ready");
        return;
    }
    int countdown = 0;
    app->CGameApp::ShowMessageBox(text, "确定", "取消", countdown, 0x40);
    if (HWND main = app->GetMainWindow()) PostMessage(main, WM_CLOSE, 0, 0);
}

void CTableView::DealHands() {
    CGameState& s = S();
    m_cards.LayoutPlayedSlots();
    m_cards.LayoutHandSlots();
    m_cards.ClearBottomCards();
    m_cards.ClearPile();
    SetSortKeyCard(s.GetTrumpCard());
    // The deal ends with every seat holding its dealt cards (mine face up,
    // sorted); the pile keeps the bottom.
    const int dealt = std::clamp((162 - s.BottomCountClamped()) / 4, 0, 48);
    int backs[48];
    Backs(backs, dealt);
    for (int seat = 0; seat < 3; ++seat)
        m_cards.SetHand(seat, dealt, backs);
    int mine[48];
    std::memcpy(mine, s.Info().hand, sizeof mine);
    if (IsLookOn()) std::memcpy(mine, backs, sizeof mine);
    m_cards.SetHand(3, dealt, mine);
    m_cards.SetFaceDown(3, IsLookOn() ? 1 : 0);
    m_cards.SortHand(3);
    m_cards.LayoutPile(kPileSlots - s.BottomCountClamped());
}

void CTableView::OnGameStart() {
    SetWaitAnimation(false);
    ShowControl(ID_START, false);
    ShowControl(ID_CHANGE_TABLE, false);
    ShowControl(ID_SEAT_REQUEST, false);
    StopStartLimitTimer();
    for (SeatState& seat : m_seats) {
        seat.points = seat.redFivesTaken = seat.redFivesLost = 0;
        seat.ready = false;
        seat.offline = false;
    }
    m_clock = TurnClock{};
    m_resultShown = false;
    m_leadKnown = false;
    FillIds(m_lead, 48, -1);
    m_correcting = false;
    StartGameTimer();
    DealHands();
    // The end of the deal: the bidding, and trusteeship off.
    ShowCallScoreDlg();
    if (!IsLookOn()) {
        ShowTableControl(ID_TRUSTEE, true);
        StopTrustee();
    }
    Repaint();
}

void CTableView::CreateCallScoreDlg() {
    if (m_bidDlg) return;
    QWidget* owner = CGameApp::Get() ? CGameApp::Get()->GetMainFrame() : nullptr;
    m_bidDlg = new CPlainBidDialog(owner ? owner : this);
}

void CTableView::ShowCallScoreDlg() {
    CreateCallScoreDlg();
    const GAME_TABLE_INFO& t = S().Info();
    m_bidDlg->myCountdown = t.auctionWait;
    m_bidDlg->nextCountdown = t.auctionWait + 5;
    m_bidDlg->lowestBid = t.lowestBid;
    m_bidDlg->topBid = t.topBid;
    m_bidDlg->firstBidder = t.banker;
    m_bidDlg->Reset();
    m_bidDlg->show();
    m_bidDlg->raise();
    ShowSuitButtons(true);
    EnableSuitButtons();
}

void CTableView::ReplayBids() {
    ShowCallScoreDlg();
    const GAME_TABLE_INFO& t = S().Info();
    const int n = std::clamp(t.auctionCount, 0, 32);
    CGameApp* app = CGameApp::Get();
    for (int i = 0; i < n; ++i) {
        const AUCTION_ENTRY& e = t.auction[i];
        if (!ChairOk(e.chair)) continue;
        m_bidDlg->AddBid(app ? app->GetChairUserID(e.chair) : 0, e.chair, e.passed, e.bid);
    }
}

void CTableView::OnBid(int userId, int chair, int passed, int bid) {
    CreateCallScoreDlg();
    m_bidDlg->AddBid(userId, chair, passed, bid);
}

void CTableView::OnBiddingDone() {
    CGameApp* app = CGameApp::Get();
    const int banker = S().GetBankerChair();
    if (app && (app->GetRoomType() & 0x20) && banker != MyChair()) OnTest();
    if (m_bidDlg) {
        m_bidDlg->hide();
        ShowSuitButtons(false);
        DisableSuitButtons();
    }
    // The banker's clock runs with the trump-call wait from now on.
    m_clock.enabled = true;
    StartClock(ChairToSeat(banker), S().GetCallWait());
    m_cards.SetBottomCards(S().Info().bottom);
    Repaint();
    if (banker == MyChair() && !IsLookOn()) {
        m_clock.running = false;
        CallTrump();
        m_clock.running = true;
    }
}

void CTableView::OnTest() {
    CGameState& s = S();
    int bottom[48];
    FillIds(bottom, 48, -1);
    std::memcpy(bottom, s.Info().bottom, sizeof s.Info().bottom);
    m_cards.RemoveFromMyHand(bottom, s.BottomCountClamped());
    int hand[48];
    int n = 0;
    if (IsLookOn()) {
        n = std::clamp(s.GetHandSize() - s.GetBottomCount(), 0, 48);
        Backs(hand, n);
    } else {
        n = m_cards.GetHandCards(3, hand);
    }
    m_cards.SetHand(3, n, hand);
    m_cards.SortHand(3);
    Repaint();
}

void CTableView::CallTrump() {
    OnSuit(3);
    CPlainTrumpDialog dlg(CGameApp::Get() ? CGameApp::Get()->GetMainFrame() : nullptr, *this,
                          S().GetCallWait());
    m_clock.seconds = 0;
    dlg.Run();
    // The round may have moved on meanwhile (the server chose for a slow
    // banker); the call is then refused and changes nothing.
    SendTrumpCall(GetCardId(dlg.ChosenSuit(), S().GetLevelRank()));
}

void CTableView::OnSuit(int suit) {
    if (suit < 0 || suit > 3) return;
    S().SetTrumpSuit(suit);
    SetSortKeyCard(GetCardId(suit, S().GetLevelRank()));
    m_cards.SortHand(3);
    Repaint();
    PlaySound(29010, 5);
}

void CTableView::SendTrumpCall(int card) {
    if (IsLookOn()) return;
    if (CardSuit(card) < 0 || CardSuit(card) > 3 || CardRank(card) != S().GetLevelRank()) return;
    CConnection* c = Conn();
    if (!c || !c->SendCallTrump(card, 1, -1)) return;
    S().SetCallCard(card);
    S().SetCallCount(1);
    S().SetCaller(MyChair());
    S().RepaintStatus();
    OnTrumpCalled();
}

void CTableView::ApplyTrumpCall() {
    const int card = S().GetCallCard();
    if (IsCardId(card)) SetSortKeyCard(card);
    m_cards.SortHand(3);
    // Once a card was shown nothing more can be called.
    if (S().GetCallCount() != 0) DisableSuitButtons();
    if (!IsLookOn() && S().GetBankerChair() == MyChair()) ShowBuryButton(1);
    Repaint();
}

void CTableView::OnTrumpCalled() {
    ApplyTrumpCall();
}

void CTableView::GiveBottomToBanker() {
    CGameState& s = S();
    ShowSuitButtons(false);
    DisableSuitButtons();
    UiWait::Sleep(kPauseBeforeBottomMs);
    for (int seat = 0; seat < 4; ++seat)
        m_cards.ClearPlayed(seat);
    SetSortKeyCard(s.GetTrumpCard());
    m_cards.ClearPile();
    const int b = ChairToSeat(s.GetBankerChair());
    if (b == 3 && !IsLookOn()) {
        int bottom[48];
        FillIds(bottom, 48, -1);
        std::memcpy(bottom, s.Info().bottom, sizeof s.Info().bottom);
        m_cards.AddToMyHand(bottom, s.BottomCountClamped());
        ShowBuryButton(1);
    } else if (b >= 0) {
        int backs[48];
        Backs(backs, s.HandSizeClamped());
        m_cards.SetHand(b, s.HandSizeClamped(), backs);
    }
    m_cards.SetAllUp(3, 0);
    m_cards.SortHand(3);
}

void CTableView::OnBottomCards() {
    DestroyBidDialog();
    StartClock(ChairToSeat(S().GetBankerChair()), S().GetBottomWait());
    GiveBottomToBanker();
    SetClockSeconds(S().GetBottomWait());
    Repaint();
}

void CTableView::ShowBuryButton(int show) {
    if (IsLookOn() || !show) {
        ShowControl(ID_BURY, false);
        return;
    }
    ShowControl(ID_BURY, true);
    EnableControl(ID_BURY, m_cards.CountRaised(3) == S().GetBottomCount());
}

void CTableView::OnBury() {
    BuryBottom();
}

void CTableView::BuryBottom() {
    CVuSkApp* app = CVuSkApp::GetVuSk();
    CGameState& s = S();
    if (!app || IsLookOn() || s.GetBankerChair() != MyChair()) return;
    if (m_cards.CountRaised(3) != s.GetBottomCount()) return;
    int raised[48];
    m_cards.GetRaisedCards(3, raised);
    int ids[32];
    FillIds(ids, 32, -1);
    std::copy(raised, raised + std::min(s.BottomCountClamped(), 10), ids);
    std::string text;
    if (!app->GetConnection()->SendBuryBottom(text, ids)) {
        int countdown = 0;
        app->CGameApp::ShowMessageBox(text, "确定", "取消", countdown, 0x40);
        return;
    }
    m_cards.SetBottomCards(raised);
    ShowBuryButton(0);
    int lowered[48];
    const int n = m_cards.GetLoweredCards(3, lowered);
    m_cards.SetHand(3, n, lowered);
    m_cards.SortHand(3);
    Repaint();
}

void CTableView::BuryLastCards() {
    ShowBuryButton(0);
    m_cards.SetAllUp(3, 0);
    int left = S().BottomCountClamped();
    for (int slot = 47; slot >= 0 && left > 0; --slot) {
        if (!m_cards.HandSlot(3, slot).present) continue;
        m_cards.SetCardUp(3, slot, 1);
        --left;
    }
    Repaint();
    UiWait::Sleep(kPauseBeforeAutoBuryMs);
    SendMessage(Handle(), WM_COMMAND, ID_BURY, 0);
}

void CTableView::OnShowBottom() {
    if (IsLookOn() || S().GetBankerChair() != MyChair()) return;
    PlaySound(29010, 5);
    m_showBottom = true;
    SetTimer(TIMER_BOTTOM_VIEW, 3000);
    Repaint();
}

void CTableView::TakeBuriedBottom() {
    CGameState& s = S();
    const int b = ChairToSeat(s.GetBankerChair());
    int bottom[48];
    FillIds(bottom, 48, -1);
    std::memcpy(bottom, s.Info().bottom, sizeof s.Info().bottom);
    if (b == 3 && !IsLookOn()) {
        // The server may have buried for me: what it buried leaves my hand.
        m_cards.RemoveFromMyHand(bottom, s.BottomCountClamped());
        int hand[48];
        const int n = m_cards.GetHandCards(3, hand);
        int packed[48];
        FillIds(packed, 48, -1);
        int k = 0;
        for (int i = 0; i < 48; ++i)
            if (hand[i] != -1) packed[k++] = hand[i];
        m_cards.SetHand(3, n, packed);
        m_cards.SortHand(3);
        m_cards.SetBottomCards(bottom);
        ShowTableControl(ID_SHOW_BOTTOM, true);
    } else if (b >= 0) {
        const int n = std::clamp(s.GetHandSize() - s.GetBottomCount(), 0, 48);
        int backs[48];
        Backs(backs, n);
        m_cards.SetHand(b, n, backs);
    }
    m_cards.LayoutBottom(0);
    m_cards.ShowBottomSlots(1);
    PlaySound(2009, 5);
    if (!IsLookOn()) {
        ShowTableControl(ID_LAST_TRICK, true);
        ShowTableControl(ID_SHOW_POINTS, true);
    }
}

void CTableView::OnBottomBuried() {
    EnableControl(ID_BURY, false);
    ShowControl(ID_BURY, false);
    m_clock.newTrick = true;
    SetClockSeconds(S().GetTurnWait());
    TakeBuriedBottom();
    if (ChairToSeat(S().GetBankerChair()) == 3 && !IsLookOn()) ShowPlayButton(1);
    Repaint();
}

void CTableView::ResetTable() {
    StopGameTimer();
    m_cards.KillViewTimer();
    KillTimer(TIMER_PLAY_FOR);
    ShowControl(ID_PLAY, false);
    ShowControl(ID_BURY, false);
    for (int id : {ID_SHOW_BOTTOM, ID_LOOK_ASK, ID_SHOW_POINTS, ID_CANCEL_TRUSTEE, ID_CHANGE_TABLE})
        ShowControl(id, false);
    Repaint();
    DestroyBidDialog();
}

void CTableView::ShowSuitButtons(bool show) {
    const bool on = show && !IsLookOn();
    for (int id = ID_SUIT0; id <= ID_SUIT3; ++id)
        ShowControl(id, on);
}

void CTableView::EnableSuitButtons() {
    for (int id = ID_SUIT0; id <= ID_SUIT3; ++id)
        EnableControl(id, true);
}

void CTableView::DisableSuitButtons() {
    for (int id = ID_SUIT0; id <= ID_SUIT3; ++id)
        EnableControl(id, false);
}

// ============================================================ play to the result

bool CTableView::CanPlay() {
    if (m_clock.seat != 3) return false;
    return m_cards.CheckSelection(3, m_clock.newTrick ? 1 : 0) != 0;
}

void CTableView::ShowPlayButton(int show) {
    if (!show || IsLookOn()) {
        ShowControl(ID_PLAY, false);
        return;
    }
    ShowControl(ID_PLAY, true);
    EnableControl(ID_PLAY, CanPlay());
    if (m_trustee) SetTimer(TIMER_TRUSTEE, kTrusteeDelayMs);
}

void CTableView::OnPlay() {
    PlaySelectedCards();
}

void CTableView::PlaySelectedCards() {
    CConnection* c = Conn();
    if (!c || IsLookOn() || !CanPlay() || m_cards.CountRaised(3) == 0) {
        // A correction that the hand cannot follow ends in the snapshot.
        if (m_correcting) RequestTableSnapshot();
        return;
    }
    int play[48];
    m_cards.GetRaisedCards(3, play);
    const bool leading = m_clock.newTrick;
    if (leading) {
        m_leadKnown = true;
        m_leader = MyChair();
    }
    int wanted[48];
    FillIds(wanted, 48, -1);
    int next = -1, trickOver = 0;
    PLAY_INFO record{};
    c->SendPlayCards(play, wanted, next, trickOver, record);
    if (next == -1) {
        const int nWanted = CountCardIds(wanted);
        if (nWanted > 0 && !m_correcting) {
            // One correction per play: the server's cards, exactly, or the snapshot.
            m_cards.RaiseCards(3, wanted);
            int raised[48];
            const int nRaised = m_cards.GetRaisedCards(3, raised);
            bool exact = nRaised == nWanted;
            for (int i = 0; exact && i < 48; ++i)
                if (wanted[i] != -1 && !CardListHas(raised, wanted[i])) exact = false;
            if (exact) {
                Repaint();
                PlaySound(2005, 4);
                m_correcting = true;
                PlaySelectedCards();
                m_correcting = false;
                return;
            }
        }
        m_correcting = false;
        RequestTableSnapshot();
        return;
    }
    std::memcpy(m_lastPlay, play, sizeof m_lastPlay);
    ShowControl(ID_PLAY, false);
    int lowered[48];
    const int left = m_cards.GetLoweredCards(3, lowered);
    m_cards.SetHand(3, left, lowered);
    m_cards.SortHand(3);
    PlaySound(2001, 5);
    if (leading) {
        m_cards.ClearOtherPlayed(3);
        m_cards.SetLedCards(play);
        std::memcpy(m_lead, play, sizeof m_lead);
    }
    m_cards.ClearPlayed(3);
    m_cards.SetPlayed(3, CountCardIds(play), play);
    ClearClock(3);
    StartClock(ChairToSeat(next), S().GetTurnWait());
    m_clock.newTrick = trickOver != 0;
    CVuSkApp::StateLine(Fmt("play n=%d next=%d over=%d", CountCardIds(play), next, trickOver));
    if (m_clock.seat == 3 && !IsLookOn() && m_cards.CountHand(3) > 0)
        SetTimer(TIMER_TRICK_CLEAR, kTrickClearMs);
    if (trickOver) TrickCompleted(ChairToSeat(next));
    Repaint();
}

void CTableView::TrickCompleted(int winnerSeat) {
    (void)winnerSeat;
    m_cards.CopyPlayedToLastTrick();
}

void CTableView::ClearSelection() {
    if (m_cards.CountRaised(3) == 0) return;
    PlaySound(29010, 5);
    m_cards.SetAllUp(3, 0);
    EnableControl(ID_PLAY, CanPlay());
    EnableControl(ID_BURY, false);
    Repaint();
}

QRect CTableView::HandRect() const {
    const int w = m_cards.GetMyHandWidth();
    return QRect((width() - w) / 2, height() - 150, w, 96 + kLoweredY);
}

QRect CTableView::HandCardRect(int slot) const {
    const CardSlot& s = m_cards.HandSlot(3, slot);
    const QRect hand = HandRect();
    return QRect(hand.x() + s.x, hand.y() + s.y, 71, 96);
}

void CTableView::ToggleCard(int slot) {
    if (slot < 0 || slot >= 48 || !m_cards.HandSlot(3, slot).present) return;
    PlaySound(29010, 5);
    m_cards.SetCardUp(3, slot, m_cards.IsRaised(3, slot) ? 0 : 1);
    if (m_cards.CountHand(3) == S().GetHandSize() && S().IsBuryingPhase())
        ShowBuryButton(1);
    else
        EnableControl(ID_PLAY, CanPlay());
    Repaint();
}

void CTableView::OnLButtonDown(const QPoint& point) {
    if (IsLookOn()) return;
    const QRect hand = HandRect();
    if (!hand.contains(point)) return;
    const int slot = m_cards.HitTestCard(point.x() - hand.x(), point.y() - hand.y());
    if (slot >= 0) ToggleCard(slot);
}

void CTableView::OnRButtonDown(const QPoint& point) {
    const QRect hand = HandRect();
    const bool onCard =
        hand.contains(point) && m_cards.HitTestCard(point.x() - hand.x(), point.y() - hand.y()) >= 0;
    if (!onCard) {
        ClearSelection();
        return;
    }
    if (m_cards.CountHand(3) == S().GetHandSize()) {
        if (IsControlEnabled(ID_BURY)) OnBury();
    } else if (IsControlEnabled(ID_PLAY)) {
        OnPlay();
    }
}

void CTableView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) OnLButtonDown(e->position().toPoint());
    if (e->button() == Qt::RightButton) OnRButtonDown(e->position().toPoint());
}

void CTableView::OnCardsPlayed(const PLAY_INFO& play) {
    m_cards.KillViewTimer();
    KillTimer(TIMER_PLAY_FOR);
    ShowControl(ID_PLAY, false);
    const int p = ChairToSeat(play.chair);
    const int q = ChairToSeat(play.nextChair);
    if (p < 0 || q < 0) return;
    int cards[48];
    FillIds(cards, 48, -1);
    const int n = std::clamp(play.count, 0, 48);
    for (int i = 0; i < n; ++i)
        cards[i] = play.ids[i];
    if (!IsLookOn()) m_cards.AddTrickPlay(play);
    ClearClock(p);
    StartClock(q, S().GetTurnWait());
    m_clock.newTrick = play.trickOver != 0;
    if (play.position == 1) {
        m_leadKnown = true;
        m_leader = play.chair;
        std::memcpy(m_lead, cards, sizeof m_lead);
        m_leadType = play.type;
        m_cards.SetLedCards(cards);
    }
    int list[48];
    FillIds(list, 48, -1);
    if (m_cards.IsFaceUp(p) && m_cards.CountHand(p) > 0) {
        m_cards.HandWithout(p, list, cards);
        m_cards.RaiseCards(p, cards);
        Repaint();
        UiWait::Sleep(kPauseAfterOtherPlayMs);
    } else {
        m_cards.MakeBackList(p, list, cards);
    }
    int packed[48];
    FillIds(packed, 48, -1);
    int k = 0;
    for (int i = 0; i < 48; ++i)
        if (list[i] != -1) packed[k++] = list[i];
    const int cardsLeft = std::clamp(play.cardsLeft, 0, std::max(0, S().HandSizeClamped()));
    m_cards.SetHand(p, std::min(cardsLeft, k), packed);
    m_cards.SortHand(p);
    if (play.position == 1) m_cards.ClearOtherPlayed(p);
    m_cards.ClearPlayed(p);
    m_cards.SetPlayed(p, n, cards);
    PlaySound(2001, 4);
    if (play.trickOver) TrickCompleted(q);
    Repaint();
    if (m_clock.seat != 3 || IsLookOn() || m_cards.CountHand(3) == 0) return;
    if (play.trickOver) {
        SetTimer(TIMER_TRICK_CLEAR, kTrickClearMs);
        return;
    }
    ShowPlayButton(1);
    if (m_cards.CountHand(0) == 0) {
        // The last trick: everything I hold goes.
        m_cards.SetAllUp(3, 1);
        PlaySelectedCards();
        return;
    }
    m_cards.AutoSelectFollow();
    EnableControl(ID_PLAY, CanPlay());
}

void CTableView::OnShowCards(int chair, const int* ids48) {
    const int seat = ChairToSeat(chair);
    if (seat < 0) return;
    m_cards.ClearOtherPlayed(seat);
    m_cards.ClearPlayed(seat);
    m_cards.SetPlayed(seat, CountCardIds(ids48), ids48);
    PlaySound(2005, 5);
    Repaint();
    UiWait::Sleep(kPauseShownCardsMs);
}

void CTableView::OnScoreUpdate(int winner, const int32_t* points4, int redFiveMoved) {
    for (int chair = 0; chair < 4; ++chair) {
        const int seat = ChairToSeat(chair);
        if (seat >= 0) m_seats[static_cast<size_t>(seat)].points = points4[chair];
    }
    PlaySound(2011, 4);
    const int w = ChairToSeat(winner);
    if (redFiveMoved && w >= 0) {
        const int banker = S().GetBankerChair();
        bool any = false;
        for (int chair = 0; chair < 4; ++chair) {
            if (chair == winner || (banker != winner && banker != chair)) continue;
            const int seat = ChairToSeat(chair);
            int played[48];
            m_cards.GetPlayedCards(seat, played);
            int fives = 0;
            for (int id : played)
                if (IsRedFive(id)) ++fives;
            if (!fives) continue;
            any = true;
            m_seats[static_cast<size_t>(w)].redFivesTaken += fives;
            m_seats[static_cast<size_t>(seat)].redFivesLost += fives;
        }
        if (any) PlaySound(2015, 21);
    }
    Repaint();
}

void CTableView::OnShowPoints() {
    if (IsLookOn()) return;
    PlaySound(29010, 5);
    SetTimer(TIMER_POINTS_VIEW, 2000);
}

void CTableView::OnShowLastTrick() {
    if (IsLookOn()) return;
    PlaySound(29010, 5);
    m_showLastTrick = true;
    SetTimer(TIMER_LAST_TRICK_VIEW, 2000);
    Repaint();
}

void CTableView::OnGameResult(const GAME_RESULT& result) {
    ResetTable();
    m_cards.ClearPile();
    int bottom[48];
    FillIds(bottom, 48, -1);
    for (int i = 0; i < 10; ++i)
        bottom[i] = IsCardId(result.bottom[i]) ? result.bottom[i] : -1;
    m_cards.SetBottomCards(bottom);
    m_cards.LayoutBottom(1);
    m_cards.ShowBottomSlots(1);
    m_resultShown = true;
    m_clock = TurnClock{};
    Repaint();
    // Kept as the server keeps it, so that a snapshot's history and totals
    // agree with what was added here: rounds 1..99 only, and the silver
    // change in a room with a silver rate, the score change otherwise.
    const int round = S().GetRoundNumber();
    if (round >= 1 && round <= 99)
        for (int c = 0; c < 4; ++c) {
            const int32_t v = result.silverRate != 0 ? result.silverChange[c] : result.scoreChange[c];
            m_history[static_cast<size_t>(c)][static_cast<size_t>(round)] = v;
            m_totals[static_cast<size_t>(c)] += v;
        }
    StartStartLimitTimer();
    m_resultText = ShowResult(result);
    CGameApp* app = CGameApp::Get();
    if (!app || !app->GetMainFrame()) return;
    m_resultShown = false;
    const int nb = result.nextBanker;
    const int level = ChairOk(nb) ? std::max(1, result.chairLevels[nb]) : std::max(1, S().GetLevelRank());
    ResetForNextRound(ChairOk(nb) ? nb : -1, level);
    if (result.resultFlags & 1) PostMessage(Handle(), WM_COMMAND, ID_START, 0);
}

std::string CTableView::ShowResult(const GAME_RESULT& result) {
    CGameApp* app = CGameApp::Get();
    auto name = [app](int seat) {
        const int chair = SeatToChair(seat);
        return app && chair >= 0 ? app->GetChairUserName(chair) : std::string();
    };
    std::string text;
    if (result.endKind == 0) {
        text = "和局";
    } else {
        const int banker = ChairOk(result.banker) ? result.banker : 0;
        text += Fmt("庄家: %s\r\n", name(ChairToSeat(banker)).c_str());
        text += Fmt("抓分: %d\r\n", result.trickPoints[banker]);
        text += Fmt("叫分: %d分", S().GetBid());
        static const char* const kMultipliers[] = {"(双杠)", "(三杠)", "(四杠)",
                                                   "(五杠)", "(六杠)", "(七杠)"};
        const int m = result.roundMultiplier;
        text += Fmt("%s\r\n", m >= 2 && m <= 7 ? kMultipliers[m - 2] : "");
        text += result.bankerMadeBid ? "庄家包成功\r\n\r\n" : "庄家打不出\r\n\r\n";
        auto chairOf = [](int seat) { return std::max(0, SeatToChair(seat)); };
        if (result.redFiveBonus[0] || result.redFiveBonus[1] || result.redFiveBonus[2]) {
            text += "抓红五奖励分:\r\n";
            for (int seat : {3, 2, 1, 0})
                text += Fmt("%s：%d分\r\n", name(seat).c_str(), result.redFiveBonus[chairOf(seat)]);
            text += "\r\n";
        }
        text += S().GetLevelRank() == 1 ? std::string("总输赢积分\r\n") : Fmt("总输赢积分(×%d)\r\n", m);
        for (int seat : {3, 2, 1, 0})
            text += Fmt("%s：%d分\r\n", name(seat).c_str(), result.scoreChange[chairOf(seat)]);
    }
    if (app) {
        int countdown = 0;
        app->CGameApp::ShowMessageBox(text, app->GetWindowTitle(), "", countdown, 0x40);
    }
    return text;
}

void CTableView::ResetForNextRound(int chair, int level) {
    (void)chair;
    CVuSkApp* app = CVuSkApp::GetVuSk();
    if (app && app->IsRoundRunning()) return;
    m_cards.LayoutPlayedSlots();
    m_cards.LayoutHandSlots();
    m_cards.ClearBottomCards();
    m_cards.LayoutPile(0);
    m_clock = TurnClock{};
    for (SeatState& s : m_seats) {
        s.points = s.redFivesTaken = s.redFivesLost = 0;
        s.offline = false;
    }
    S().SetLevelRank(level);
    S().SetCallCount(0);
    S().SetBid(0);
    Repaint();
    if (IsLookOn() || m_waitAnimation)
        ShowStartButton();
    else
        RestoreStartButton(1);
}

void CTableView::RequestTableSnapshot() {
    ++m_snapshots;
    ResetTable();
    CConnection* c = Conn();
    if (c && c->GetTableInfo()) {
        CVuSkApp::StateLine("snapshot ok");
        RefreshSeatsFromState();
        m_cards.ResetForGame();
        Repaint();
        return;
    }
    CVuSkApp::StateLine("snapshot failed");
    CGameApp* app = CGameApp::Get();
    if (!app) return;
    app->SetRelaunchOnExit(true);
    app->CloseConnection();
    if (HWND main = app->GetMainWindow()) PostMessage(main, WM_CLOSE, 0, 0);
}

// ============================================================ clocks and trusteeship

void CTableView::OnTimer(uint32_t id) {
    switch (id) {
    case TIMER_GAME:
        if (!m_clock.enabled || !m_clock.running) break;
        if (m_clock.seconds > 0) {
            m_idleTicks = 0;
            TickClock();
            Repaint();
            if (m_clock.sound && m_clock.seconds < 7 && m_clock.seat == 3)
                PlaySound(29000 + m_clock.seconds, 1);
            if (m_clock.seconds == 0) OnTurnTimeout();
        } else if (IsPlaying() && !IsLookOn()) {
            // One probe per stall: the counter goes on past 3.
            if (++m_idleTicks == 3) {
                if (CConnection* c = Conn()) c->SendTableRelay(RELAY_PROBE, 0, nullptr, false);
                SetTimer(TIMER_IDLE_RELAY, 5000);
            }
        }
        break;
    case TIMER_START_COUNTDOWN:
        if (m_startSeconds > 0) {
            --m_startSeconds;
            TickClock();
            Repaint();
        }
        if (m_startSeconds <= 0) {
            KillTimer(TIMER_START_COUNTDOWN);
            m_startTimer = false;
            ClearClock(3);
        }
        break;
    case TIMER_PLAY_FOR: {
        m_cards.KillViewTimer();
        KillTimer(TIMER_PLAY_FOR);
        if (!IsPlaying()) break;
        const int chair = SeatToChair(m_clock.seat);
        if (ChairOk(chair) && !IsLookOn() && m_clock.seconds == 0)
            if (CConnection* c = Conn()) c->SendPlayFor(chair, -1);
        break;
    }
    case TIMER_CALL_FOR: {
        KillTimer(TIMER_CALL_FOR);
        const int chair = SeatToChair(m_clock.seat);
        if (S().IsCallingPhase() && ChairOk(chair))
            if (CConnection* c = Conn()) c->SendCallTrumpFor(chair);
        break;
    }
    case TIMER_BURY_FOR: {
        KillTimer(TIMER_BURY_FOR);
        const int chair = SeatToChair(m_clock.seat);
        if (S().IsBuryingPhase() && ChairOk(chair))
            if (CConnection* c = Conn()) c->SendBuryBottomFor(chair);
        break;
    }
    case TIMER_DELAYED_PLAY_FOR:
        KillTimer(TIMER_DELAYED_PLAY_FOR);
        if (ChairOk(m_delayedChair) && !IsLookOn())
            if (CConnection* c = Conn()) c->SendPlayFor(m_delayedChair, m_delayedValue);
        break;
    case TIMER_TRUSTEE:
        KillTimer(TIMER_TRUSTEE);
        if (m_trustee) TrusteePlay();
        break;
    case TIMER_IDLE_RELAY:
        KillTimer(TIMER_IDLE_RELAY);
        if (CConnection* c = Conn()) c->SendTableRelay(RELAY_PROBE_END, 0, nullptr, false);
        break;
    case TIMER_TRICK_CLEAR:
        KillTimer(TIMER_TRICK_CLEAR);
        if (m_cards.CountHand(3) > 0 && m_cards.IsTrickComplete()) {
            PlaySound(2006, 5);
            m_cards.ClearOtherPlayed(3);
            m_cards.ClearPlayed(3);
            ShowPlayButton(1);
            Repaint();
        }
        break;
    case TIMER_LOOK_REQUEST:
        KillTimer(TIMER_LOOK_REQUEST);
        EnableControl(ID_LOOK_ASK, true);
        break;
    case TIMER_BOTTOM_VIEW:
        KillTimer(TIMER_BOTTOM_VIEW);
        m_showBottom = false;
        Repaint();
        break;
    case TIMER_LAST_TRICK_VIEW:
    case TIMER_POINTS_VIEW:
        KillTimer(id);
        m_showLastTrick = false;
        Repaint();
        break;
    case TIMER_WAIT_ANIMATION:
        ++m_waitFrame;
        Repaint();
        break;
    case TIMER_PASS_CALL:
        KillTimer(TIMER_PASS_CALL);
        if (CConnection* c = Conn()) c->SendCallTrump(0, 0, -1);
        break;
    case TIMER_RESYNC:
        KillTimer(TIMER_RESYNC);
        RequestTableSnapshot();
        break;
    case TIMER_DEAL_STEP:
    case TIMER_SCORE_LIST:
        KillTimer(id);
        break;
    default:
        break;
    }
}

void CTableView::OnTurnTimeout() {
    if (IsLookOn() || !IsPlaying()) return;
    if (m_clock.seat != 3) {
        if (S().IsCallingPhase()) {
            SetTimer(TIMER_CALL_FOR, kActForDelayMs);
        } else if (S().IsBuryingPhase()) {
            SetTimer(TIMER_BURY_FOR, kActForDelayMs);
        } else {
            SetTimer(TIMER_PLAY_FOR, kActForDelayMs);
            m_cards.SetViewTimer(TIMER_PLAY_FOR);
        }
        return;
    }
    CVuSkApp::StateLine(S().IsBuryingPhase() ? "timeout bury" : "timeout play");
    PlayForTimeout();
}

void CTableView::PlayForTimeout() {
    if (S().IsBuryingPhase()) {
        BuryLastCards();
        SetClockSeconds(1);
    } else {
        if (m_clock.newTrick) {
            m_cards.RaiseLastCard(3);
        } else {
            int list[48];
            m_cards.ChooseFollowCards(list);
            m_cards.RaiseCards(3, list);
        }
        EnableControl(ID_PLAY, CanPlay());
        SendMessage(Handle(), WM_COMMAND, ID_PLAY, 0);
    }
    S().CountTimeout();
}

void CTableView::StartTrustee() {
    m_trusteeMark = true;
    CVuSkApp* app = CVuSkApp::GetVuSk();
    if (app) {
        app->ShowControl(Control(ID_TRUSTEE), false);
        app->ShowControl(Control(ID_CANCEL_TRUSTEE), true);
    }
    m_trustee = true;
    SetTimer(TIMER_TRUSTEE, kTrusteeDelayMs);
    CVuSkApp::StateLine("trustee on");
    Repaint();
}

void CTableView::StopTrustee() {
    m_trusteeMark = false;
    CVuSkApp* app = CVuSkApp::GetVuSk();
    if (app) {
        app->ShowControl(Control(ID_CANCEL_TRUSTEE), false);
        app->ShowControl(Control(ID_TRUSTEE), true);
    }
    m_trustee = false;
    KillTimer(TIMER_TRUSTEE);
    Repaint();
}

void CTableView::OnTrustee() {
    PlaySound(29010, 5);
    StartTrustee();
}

void CTableView::OnCancelTrustee() {
    PlaySound(29010, 5);
    StopTrustee();
}

void CTableView::TrusteePlay() {
    if (IsLookOn() || !IsPlaying() || S().IsBiddingPhase() || S().IsCallingPhase() || m_clock.seat != 3)
        return;
    PlayForTimeout();
}

void CTableView::OnTableRelay(int subCode, const uint8_t* data, int length) {
    if (!IsPlaying() || subCode < 19840324 || subCode > 19840334) return;
    ShowOnlineNotice(subCode, data, length);
}

void CTableView::ShowOnlineNotice(int subCode, const uint8_t* data, int length) {
    if (subCode == RELAY_PROBE) {
        if (CConnection* c = Conn()) c->SendTableRelay(RELAY_PROBE_ANSWER, 0, nullptr, false);
        return;
    }
    if (subCode != RELAY_PLAYER_BACK && subCode != RELAY_PLAYER_OFFLINE) return;
    // The chair comes from the relay's data: four bytes of it, naming a chair.
    if (!data || length < 4) return;
    const int chair = ReadI32(data, 0);
    const int seat = ChairToSeat(chair);
    if (seat < 0) return;
    CGameApp* app = CGameApp::Get();
    const std::string name = app ? app->GetChairUserName(chair) : std::string();
    SeatState& s = m_seats[static_cast<size_t>(seat)];
    if (subCode == RELAY_PLAYER_BACK) {
        CGameApp::AppendChatText(Fmt("<c=%d>[系统]<c=%d>%s重新回到了游戏!\r\n", 255, 4953725, name.c_str()));
        s.offline = false;
        if (m_clock.seat == seat) m_clock.seconds = 25;
    } else {
        CGameApp::AppendChatText(Fmt("<c=%d>[系统]<c=%d>%s掉线了!\r\n", 255, 4953725, name.c_str()));
        s.offline = true;
    }
    Repaint();
}

void CTableView::OnLookCardsAsk() {
    CGameApp* app = CGameApp::Get();
    if (!app || !IsLookOn() || m_cards.CountHand(3) == 0 || m_cards.IsFaceUp(3)) return;
    PlaySound(29010, 5);
    SetTimer(TIMER_LOOK_REQUEST, 15000);
    EnableControl(ID_LOOK_ASK, false);
    if (CConnection* c = Conn()) c->SendLookCardsAsk();
    CGameApp::AppendChatText(
        Fmt(" <c=%d>请求%s给我看牌\r\n", 2906200, app->GetChairUserFullName(app->GetChairNO()).c_str()));
}

void CTableView::OnWatchedHand(int chair, int n, const int32_t* ids) {
    if (!IsLookOn() || chair != MyChair()) return;
    int list[48];
    FillIds(list, 48, -1);
    const int count = std::clamp(n, 0, 48);
    for (int i = 0; i < count; ++i)
        list[i] = ids[i];
    m_cards.SetWatchedHand(3, list);
    if (m_cards.CountHand(3) == count) m_cards.SortHand(3);
    m_cards.SetFaceDown(3, 0);
    Repaint();
    PlaySound(2009, 5);
}

void CTableView::OnLookCardsAnswer(int userId, int allow) {
    CGameApp* app = CGameApp::Get();
    if (!app || !IsLookOn() || userId != app->GetUserID() || allow != 0) return;
    if (m_cards.IsFaceUp(3)) {
        m_cards.SetFaceDown(3, 1);
        Repaint();
        PlaySound(2009, 5);
    }
}

void CTableView::OnDelayedPlayFor(int chair, int value) {
    SetTimer(TIMER_DELAYED_PLAY_FOR, kActForDelayMs);
    m_delayedChair = chair;
    m_delayedValue = value;
}

// ============================================================ painting

void CTableView::DrawBackground(QImage& dc, const QRect& rect) {
    (void)dc;
    (void)rect;
}

void CTableView::DrawHand(QImage& dc, int seat) {
    QPainter p(&dc);
    QFont f = p.font();
    f.setPixelSize(12);
    p.setFont(f);
    if (seat == 3) {
        for (int slot = 0; slot < 48; ++slot) {
            const CardSlot& s = m_cards.HandSlot(3, slot);
            if (!s.present) continue;
            const QRect r = HandCardRect(slot);
            p.fillRect(r, s.faceUp ? QColor(250, 250, 240) : QColor(40, 60, 160));
            p.setPen(Qt::black);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            if (s.faceUp) {
                const int suit = CardSuit(s.card);
                p.setPen(suit == 0 || suit == 2 || (suit == 4 && CardRank(s.card) == 2) ? Qt::red
                                                                                        : Qt::black);
                p.drawText(r.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                           QString::fromStdString(CardName(s.card)));
            }
        }
        return;
    }
    static const QPoint kPlaces[3] = {{10, 200}, {0, 40}, {0, 200}};
    QPoint at = kPlaces[seat];
    if (seat == 1) at.setX(width() / 2 - 60);
    if (seat == 2) at.setX(width() - 230);
    const SeatState& st = m_seats[static_cast<size_t>(seat)];
    p.setPen(Qt::white);
    std::string line = (st.name.empty() ? std::string("(空座)") : st.name) +
                       Fmt("  %d张  %d分", m_cards.CountHand(seat), st.points);
    if (st.ready) line += "  已准备";
    if (st.offline) line += "  掉线";
    p.drawText(at, QString::fromStdString(line));
}

void CTableView::DrawPlayed(QImage& dc, int seat, const QPoint& at) {
    QPainter p(&dc);
    QFont f = p.font();
    f.setPixelSize(12);
    p.setFont(f);
    int x = at.x();
    for (int slot = 0; slot < 48; ++slot) {
        const CardSlot& s =
            m_showLastTrick ? m_cards.LastTrickSlot(seat, slot) : m_cards.PlayedSlot(seat, slot);
        if (!s.present || !IsCardId(s.card)) continue;
        const QRect r(x, at.y(), 34, 46);
        p.fillRect(r, QColor(250, 250, 240));
        p.setPen(Qt::black);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.drawText(r.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                   QString::fromStdString(CardName(s.card)));
        x += 16;
    }
}

void CTableView::OnPaint(QImage& surface, const QRect& area) {
    CGameTableView::OnPaint(surface, area);
    const int w = surface.width(), h = surface.height();
    S().DrawStatus(surface);
    {
        QPainter p(&surface);
        QFont f = p.font();
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(QColor(255, 255, 0));
        CGameApp* app = CGameApp::Get();
        const CGameState& s = S();
        std::string status = Fmt("局 %d  级 %d", s.GetRoundNumber(), s.GetLevelRank());
        if (s.GetBid() > 0 && app)
            status +=
                Fmt("  叫 %d分  庄 %s", s.GetBid(), app->GetChairUserName(s.GetBankerChair() & 3).c_str());
        if (s.GetCallCount() > 0 && IsCardId(s.GetCallCard())) status += "  主 " + CardName(s.GetCallCard());
        p.drawText(QPoint(140, 20), QString::fromStdString(status));
        if (m_clock.running && m_clock.seat >= 0) {
            static const char* const kWhere[] = {"左", "上", "右", "我"};
            p.drawText(QPoint(140, 40), QString::fromStdString(
                                            Fmt("轮到%s  %d秒", kWhere[m_clock.seat & 3], m_clock.seconds)));
        }
        if (m_trusteeMark) p.drawText(QPoint(140, 60), QString::fromUtf8("托管中"));
        if (m_waitAnimation)
            p.drawText(
                QPoint(w / 2 - 40, h / 2),
                QString::fromStdString("等待中" + std::string(static_cast<size_t>(m_waitFrame % 4), '.')));
        const SeatState& me = m_seats[3];
        p.setPen(Qt::white);
        p.drawText(QPoint(w / 2 - 100, h - 160),
                   QString::fromStdString((me.name.empty() ? std::string("我") : me.name) +
                                          Fmt("  %d分", me.points) + (me.ready ? "  已准备" : "")));
        int bx = w - 240;
        for (int i = 0; i < 10; ++i) {
            const CardSlot& b = m_cards.BottomSlot(i);
            if (!b.present) continue;
            const QRect r(bx, 10, 20, 28);
            const bool face = (b.faceUp || m_showBottom) && IsCardId(b.card);
            p.fillRect(r, face ? QColor(250, 250, 240) : QColor(40, 60, 160));
            if (face) {
                p.setPen(Qt::black);
                QFont small = p.font();
                small.setPixelSize(9);
                p.setFont(small);
                p.drawText(r, Qt::AlignCenter, QString::fromStdString(CardName(b.card)));
                p.setFont(f);
            }
            bx += 14;
        }
    }
    for (int seat = 0; seat < 4; ++seat)
        DrawHand(surface, seat);
    DrawPlayed(surface, 0, QPoint(120, h / 2 - 40));
    DrawPlayed(surface, 1, QPoint(w / 2 - 80, 120));
    DrawPlayed(surface, 2, QPoint(w - 400, h / 2 - 40));
    DrawPlayed(surface, 3, QPoint(w / 2 - 80, h - 240));
}
