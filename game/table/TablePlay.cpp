// The table's flow from the first trick to the round's result: my plays and
// their one correction, the others' plays, shown cards, the trick's points,
// the result and the next round, and the snapshot a failed play falls back to.
#include "game/table/TableView.h"

#include "game/anim/Timing.h"
#include "game/model/StateLine.h"
#include "rules/CardRule.h"
#include "support/Fmt.h"

#include <algorithm>
#include <cstring>

namespace {

bool ChairOk(int chair) {
    return chair >= 0 && chair <= 3;
}

// 5 of hearts.
bool IsRedFive(int id) {
    return CardSuit(id) == 2 && CardRank(id) == 4;
}

} // namespace

bool CTableView::CanPlay() {
    if (m_panel.GetClockSeat() != 3) return false;
    return m_cards.CheckSelection(3, m_panel.IsNewTrick() ? 1 : 0) != 0;
}

void CTableView::ShowPlayButton(int show) {
    if (!show || IsLookOn()) {
        ShowControl(ID_PLAY, false);
        return;
    }
    ShowControl(ID_PLAY, true);
    EnableControl(ID_PLAY, CanPlay());
    if (m_panel.IsTrustee()) SetTimer(TIMER_TRUSTEE, kTrusteeDelayMs);
}

void CTableView::OnPlay() {
    PlaySelectedCards();
}

// Sends the raised cards and changes the table only once the server has taken them. A refused play
// gets one retry with the cards the server names, through a nested call with m_correcting set; if
// that fails too, RequestTableSnapshot fetches the table again.
void CTableView::PlaySelectedCards() {
    CConnection* c = m_conn;
    if (!c || IsLookOn() || !CanPlay() || m_cards.CountRaised(3) == 0) {
        // A correction that the hand cannot follow ends in the snapshot.
        if (m_correcting) RequestTableSnapshot();
        return;
    }
    int play[48];
    m_cards.GetRaisedCards(3, play);
    // Read before SetNewTrick below overwrites the flag for the next player.
    const bool leading = m_panel.IsNewTrick();
    int wanted[48];
    CCardList::Clear(wanted);
    int next = -1, trickOver = 0;
    PLAY_INFO record{};
    c->SendPlayCards(play, wanted, next, trickOver, record);
    // A next still at its preset -1 means the play was not accepted; wanted may then hold the
    // cards the server asks for instead, with -1 in its empty places.
    if (next == -1) {
        const int nWanted = CCardList::Count(wanted);
        if (nWanted > 0 && !m_correcting) {
            // One correction per play: the server's cards, exactly, or the snapshot.
            m_cards.RaiseCards(3, wanted);
            int raised[48];
            const int nRaised = m_cards.GetRaisedCards(3, raised);
            // Equal counts alone would let a wrong card through, so each wanted card is also
            // looked up. If two are wanted and the hand holds one, nRaised is 1 and the snapshot
            // follows.
            bool exact = nRaised == nWanted;
            for (int i = 0; exact && i < 48; ++i)
                if (wanted[i] != -1 && !CCardList::Has(raised, wanted[i])) exact = false;
            if (exact) {
                Repaint();
                PlaySound(2005, 4);
                // The flag keeps the nested call from correcting again, which bounds the recursion
                // at one level.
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
    ShowControl(ID_PLAY, false);
    int lowered[48];
    // The cards not raised are what remains: with 12 in hand and 2 raised, the hand is rebuilt
    // from 10. This must wait for the server's acceptance, as the raised cards leave the hand
    // here.
    const int left = m_cards.GetLoweredCards(3, lowered);
    m_cards.SetHand(3, left, lowered);
    m_cards.SortHand(3);
    PlaySound(m_cards.SoundForPlay(play), 5);
    if (leading) {
        m_cards.ClearOtherPlayed(3);
        m_cards.SetLedCards(play);
    }
    m_cards.ClearPlayed(3);
    m_cards.SetPlayed(3, CCardList::Count(play), play);
    ClearClock(3);
    m_panel.StartClock(ChairToSeat(next), m_state.GetTurnWait());
    m_panel.SetNewTrick(trickOver != 0);
    StateLine(Fmt("play n=%d next=%d over=%d", CCardList::Count(play), next, trickOver));
    if (m_panel.GetClockSeat() == 3 && !IsLookOn() && m_cards.CountHand(3) > 0)
        SetTimer(TIMER_TRICK_CLEAR, kTrickClearMs);
    if (trickOver) {
        Repaint();
        TrickCompleted(ChairToSeat(next));
    }
    Repaint();
}

// Both my own plays and the others' end a trick here. The last play must already be set among the
// played cards, since the copy for the last-trick view takes what lies there, and the copy must be
// made before the next lead clears them.
void CTableView::TrickCompleted(int winnerSeat) {
    m_cards.CopyPlayedToLastTrick();
    CapturePointCards(winnerSeat);
}

void CTableView::ClearSelection() {
    if (m_cards.CountRaised(3) == 0) return;
    PlaySound(29010, 5);
    m_cards.SetAllUp(3, 0);
    EnableControl(ID_PLAY, CanPlay());
    EnableControl(ID_BURY, false);
    Repaint();
}

void CTableView::ToggleCard(int slot) {
    if (slot < 0 || slot >= 48 || !m_cards.HandSlot(3, slot).present) return;
    PlaySound(29010, 5);
    m_cards.SetCardUp(3, slot, m_cards.IsRaised(3, slot) ? 0 : 1);
    if (m_cards.CountHand(3) == m_state.GetHandSize() && m_state.IsBuryingPhase())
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

// The right button is a shortcut: on a card it does what bury or play would, elsewhere it lowers
// the selection. It acts only while the button concerned is enabled, so it offers no way round
// that button's own checks.
void CTableView::OnRButtonDown(const QPoint& point) {
    const QRect hand = HandRect();
    const bool onCard =
        hand.contains(point) && m_cards.HitTestCard(point.x() - hand.x(), point.y() - hand.y()) >= 0;
    if (!onCard) {
        ClearSelection();
        return;
    }
    if (m_cards.CountHand(3) == m_state.GetHandSize()) {
        if (IsControlEnabled(ID_BURY)) OnBury();
    } else if (IsControlEnabled(ID_PLAY)) {
        OnPlay();
    }
}

void CTableView::OnCardsPlayed(const PLAY_INFO& play) {
    KillTimer(TIMER_PLAY_FOR);
    ShowControl(ID_PLAY, false);
    const int p = ChairToSeat(play.chair);
    const int q = ChairToSeat(play.nextChair);
    if (p < 0 || q < 0) return;
    const int n = std::clamp(play.count, 0, 48);
    const CCardList played = CCardList::Of(play.ids, n);
    const int* cards = played.data();
    if (!IsLookOn()) m_cards.AddTrickPlay(play);
    ClearClock(p);
    m_panel.StartClock(q, m_state.GetTurnWait());
    m_panel.SetNewTrick(play.trickOver != 0);
    if (play.position == 1) {
        m_cards.SetLedCards(cards);
    }
    CCardList list;
    // A hand that lies open loses exactly the played cards, which are first raised and shown for a
    // moment. A hidden hand gets a new list of card backs instead.
    if (m_cards.IsFaceUp(p) && m_cards.CountHand(p) > 0) {
        m_cards.HandWithout(p, list.data(), cards);
        m_cards.RaiseCards(p, cards);
        Repaint();
        TablePause(kPauseAfterOtherPlayMs);
    } else {
        m_cards.MakeBackList(p, list.data(), cards);
    }
    CCardList packed = list;
    packed.Pack();
    // The smaller of the server's count and the cards in the list is used: 9 and 10 give 9, while
    // 12 and 10 give 10, so SetHand is not told of more cards than the packed list holds.
    const int cardsLeft = std::clamp(play.cardsLeft, 0, std::max(0, m_state.HandSizeClamped()));
    m_cards.SetHand(p, std::min(cardsLeft, packed.Count()), packed.data());
    m_cards.SortHand(p);
    if (play.position == 1) m_cards.ClearOtherPlayed(p);
    m_cards.ClearPlayed(p);
    m_cards.SetPlayed(p, n, cards);
    // The play is on the window before its sound and before its points fly.
    Repaint();
    PlaySound(m_cards.SoundForPlay(cards), 4);
    if (play.trickOver) TrickCompleted(q);
    Repaint();
    if (m_panel.GetClockSeat() != 3 || IsLookOn() || m_cards.CountHand(3) == 0) return;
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
    // The automatic choice changes which cards are raised, so the enabled state set by
    // ShowPlayButton is out of date and is worked out again.
    m_cards.AutoSelectFollow();
    EnableControl(ID_PLAY, CanPlay());
}

void CTableView::OnShowCards(int chair, const int* ids48) {
    const int seat = ChairToSeat(chair);
    if (seat < 0) return;
    m_cards.ClearOtherPlayed(seat);
    m_cards.ClearPlayed(seat);
    m_cards.SetPlayed(seat, CCardList::Count(ids48), ids48);
    PlaySound(2005, 5);
    Repaint();
    TablePause(kPauseShownCardsMs);
}

void CTableView::OnScoreUpdate(int winner, const int32_t* points4, int redFiveMoved) {
    for (int chair = 0; chair < 4; ++chair)
        m_panel.SetPoints(chair, points4[chair]);
    PlaySound(2011, 4);
    const int w = ChairToSeat(winner);
    if (redFiveMoved && w >= 0) {
        const int banker = m_state.GetBankerChair();
        bool any = false;
        for (int chair = 0; chair < 4; ++chair) {
            // The three others play against the banker. If the banker wins the trick, the fives of
            // all three count; if another wins it, only the banker's do. With banker 0 and winner
            // 1, chairs 2 and 3 are skipped.
            if (chair == winner || (banker != winner && banker != chair)) continue;
            int played[48];
            // The fives are counted on the cards still lying as played, so the trick must not have
            // been cleared yet.
            m_cards.GetPlayedCards(ChairToSeat(chair), played);
            int fives = 0;
            for (int id : played)
                if (IsRedFive(id)) ++fives;
            if (!fives) continue;
            any = true;
            m_panel.SetRedFivesTaken(winner, m_panel.GetRedFivesTaken(winner) + fives);
            m_panel.SetRedFivesLost(chair, m_panel.GetRedFivesLost(chair) + fives);
        }
        if (any) PlaySound(2015, 21);
    }
    m_cards.AddCapturedPoints(winner);
    Repaint();
}

void CTableView::OnShowPoints() {
    ShowTrickView(TrickView::Points);
}

void CTableView::OnShowLastTrick() {
    ShowTrickView(TrickView::LastTrick);
}

void CTableView::OnGameResult(const GAME_RESULT& result) {
    ResetTable();
    m_cards.ClearPile();
    int bottom[48];
    // The result gives ten bottom cards; the other 38 places, and any id that is no card, hold -1.
    CCardList::Clear(bottom);
    for (int i = 0; i < 10; ++i)
        bottom[i] = IsCardId(result.bottom[i]) ? result.bottom[i] : -1;
    m_cards.SetBottomCards(bottom);
    m_cards.LayoutBottom(1);
    m_cards.ShowBottomSlots(1);
    m_panel.ClearClockState();
    Repaint();
    // Kept as the server keeps it, so that a snapshot's history and totals
    // agree with what was added here: rounds 1..99 only, and the silver
    // change in a room with a silver rate, the score change otherwise.
    int32_t changes[4];
    for (int c = 0; c < 4; ++c)
        changes[c] = result.silverRate != 0 ? result.silverChange[c] : result.scoreChange[c];
    const int round = m_state.GetRoundNumber();
    if (m_scores) m_scores->Add(round, changes);
    // Any round past the list's last (99) shows no more than round 100 would.
    if (m_board) m_board->FillScoreList(std::clamp(round, -1, 100) + 1);
    StartStartLimitTimer();
    // The bottom lies over the hands while the result box is up.
    m_scene.View().resultShown = true;
    Repaint();
    // ShowResult waits for its message box, so resultShown covers just the time the box is open.
    ShowResult(result);
    m_scene.View().resultShown = false;
    // The main window may have gone while the box was up; the next round is then not prepared.
    if (!m_host || !m_host->DialogOwner()) return;
    const int nb = result.nextBanker;
    // A level is at least 1, so a 0 for the next banker becomes 1. With no valid next banker the
    // present level is kept.
    const int level = ChairOk(nb) ? std::max(1, result.chairLevels[nb]) : std::max(1, m_state.GetLevelRank());
    ResetForNextRound(ChairOk(nb) ? nb : -1, level);
    // Posted, not called, so the start runs only after this handler has returned.
    if (result.resultFlags & 1) PostMessage(Handle(), WM_COMMAND, ID_START, 0);
}

std::string CTableView::ShowResult(const GAME_RESULT& result) {
    auto name = [this](int seat) { return m_panel.GetDisplayName(seat); };
    std::string text;
    if (result.endKind == 0) {
        text = "和局";
    } else {
        const int banker = ChairOk(result.banker) ? result.banker : 0;
        text += Fmt("庄家: %s\r\n", name(ChairToSeat(banker)).c_str());
        text += Fmt("抓分: %d\r\n", result.trickPoints[banker]);
        text += Fmt("叫分: %d分", m_state.GetBid());
        static const char* const kMultipliers[] = {"(双杠)", "(三杠)", "(四杠)",
                                                   "(五杠)", "(六杠)", "(七杠)"};
        // Multipliers 2 to 7 map to entries 0 to 5, so 3 reads entry 1; any other value adds no
        // mark.
        const int m = result.roundMultiplier;
        text += Fmt("%s\r\n", m >= 2 && m <= 7 ? kMultipliers[m - 2] : "");
        text += result.bankerMadeBid ? "庄家包成功\r\n\r\n" : "庄家打不出\r\n\r\n";
        auto chairOf = [this](int seat) { return std::max(0, SeatToChair(seat)); };
        if (result.redFiveBonus[0] || result.redFiveBonus[1] || result.redFiveBonus[2]) {
            text += "抓红五奖励分:\r\n";
            for (int seat : {3, 2, 1, 0})
                text += Fmt("%s：%d分\r\n", name(seat).c_str(), result.redFiveBonus[chairOf(seat)]);
            text += "\r\n";
        }
        text += m_state.GetLevelRank() == 1 ? std::string("总输赢积分\r\n") : Fmt("总输赢积分(×%d)\r\n", m);
        for (int seat : {3, 2, 1, 0})
            text += Fmt("%s：%d分\r\n", name(seat).c_str(), result.scoreChange[chairOf(seat)]);
    }
    if (m_host) {
        int countdown = 0;
        // The box's caption is the main window's title; its one button confirms.
        m_host->ShowMessageBox(text, "确定", "", countdown, 0x40, true);
    }
    return text;
}

void CTableView::ResetForNextRound(int chair, int level) {
    (void)chair;
    if (m_state.IsRoundRunning()) return;
    m_cards.LayoutPlayedSlots();
    m_cards.LayoutHandSlots();
    m_cards.ClearBottomCards();
    m_cards.LayoutPile(0);
    m_panel.ClearClockState();
    m_panel.ClearSeatValues();
    m_panel.ClearOfflineFlags();
    m_state.SetLevelRank(level);
    m_state.SetCallCount(0);
    m_state.SetBid(0);
    Repaint();
    if (IsLookOn() || m_scene.View().waitAnimation)
        ShowStartButton();
    else
        RestoreStartButton(1);
    if (m_board) m_board->ClearPointCards();
}

// The last resort when table and server may disagree: the local table is reset first, then filled
// from the server's answer. Should that fail too, the program is started again, as there is no
// known state to go on from.
void CTableView::RequestTableSnapshot() {
    ++m_snapshots;
    ResetTable();
    CConnection* c = m_conn;
    if (c && c->GetTableInfo()) {
        StateLine("snapshot ok");
        RefreshSeatsFromState();
        m_cards.ResetForGame();
        Repaint();
        return;
    }
    StateLine("snapshot failed");
    if (m_host) m_host->RelaunchProgram();
}

void CTableView::OnResultScores(const uint8_t* body, int32_t length) {
    std::string rows;
    if (m_host && m_host->RefreshPlayerScores(body, length, rows)) StateLine("list " + rows);
}

void CTableView::OnGameStopped(int chair, bool forced, int silverLost, int scoreLost) {
    if (!m_host) return;
    m_host->RaiseMainWindow();
    const std::string name = chair >= 0 ? m_context.ChairUserFullName(chair) : std::string();
    std::string text;
    // Both amounts arrive as changes, so a loss is negative and is shown with its sign turned: -50
    // reads as 50.
    if (forced)
        text = Fmt("%s 已经强行退出，游戏结束。(扣除%lld两,%lld分)", name.c_str(),
                   -static_cast<long long>(silverLost),
                   -static_cast<long long>(scoreLost)); // the server's values, negated without overflow
    else
        text = Fmt("%s 已经离开，游戏结束。", name.c_str());
    int countdown = 10;
    // The answer is not looked at: whichever button ends the box, the main window is asked to
    // close.
    m_host->ShowMessageBox(text, "确定", "取消", countdown, 0x41);
    m_host->CloseMainWindow();
}
