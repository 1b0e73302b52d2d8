// The table's flow from the bidding to the buried bottom: the bidding dialog,
// the banker's trump call, the bottom to the banker and the bury.
#include "game/table/TableView.h"

#include "game/anim/Timing.h"
#include "rules/CardRule.h"

#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstring>

void CTableView::CreateCallScoreDlg() {
    if (BidDialog() || !m_dialogs) return;
    QWidget* owner = m_host ? m_host->DialogOwner() : nullptr;
    m_bidDlg = m_dialogs->CreateBidDialog(owner ? owner : this);
    m_bidWindow = m_bidDlg ? m_bidDlg->Window() : nullptr;
}

void CTableView::ShowCallScoreDlg() {
    CreateCallScoreDlg();
    const GAME_TABLE_INFO& t = m_state.Info();
    BidSetup setup;
    setup.myCountdown = t.auctionWait;
    // The guard keeps the sum inside an int: a wait of 30 gives 35, while a wait within 5 of
    // INT_MAX gives INT_MAX.
    setup.nextCountdown = t.auctionWait > INT_MAX - 5 ? INT_MAX : t.auctionWait + 5; // the server's wait
    setup.lowestBid = t.lowestBid;
    setup.topBid = t.topBid;
    setup.firstBidder = t.banker;
    // BidDialog() can still be null, since nothing is created without m_dialogs; the suit buttons
    // are set up either way.
    if (IBidDialog* bid = BidDialog()) bid->Open(setup);
    ShowSuitButtons(true);
    EnableSuitButtons();
}

// Rebuilds the auction for a user who enters while it runs. ShowCallScoreDlg comes first because
// Open clears the log, which is then filled from the stored entries.
void CTableView::ReplayBids() {
    ShowCallScoreDlg();
    const GAME_TABLE_INFO& t = m_state.Info();
    // The clamp bounds the walk whatever the count says: 40 reads 32 entries, a negative count
    // reads none.
    const int n = std::clamp(t.auctionCount, 0, 32);
    IBidDialog* bid = BidDialog();
    if (!bid) return;
    for (int i = 0; i < n; ++i) {
        const AUCTION_ENTRY& e = t.auction[i];
        if (e.chair < 0 || e.chair > 3) continue;
        bid->AddBid(m_context.ChairUserId(e.chair), e.chair, e.passed, e.bid);
    }
}

// Makes the dialog if it is missing but does not call Open, which would wipe the bids already
// logged.
void CTableView::OnBid(int userId, int chair, int passed, int bid) {
    CreateCallScoreDlg();
    if (IBidDialog* dlg = BidDialog()) dlg->AddBid(userId, chair, passed, bid);
}

// Runs at the end of the deal in rooms with the 0x20 bit, before a banker is known. Each player
// adds the bottom to his own hand to bid with it in view; OnTest takes it back from those who do
// not become banker.
void CTableView::RevealBottom() {
    CGameState& s = m_state;
    m_cards.ClearPile();
    m_cards.SetBottomCards(s.Info().bottom);
    m_cards.ShowBottomSlots(1);
    PlaySound(29010, 5);
    m_cards.LayoutBottom(1);
    RepaintBottom();
    // A watcher sees the bottom laid out, but the hand he watches stays as it is.
    if (IsLookOn()) return;
    const CCardList bottom = CCardList::Of(s.Info().bottom, 10);
    m_cards.AddToMyHand(bottom.data(), s.BottomCountClamped());
    m_cards.SetAllUp(3, 0);
    m_cards.SortHand(3);
    RedrawSeat(3);
    SetTablePaneWidth(1);
}

void CTableView::OnBiddingDone() {
    const int banker = m_state.GetBankerChair();
    // Must come before the trump call and only in 0x20 rooms: elsewhere the bottom was never added
    // to my hand, so there is nothing to take back.
    if ((m_context.RoomType() & 0x20) && banker != MyChair()) OnTest();
    if (IBidDialog* bid = BidDialog()) {
        bid->OnBiddingDone();
        ShowSuitButtons(false);
        DisableSuitButtons();
    }
    // The banker's clock runs with the trump-call wait from now on.
    m_panel.OnBankerSettled(ChairToSeat(banker), m_state.GetCallWait());
    m_cards.SetBottomCards(m_state.Info().bottom);
    Repaint();
    if (banker == MyChair() && !IsLookOn()) {
        // CallTrump does not return until the trump dialog closes, and that dialog runs its own
        // loop, so the panel's clock stands still for that time.
        m_panel.SetClockRunning(false);
        CallTrump();
        m_panel.SetClockRunning(true);
    }
}

void CTableView::OnTest() {
    CGameState& s = m_state;
    const CCardList bottom = CCardList::Of(s.Info().bottom, 10);
    m_cards.RemoveFromMyHand(bottom.data(), s.BottomCountClamped());
    CCardList hand;
    int n = 0;
    if (IsLookOn()) {
        // A watched hand is replaced by backs for what remains: a hand size of 48 with a bottom of
        // 10 gives 38. The clamp keeps odd sizes within the 48 slots.
        n = std::clamp(s.GetHandSize() - s.GetBottomCount(), 0, 48);
        hand = CCardList::Backs(n);
    } else {
        n = m_cards.GetHandCards(3, hand.data());
    }
    m_cards.SetHand(3, n, hand.data());
    m_cards.SortHand(3);
    Repaint();
}

void CTableView::CallTrump() {
    OnSuit(3);
    m_panel.SetClockSeconds(0);
    // Matches the OnSuit(3) preview above, so with no dialog maker the suit called is the one
    // already shown.
    int suit = 3;
    if (m_dialogs) {
        QWidget* owner = m_host ? m_host->DialogOwner() : nullptr;
        // Choosing a suit in the dialog goes through OnSuit, which re-sorts my hand at once; the
        // count is asked for through a callback so that it follows the hand.
        suit = m_dialogs->RunTrumpDialog(
            owner, m_state.GetCallWait(), [this](int s) { OnSuit(s); }, [this] { return m_cards.CountMyTrumps(); });
    }
    // The round may have moved on meanwhile (the server chose for a slow
    // banker); the call is then refused and changes nothing.
    SendTrumpCall(CTableObject::GetCardId(suit, m_state.GetLevelRank()));
}

// Shows a suit as trump on this table only; nothing is sent. The level card of that suit becomes
// the sort key, so it has to be set before SortHand.
void CTableView::OnSuit(int suit) {
    if (suit < 0 || suit > 3) return;
    m_state.SetTrumpSuit(suit);
    m_cards.SetSortKeyCard(CTableObject::GetCardId(suit, m_state.GetLevelRank()));
    m_cards.SortHand(3);
    Repaint();
    PlaySound(29010, 5);
}

void CTableView::SendTrumpCall(int card) {
    if (IsLookOn()) return;
    if (CardSuit(card) < 0 || CardSuit(card) > 3 || CardRank(card) != m_state.GetLevelRank()) return;
    CConnection* c = m_conn;
    // The state is written only after the send succeeds. The card, count and caller must then be
    // stored before OnTrumpCalled, because ApplyTrumpCall reads the card and the count back from
    // m_state.
    if (!c || !c->SendCallTrump(card, 1, -1)) return;
    m_state.SetCallCard(card);
    m_state.SetCallCount(1);
    m_state.SetCaller(MyChair());
    OnTrumpCalled();
}

void CTableView::ApplyTrumpCall() {
    const int card = m_state.GetCallCard();
    // Without a valid card the former sort key stays in force.
    if (IsCardId(card)) m_cards.SetSortKeyCard(card);
    m_cards.SortHand(3);
    // Once a card was shown nothing more can be called.
    if (m_state.GetCallCount() != 0) DisableSuitButtons();
    if (!IsLookOn() && m_state.GetBankerChair() == MyChair()) ShowBuryButton(1);
    Repaint();
}

void CTableView::OnTrumpCalled() {
    RepaintStatus();
    ApplyTrumpCall();
    UpdateCallButtons();
}

int CTableView::CallButtonState(int card, int n) const {
    const bool levelCard = CardSuit(card) >= 0 && CardSuit(card) <= 3 && CardRank(card) == m_state.GetLevelRank();
    // The whole && chain is the condition of the ?:, so a card that is not a level card, or a call
    // already counted, gives 0.
    return levelCard && m_state.Info().trumpCallCount == 0 && n == 1 ? 1 : 0;
}

void CTableView::UpdateCallButtons() {
    if (IsLookOn()) return;
    // The ids from ID_SUIT0 to ID_SUIT3 must stay consecutive: ID_SUIT3 - 1 stands for suit 2
    // here, and the suit button loops below count through them.
    const int L = m_state.GetLevelRank();
    // The five of hearts' button first: it can only enable when the level is the '5'.
    const std::pair<int, int> buttons[] = {{ID_FIVE_CALL, 81},
                                           {ID_SUIT3, CTableObject::GetCardId(3, L)},
                                           {ID_SUIT3 - 1, CTableObject::GetCardId(2, L)},
                                           {ID_SUIT3 - 2, CTableObject::GetCardId(1, L)},
                                           {ID_SUIT0, CTableObject::GetCardId(0, L)}};
    for (const auto& [id, card] : buttons)
        EnableControl(id, CallButtonState(card, m_cards.CountSameCards(3, card)) != 0);
}

void CTableView::GiveBottomToBanker() {
    CGameState& s = m_state;
    ShowSuitButtons(false);
    DisableSuitButtons();
    TablePause(kPauseBeforeBottomMs);
    for (int seat = 0; seat < 4; ++seat)
        m_cards.ClearPlayed(seat);
    m_cards.SetSortKeyCard(s.GetTrumpCard());
    m_cards.ClearPile();
    const int b = ChairToSeat(s.GetBankerChair());
    if (b == 3) SetTablePaneWidth(1); // the 48-card hand wants the whole width on a small screen
    if (b == 3 && !IsLookOn()) {
        const CCardList bottom = CCardList::Of(s.Info().bottom, 10);
        m_cards.AddToMyHand(bottom.data(), s.BottomCountClamped());
        ShowBuryButton(1);
    } else if (b >= 0) {
        const CCardList backs = CCardList::Backs(s.HandSizeClamped());
        m_cards.SetHand(b, s.HandSizeClamped(), backs.data());
    }
    m_cards.SetAllUp(3, 0);
    m_cards.SortHand(3);
}

void CTableView::OnBottomCards() {
    DestroyBidDialog();
    m_panel.OnBankerTakesBottom(ChairToSeat(m_state.GetBankerChair()), m_state.GetTurnWait());
    GiveBottomToBanker();
    // Set after the pause in GiveBottomToBanker, so that pause does not eat into the banker's time
    // to bury.
    m_panel.SetClockSeconds(m_state.GetBottomWait());
    Repaint();
}

void CTableView::ShowBuryButton(int show) {
    if (IsLookOn() || !show) {
        ShowControl(ID_BURY, false);
        return;
    }
    ShowControl(ID_BURY, true);
    // With a bottom of 10, nine or eleven raised cards leave the button disabled.
    EnableControl(ID_BURY, m_cards.CountRaised(3) == m_state.GetBottomCount());
}

void CTableView::OnBury() {
    BuryBottom();
}

void CTableView::BuryBottom() {
    CGameState& s = m_state;
    if (!m_host || !m_conn || IsLookOn() || s.GetBankerChair() != MyChair()) return;
    // Checked again because BuryLastCards sends the command itself, without a click on the button.
    if (m_cards.CountRaised(3) != s.GetBottomCount()) return;
    int raised[48];
    m_cards.GetRaisedCards(3, raised);
    int ids[32];
    // Unused places stay -1: a bottom of 8 fills ids[0] to ids[7] and leaves the other 24 at -1.
    std::fill(std::begin(ids), std::end(ids), -1);
    std::copy(raised, raised + std::min(s.BottomCountClamped(), 10), ids);
    std::string text;
    // On a refusal the hand is untouched and the raised cards stay raised, so the banker can try
    // again.
    if (!m_conn->SendBuryBottom(text, ids)) {
        int countdown = 0;
        m_host->ShowMessageBox(text, "确定", "取消", countdown, 0x40);
        return;
    }
    m_cards.SetBottomCards(raised);
    ShowBuryButton(0);
    int lowered[48];
    // The cards left lowered become the new hand, which is how the raised ones leave it.
    const int n = m_cards.GetLoweredCards(3, lowered);
    m_cards.SetHand(3, n, lowered);
    m_cards.SortHand(3);
    Repaint();
}

void CTableView::BuryLastCards() {
    ShowBuryButton(0);
    // Cards the user had raised are lowered first, or they would add to the count that BuryBottom
    // compares.
    m_cards.SetAllUp(3, 0);
    int left = m_state.BottomCountClamped();
    // Picks from the end of the hand and skips empty slots: with 48 cards and a bottom of 10,
    // slots 47 to 38 rise.
    for (int slot = 47; slot >= 0 && left > 0; --slot) {
        if (!m_cards.HandSlot(3, slot).present) continue;
        m_cards.SetCardUp(3, slot, 1);
        --left;
    }
    Repaint();
    TablePause(kPauseBeforeAutoBuryMs);
    SendMessage(Handle(), WM_COMMAND, ID_BURY, 0);
}

void CTableView::OnShowBottom() {
    ShowBottomCards();
}

// Settles the banker's hand by who is looking: my own hand loses the buried cards, an open watched
// hand shows them raised first, and other hands become a smaller row of backs.
void CTableView::TakeBuriedBottom() {
    CGameState& s = m_state;
    const int b = ChairToSeat(s.GetBankerChair());
    const CCardList bottom = CCardList::Of(s.Info().bottom, 10);
    if (b == 3 && !IsLookOn()) {
        // The server may have buried for me: what it buried leaves my hand.
        m_cards.RemoveFromMyHand(bottom.data(), s.BottomCountClamped());
        CCardList hand;
        const int n = m_cards.GetHandCards(3, hand.data());
        hand.Pack();
        m_cards.SetHand(3, n, hand.data());
        m_cards.SortHand(3);
        m_cards.SetBottomCards(bottom.data());
        ShowTableControl(ID_SHOW_BOTTOM, true);
    } else if (b == 3 && m_cards.IsFaceUp(3) && m_cards.CountHand(3) == s.GetHandSize()) {
        // Watching the banker's open hand: what he buried rises for a moment, then leaves it.
        m_cards.SetAllUp(3, 0);
        CCardList found;
        int n = 0;
        for (int i = 0; i < s.BottomCountClamped(); ++i) {
            const int slot = m_cards.FindHandCard(3, bottom[i]);
            // A slot already raised is skipped, so found holds no more cards than were really
            // raised.
            if (slot < 0 || m_cards.IsRaised(3, slot)) continue;
            m_cards.SetCardUp(3, slot, 1);
            found[n++] = bottom[i];
        }
        m_cards.SetBottomCards(found.data());
        RedrawSeat(3);
        TablePause(kPauseBuriedShownMs);
        CCardList lowered;
        const int left = m_cards.GetLoweredCards(3, lowered.data());
        m_cards.SetHand(3, left, lowered.data());
        m_cards.SortHand(3);
    } else if (b >= 0) {
        const int n = std::clamp(s.GetHandSize() - s.GetBottomCount(), 0, 48);
        const CCardList backs = CCardList::Backs(n);
        m_cards.SetHand(b, n, backs.data());
    }
    if (b == 3) SetTablePaneWidth(0);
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
    // With this flag set, a time-out of the first play takes the last card instead of looking for
    // cards to follow.
    m_panel.SetNewTrick(true);
    m_panel.SetClockSeconds(m_state.GetTurnWait());
    TakeBuriedBottom();
    if (ChairToSeat(m_state.GetBankerChair()) == 3 && !IsLookOn()) ShowPlayButton(1);
    Repaint();
}

void CTableView::ResetTable() {
    // The timers stop before the controls go, so no tick or pending play-for request acts on the
    // cleared table.
    StopGameTimer();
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
