// The table's clocks and trusteeship: one handler per timer, the turn clock
// and its time-outs, playing for a stalled chair, trusteeship, the relay's
// online notices, looking at cards and the exit requests.
#include "game/table/TableView.h"

#include "framework/GameHelpers.h"
#include "framework/controls/ChatMarkup.h"
#include "game/anim/Timing.h"
#include "game/model/StateLine.h"
#include "game/table/ChatLines.h"
#include "support/Fmt.h"

#include <algorithm>

// Drives the table by timers: OnTimer looks an id up in the map filled here, and an id without an
// entry is ignored. One-shot handlers kill their timer first and then check that the state still
// calls for the action. OnGameTick runs the turn clock; at zero, OnTurnTimeout plays for my own
// seat or starts a delayed request for another chair. Trusteeship ends in the same PlayForTimeout
// as my own time-out. The remaining handlers take relay notices, requests to see cards and exit
// requests, mostly turning them into panel marks and chat lines.
void CTableView::AddTimerHandlers() {
    m_timers = {
        {TIMER_GAME, &CTableView::OnGameTick},
        {TIMER_START_COUNTDOWN, &CTableView::OnStartCountdownTick},
        {TIMER_PLAY_FOR, &CTableView::OnPlayForTimer},
        {TIMER_CALL_FOR, &CTableView::OnCallForTimer},
        {TIMER_BURY_FOR, &CTableView::OnBuryForTimer},
        {TIMER_DELAYED_PLAY_FOR, &CTableView::OnDelayedPlayForTimer},
        {TIMER_TRUSTEE, &CTableView::OnTrusteeTimer},
        {TIMER_IDLE_RELAY, &CTableView::OnIdleRelayTimer},
        {TIMER_TRICK_CLEAR, &CTableView::OnTrickClearTimer},
        {TIMER_LOOK_REQUEST, &CTableView::OnLookRequestTimer},
        {TIMER_BOTTOM_VIEW, &CTableView::OnBottomViewTimer},
        {TIMER_LAST_TRICK_VIEW, &CTableView::OnLastTrickViewTimer},
        {TIMER_POINTS_VIEW, &CTableView::OnPointsViewTimer},
        {TIMER_WAIT_ANIMATION, &CTableView::OnWaitAnimationTimer},
        {TIMER_PASS_CALL, &CTableView::OnPassCallTimer},
        {TIMER_RESYNC, &CTableView::OnResyncTimer},
        {TIMER_DEAL_STEP, &CTableView::OnDealStepTimer},
    };
}

void CTableView::OnTimer(uint32_t id) {
    const auto it = m_timers.find(id);
    if (it != m_timers.end()) (this->*(it->second))();
}

void CTableView::OnGameTick() {
    const ClockState& clock = m_panel.Clock();
    if (!clock.ticking || !clock.shown) return;
    if (clock.seconds > 0) {
        // Any tick with time left ends a stall, so the count of idle ticks starts over.
        m_idleTicks = 0;
        m_panel.TickClock();
        RepaintClock();
        // clock refers to the panel's own state, so these tests see the value after TickClock:
        // going from 7 to 6 plays 29006, and going from 1 to 0 plays 29000 and then times out.
        if (clock.sound && clock.seconds < 7 && clock.seat == 3) PlaySound(29000 + clock.seconds, 1);
        if (clock.seconds == 0) OnTurnTimeout();
    } else if (IsPlaying() && !IsLookOn()) {
        // One probe per stall: the counter goes on past 3.
        if (++m_idleTicks == 3) {
            // Sent on the third tick after the clock has stood at zero. Clients that get it answer
            // in ShowOnlineNotice, and OnIdleRelayTimer closes the probe.
            if (CConnection* c = m_conn) c->SendTableRelay(RELAY_PROBE, 0, nullptr, false);
            SetTimer(TIMER_IDLE_RELAY, kIdleRelayMs);
        }
    }
}

void CTableView::OnStartCountdownTick() {
    if (m_startSeconds > 0) {
        --m_startSeconds;
        m_panel.TickClock();
        RepaintClock();
    }
    // Tested after the decrement, so the tick from 1 to 0 also stops the timer and clears the
    // clock.
    if (m_startSeconds <= 0) {
        KillTimer(TIMER_START_COUNTDOWN);
        ClearClock(3);
    }
}

void CTableView::OnPlayForTimer() {
    KillTimer(TIMER_PLAY_FOR);
    if (!IsPlaying()) return;
    const int chair = SeatToChair(m_panel.GetClockSeat());
    // The chair may have played during the delay. A clock still at zero shows that no new turn
    // time has been set since.
    if (chair >= 0 && !IsLookOn() && m_panel.Clock().seconds == 0)
        if (CConnection* c = m_conn) c->SendPlayFor(chair, -1);
}

void CTableView::OnCallForTimer() {
    KillTimer(TIMER_CALL_FOR);
    const int chair = SeatToChair(m_panel.GetClockSeat());
    // The phase is checked again because the call may have been made while the timer ran; the bury
    // timer does the same.
    if (m_state.IsCallingPhase() && chair >= 0)
        if (CConnection* c = m_conn) c->SendCallTrumpFor(chair);
}

void CTableView::OnBuryForTimer() {
    KillTimer(TIMER_BURY_FOR);
    const int chair = SeatToChair(m_panel.GetClockSeat());
    if (m_state.IsBuryingPhase() && chair >= 0)
        if (CConnection* c = m_conn) c->SendBuryBottomFor(chair);
}

void CTableView::OnDelayedPlayForTimer() {
    KillTimer(TIMER_DELAYED_PLAY_FOR);
    if (m_delayedChair >= 0 && m_delayedChair <= 3 && !IsLookOn())
        if (CConnection* c = m_conn) c->SendPlayFor(m_delayedChair, m_delayedValue);
}

void CTableView::OnTrusteeTimer() {
    KillTimer(TIMER_TRUSTEE);
    if (m_panel.IsTrustee()) TrusteePlay();
}

void CTableView::OnIdleRelayTimer() {
    KillTimer(TIMER_IDLE_RELAY);
    if (CConnection* c = m_conn) c->SendTableRelay(RELAY_PROBE_END, 0, nullptr, false);
}

void CTableView::OnTrickClearTimer() {
    KillTimer(TIMER_TRICK_CLEAR);
    // The table may have moved on since the timer was set, so only a trick that is still complete
    // is cleared. With no cards left in seat 3 the last trick stays.
    if (m_cards.CountHand(3) > 0 && m_cards.IsTrickComplete()) {
        PlaySound(2006, 5);
        m_cards.ClearOtherPlayed(3);
        m_cards.ClearPlayed(3);
        ShowPlayButton(1);
        Repaint();
    }
}

void CTableView::OnLookRequestTimer() {
    KillTimer(TIMER_LOOK_REQUEST);
    EnableControl(ID_LOOK_ASK, true);
}

void CTableView::OnBottomViewTimer() {
    KillTimer(TIMER_BOTTOM_VIEW);
    m_scene.View().showBottom = false;
    RepaintBottom();
}

void CTableView::OnLastTrickViewTimer() {
    KillTimer(TIMER_LAST_TRICK_VIEW);
    // The points view may have replaced this one before its timer fired, so only its own view is
    // taken off; OnPointsViewTimer does the same.
    if (m_scene.View().trickView == TrickView::LastTrick) m_scene.View().trickView = TrickView::None;
    Repaint();
}

void CTableView::OnPointsViewTimer() {
    KillTimer(TIMER_POINTS_VIEW);
    if (m_scene.View().trickView == TrickView::Points) m_scene.View().trickView = TrickView::None;
    Repaint();
}

void CTableView::OnWaitAnimationTimer() {
    ++m_scene.View().waitFrame;
    m_scene.RepaintWaitAnimation();
}

void CTableView::OnPassCallTimer() {
    KillTimer(TIMER_PASS_CALL);
    if (CConnection* c = m_conn) c->SendCallTrump(0, 0, -1);
}

void CTableView::OnResyncTimer() {
    KillTimer(TIMER_RESYNC);
    RequestTableSnapshot();
}

void CTableView::OnDealStepTimer() {
    KillTimer(TIMER_DEAL_STEP);
}

void CTableView::OnTurnTimeout() {
    if (IsLookOn() || !IsPlaying()) return;
    // For another seat the request waits kActForDelayMs, which leaves a late move time to arrive.
    // My own seat acts at once.
    if (m_panel.GetClockSeat() != 3) {
        if (m_state.IsCallingPhase()) {
            SetTimer(TIMER_CALL_FOR, kActForDelayMs);
        } else if (m_state.IsBuryingPhase()) {
            SetTimer(TIMER_BURY_FOR, kActForDelayMs);
        } else {
            SetTimer(TIMER_PLAY_FOR, kActForDelayMs);
        }
        return;
    }
    StateLine(m_state.IsBuryingPhase() ? "timeout bury" : "timeout play");
    PlayForTimeout();
}

void CTableView::PlayForTimeout() {
    if (m_state.IsBuryingPhase()) {
        BuryLastCards();
        // The next tick brings the clock to zero again, so the bury is tried once more unless the
        // clock has been set anew by then.
        m_panel.SetClockSeconds(1);
    } else {
        // The first play of a trick has nothing to follow, so the last card will do; otherwise
        // ChooseFollowCards picks by what was led.
        if (m_panel.IsNewTrick()) {
            m_cards.RaiseLastCard(3);
        } else {
            int list[48];
            m_cards.ChooseFollowCards(list);
            m_cards.RaiseCards(3, list);
        }
        // The button's state is brought up to date with the raised cards before the same command
        // as a click is sent.
        EnableControl(ID_PLAY, CanPlay());
        SendMessage(Handle(), WM_COMMAND, ID_PLAY, 0);
    }
    // Trusteeship plays are counted too, since TrusteePlay comes through here.
    m_state.CountTimeout();
}

void CTableView::StartTrustee() {
    ShowAppControl(ID_TRUSTEE, false);
    ShowAppControl(ID_CANCEL_TRUSTEE, true);
    m_panel.SetTrustee(true);
    // The first automatic play waits for this timer, which leaves the user a moment to cancel.
    SetTimer(TIMER_TRUSTEE, kTrusteeDelayMs);
    StateLine("trustee on");
    Repaint();
}

void CTableView::StopTrustee() {
    ShowAppControl(ID_CANCEL_TRUSTEE, false);
    ShowAppControl(ID_TRUSTEE, true);
    m_panel.SetTrustee(false);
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

// Bidding and trump calling are left out because PlayForTimeout can only bury or play.
void CTableView::TrusteePlay() {
    if (IsLookOn() || !IsPlaying() || m_state.IsBiddingPhase() || m_state.IsCallingPhase() ||
        m_panel.GetClockSeat() != 3)
        return;
    PlayForTimeout();
}

void CTableView::OnTableRelay(int subCode, const uint8_t* data, int length) {
    // Both ends of the range are included, so eleven sub codes pass.
    if (!IsPlaying() || subCode < 19840324 || subCode > 19840334) return;
    ShowOnlineNotice(subCode, data, length);
}

void CTableView::ShowOnlineNotice(int subCode, const uint8_t* data, int length) {
    // A probe carries no data, so it is answered before the length check.
    if (subCode == RELAY_PROBE) {
        if (CConnection* c = m_conn) c->SendTableRelay(RELAY_PROBE_ANSWER, 0, nullptr, false);
        return;
    }
    if (subCode != RELAY_PLAYER_BACK && subCode != RELAY_PLAYER_OFFLINE) return;
    // The chair comes from the relay's data: four bytes of it, naming a chair.
    if (!data || length < 4) return;
    const int chair = ReadI32(data, 0);
    const int seat = ChairToSeat(chair);
    if (seat < 0) return;
    // The name goes into a line of chat markup, so it is made fit for that first.
    const std::string name = ChatSafeName(ChairName(chair));
    if (subCode == RELAY_PLAYER_BACK) {
        AppendChat(Fmt("<c=%d>[系统]<c=%d>%s重新回到了游戏!\r\n", 255, 4953725, name.c_str()));
        m_panel.SetOffline(seat, false);
        // If it was this player's turn, he gets 25 seconds from his return.
        if (m_panel.GetClockSeat() == seat) m_panel.SetClockSeconds(25);
    } else {
        AppendChat(Fmt("<c=%d>[系统]<c=%d>%s掉线了!\r\n", 255, 4953725, name.c_str()));
        m_panel.SetOffline(seat, true);
    }
    Repaint();
}

void CTableView::OnLookCardsAsk() {
    // Only a watcher who has a face-down hand in front of him can ask.
    if (!m_host || !IsLookOn() || m_cards.CountHand(3) == 0 || m_cards.IsFaceUp(3)) return;
    PlaySound(29010, 5);
    // The button stays disabled until this timer enables it again, which spaces out repeated
    // requests.
    SetTimer(TIMER_LOOK_REQUEST, kLookAskAgainMs);
    EnableControl(ID_LOOK_ASK, false);
    if (CConnection* c = m_conn) c->SendLookCardsAsk();
    AppendChat(Fmt(" <c=%d>请求%s给我看牌\r\n", kGameChatColor,
                                 ChatSafeName(m_context.ChairUserFullName(MyChair())).c_str()));
}

void CTableView::OnWatchedHand(int chair, int n, const int32_t* ids) {
    // For a watcher MyChair() is the chair he watches, so hands sent for other chairs are dropped.
    if (!IsLookOn() || chair != MyChair()) return;
    const int count = std::clamp(n, 0, 48);
    const CCardList list = CCardList::Of(ids, count);
    m_cards.SetWatchedHand(3, list.data());
    // Sorted only when the hand holds as many cards as were sent; otherwise the slots keep their
    // order.
    if (m_cards.CountHand(3) == count) m_cards.SortHand(3);
    m_cards.SetFaceDown(3, 0);
    Repaint();
    PlaySound(2009, 5);
}

void CTableView::OnLookCardsAnswer(int userId, int allow) {
    // Only a refusal (allow of 0) is handled here, by turning an open hand face down again; the
    // cards themselves arrive through OnWatchedHand.
    if (!m_host || !IsLookOn() || userId != m_context.UserId() || allow != 0) return;
    if (m_cards.IsFaceUp(3)) {
        m_cards.SetFaceDown(3, 1);
        Repaint();
        PlaySound(2009, 5);
    }
}

// There is one pending request: a second call before the timer fires replaces the chair and the
// value.
void CTableView::OnDelayedPlayFor(int chair, int value) {
    SetTimer(TIMER_DELAYED_PLAY_FOR, kActForDelayMs);
    m_delayedChair = chair;
    m_delayedValue = value;
}

void CTableView::OnLookCardsAsked(int askerUserId) {
    // The callback may be unset, so it is tested before it is called.
    if (!m_host || (m_rejectLookAsk && m_rejectLookAsk())) return;
    if (m_context.IsUnwelcome(askerUserId)) return;
    m_host->ShowLookRequest(askerUserId);
}

void CTableView::OnExitRequest(int askerUserId, const std::string& reason) {
    (void)reason;
    if (!m_host) return;
    AppendChat(ExitRequestChatLine(m_context.UserName(askerUserId)));
}

void CTableView::OnExitAnswer(int answererUserId, int askerUserId, int agree) {
    if (!m_host) return;
    AppendChat(
        ExitAnswerChatLine(m_context.UserName(answererUserId), agree, m_context.UserName(askerUserId)));
}
