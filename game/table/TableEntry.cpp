// The table's flow from the entry to the start of a round: the players at
// the table, their ready flags, the start button and its time limit, the
// change of table and the seat request, and the deal.
#include "game/table/TableView.h"

#include "framework/GameHelpers.h"
#include "framework/GameRecords.h"
#include "game/anim/Timing.h"
#include "game/model/StateLine.h"
#include "game/net/NotifyHandler.h"
#include "support/Fmt.h"
#include "support/QelLog.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

// Brings a user from entering the table to the deal. OnEnterGame either restores a running game
// from m_state or prepares an idle table with a start button or the waiting animation. Server
// messages are read at fixed offsets after a length check, and chairs are turned into seats, with
// negative seats dropped. Each change of players or ready flags may recompute the start limit and
// restart its count-down. OnStart reports me ready, and OnGameStart clears everything that belongs
// to the waiting and then deals.
void CTableView::OnEnterGame() {
    if (!m_host) return;
    LoadSeatsFromPlayers();
    const bool lookOn = m_context.IsLookOn();
    if (m_context.HasGameData() || lookOn) {
        RefreshSeatsFromState();
        m_cards.ResetForGame();
        if (m_state.IsBiddingPhase()) ReplayBids();
    }
    if (!lookOn && !m_context.HasGameData()) {
        m_cards.LayoutPile(0);
        if (m_context.HasRoomOption(1) && !m_context.IsRelaunched()) {
            SetWaitAnimation(true);
        } else {
            SetWaitAnimation(false);
            if (m_context.HasRoomOption(6))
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
    RepaintAll();
    StateLine(Fmt("entered chair=%d status=%d pid=%d", MyChair(), m_state.GetStatus(),
                  static_cast<int>(getpid())));
    // Comes last because CallTrump runs a dialog and returns only when it closes; by then the
    // table behind it must be painted.
    if (m_context.HasGameData() && !lookOn && m_state.IsCallingPhase() && m_state.GetBankerChair() == MyChair())
        CallTrump();
}

void CTableView::OnPlayerSeated(const uint8_t* body, int32_t length) {
    // The whole record has to be there before its chair field is read.
    if (!body || length < static_cast<int32_t>(sizeof(NET_USER))) return;
    const int chair = ReadI32(body, offsetof(NET_USER, chair));
    const int seat = ChairToSeat(chair);
    if (seat < 0) return;
    m_panel.SetName(seat, ChairName(chair));
    m_panel.SetActive(seat, false);
    Repaint();
    if (m_board) m_board->ListAddPlayer();
}

void CTableView::OnPlayerLeft(const uint8_t* body, int32_t length) {
    if (!body || length < 8) return;
    const int chair = ReadI32(body, 4);
    const int seat = ChairToSeat(chair);
    if (seat < 0) return;
    // Copied before the panel's name is cleared, because the board removes its entry by name.
    const std::string leaving = m_panel.Seat(seat).name;
    m_panel.SetName(seat, std::string());
    m_panel.SetReadyFlag(seat, false);
    Repaint();
    if (m_board) m_board->ListRemovePlayer(leaving);
    if (m_host && m_context.HasRoomOption(1) && m_panel.IsReady(3)) SetWaitAnimation(true);
}

void CTableView::RefreshPlayers() {
    SetWaitAnimation(false);
    LoadSeatsFromPlayers();
    Repaint();
    if (m_board) m_board->ListShowTotals();
}

void CTableView::OnTableInfo(const uint8_t* body, int32_t length) {
    if (!body || length < 84) return;
    if (m_board) m_board->ResetScores();
    m_panel.ClearSeats();
    // As many entries as the body holds, at most one per chair.
    const int holds = (length - 84) / static_cast<int>(sizeof(NET_USER));
    // The length check above keeps holds at zero or more, which clamp needs. A count of 4 in a
    // body with room for two entries gives 2.
    const int n = std::clamp(ReadI32(body, 16), 0, std::min(holds, 4));
    for (int i = 0; i < n; ++i) {
        const int chair = ReadI32(body, 84 + static_cast<size_t>(i) * sizeof(NET_USER));
        const int seat = ChairToSeat(chair);
        // This also guards the flag read below: chairs 0 to 3 read offsets 20 to 32, inside the 84
        // bytes already checked.
        if (seat < 0) continue;
        m_panel.SetName(seat, ChairName(chair));
        if (ReadI32(body, 20 + 4 * static_cast<size_t>(chair)) & 2) {
            m_panel.SetReadyFlag(seat, true);
            m_panel.SetActive(seat, true);
        }
    }
    Repaint();
    if (!IsLookOn() && IsControlShown(ID_START)) {
        InitStartLimit();
        StartStartLimitTimer();
    }
}

void CTableView::OnPlayerReady(const uint8_t* head, int32_t length) {
    if (!head || length < 16) return;
    const int seat = m_panel.SetReady(ReadI32(head, 12), m_scene.View().waitAnimation);
    if (seat < 0) return;
    // The seat's active mark is in its panel's digest: the repaint draws the panel.
    Repaint();
    if (IsLookOn() || !IsControlShown(ID_START)) return;
    // m_startSeconds still holds the running count here: if the limit drops from 90 to 15 with 40
    // seconds left, the count-down restarts at 15; with 10 left it runs on.
    InitStartLimit();
    // A shorter limit restarts the count-down; a longer one leaves it.
    if (GetStartLimit() < m_startSeconds) StartStartLimitTimer();
}

// The four flags are indexed by chair, not by seat. This only sets ready marks; a cleared bit does
// not take one away.
void CTableView::OnReadyFlags(const int32_t* flags4) {
    for (int chair = 0; chair < 4; ++chair) {
        const int seat = ChairToSeat(chair);
        if (seat >= 0 && (flags4[chair] & 2)) m_panel.SetReadyFlag(seat, true);
    }
    Repaint();
    if (!IsLookOn() && IsControlShown(ID_START)) {
        InitStartLimit();
        StartStartLimitTimer();
    }
}

void CTableView::ShowStartButton() {
    if (IsLookOn()) return;
    PlaceStartButton();
    RestoreStartButton(1);
}

void CTableView::RestoreStartButton(int startLimit) {
    ShowTableControl(ID_START, true);
    ShowTableButtons();
    // Passing 0 shows the button and leaves any count-down alone.
    if (startLimit == 1) StartStartLimitTimer();
}

void CTableView::ShowTableButtons() {
    if (!m_host || (m_state.GetStatus() & STATUS_PLAYING)) return;
    PlaceTableButtons();
    if (m_context.HasRoomOption(1)) {
        // A seat request is offered only after at least one round has been counted at this table.
        if (m_state.GetRoundNumber() > 0) ShowTableControl(ID_SEAT_REQUEST, true);
    } else if (m_context.HasRoomOption(6) && m_context.HasRoomOption(7)) {
        ShowTableControl(ID_CHANGE_TABLE, true);
    }
}

void CTableView::InitStartLimit() {
    if (!m_host || !m_context.HasRoomOption(6)) return;
    int players = 0, ready = 0;
    for (int chair = 0; chair < 4; ++chair)
        if (!m_context.ChairUserName(chair).empty()) ++players;
    for (int seat = 0; seat < 4; ++seat)
        if (m_panel.IsReady(seat)) ++ready;
    // Two players with one ready give 15 seconds. One player alone gives 90 even if ready, and so
    // do four players with none ready.
    const int limit = ready >= 1 && players >= 2 && players <= 4 ? 15 : 90;
    SetStartLimit(limit);
    LogPrintf("PlayerCount = %d; ReadyCount = %d; KickOffTime = %d", players, ready, limit);
}

uint32_t CTableView::StartStartLimitTimer() {
    if (!m_host || !m_context.HasRoomOption(6)) return 0;
    // The old count-down is stopped before the limit is worked out again, so a restart does not
    // leave two running.
    StopStartLimitTimer();
    InitStartLimit();
    // The class name is needed: an unqualified call would come back to this method without end.
    const uint32_t id = CGameTableView::StartStartLimitTimer();
    m_startSeconds = GetStartLimit();
    SetTimer(TIMER_START_COUNTDOWN, kClockTickMs);
    AppendChat(
        Fmt("<c=255>【消息】<>如果您在<c=255>%d<>秒内未点击开始，游戏将自动关闭！\r\n", GetStartLimit()));
    m_panel.StartClock(3, GetStartLimit());
    RepaintClock();
    return id;
}

void CTableView::StopStartLimitTimer() {
    ClearClock(3);
    CGameTableView::StopStartLimitTimer();
    KillTimer(TIMER_START_COUNTDOWN);
}

void CTableView::ChangeTable() {
    // The same room options as for showing ID_CHANGE_TABLE are checked again, so the command has
    // no effect in other rooms.
    if (!m_host || !m_context.HasRoomOption(6) || !m_context.HasRoomOption(7) || m_context.HasRoomOption(1)) return;
    CConnection* c = m_conn;
    std::string text;
    // One request per click: a second at once could move the user twice.
    if (c && c->ChangeTable(text)) RestoreStartButton(0);
}

void CTableView::SendSeatRequest() {
    CConnection* c = m_conn;
    if (!m_host || !m_context.HasRoomOption(1) || !c) return;
    std::string text;
    if (!c->RequestSeat(text)) return;
    // Must come before ID_START is hidden below, since the test relies on the button still being
    // shown.
    if (IsControlShown(ID_START)) StopStartLimitTimer();
    SetWaitAnimation(true);
    ShowControl(ID_START, false);
    ShowControl(ID_SEAT_REQUEST, false);
}

void CTableView::SetWaitAnimation(bool on) {
    m_scene.View().waitAnimation = on;
    // Killed even when turning on, so a restart begins at frame 0 with a full interval.
    KillTimer(TIMER_WAIT_ANIMATION);
    if (on) {
        m_scene.View().waitFrame = 0;
        SetTimer(TIMER_WAIT_ANIMATION, kWaitFrameMs);
        // Waiting starts from a clean state: turning the animation on drops the ready marks of all
        // seats, mine included.
        m_panel.ClearReadyFlags();
    }
    Repaint();
    if (on && IsControlShown(ID_SEAT_REQUEST)) ShowControl(ID_SEAT_REQUEST, false);
}

void CTableView::OnStart() {
    if (!m_host || !m_conn || IsLookOn() || !IsControlShown(ID_START)) return;
    ShowControl(ID_TRUSTEE, false);
    ShowControl(ID_CANCEL_TRUSTEE, false);
    REQUEST_HEAD head{m_context.UserId(), m_context.RoomId(), m_context.TableNo(), MyChair()};
    // The head fills the start of the body and the rest stays zero. The chair is its fourth field,
    // at offset 12, where OnPlayerReady reads it.
    uint8_t body[32] = {};
    std::memcpy(body, &head, sizeof head);
    std::string text;
    if (m_conn->SendReady(text, body)) {
        PlaySound(29010, 21);
        // Hidden before the notice below, so that OnPlayerReady, if the notice reaches it, finds
        // no start button and does not restart the count-down.
        ShowControl(ID_START, false);
        if (m_notify) m_notify->OnPlayerReady(body, 32);
        StopStartLimitTimer();
        StateLine("ready");
        return;
    }
    int countdown = 0;
    m_host->ShowMessageBox(text, "确定", "取消", countdown, 0x40);
    // A refused ready ends the game window once the message has been closed.
    m_host->CloseMainWindow();
}

void CTableView::OnGameStart() {
    SetWaitAnimation(false);
    ShowControl(ID_START, false);
    ShowControl(ID_CHANGE_TABLE, false);
    ShowControl(ID_SEAT_REQUEST, false);
    // The start limit must end before the deal, or its count-down would go on running into the
    // round.
    StopStartLimitTimer();
    m_panel.ResetForGameStart();
    m_panel.ClearOfflineFlags();
    if (m_board) m_board->ClearPointCards();
    m_correcting = false;
    StartGameTimer();
    // The deal ends in the bidding, with trusteeship off.
    StartDeal();
}
