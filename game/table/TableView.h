#pragma once
// The card table: the large left pane of the main window. It drives a round
// on the client: it reacts to the server's events (through the game's event
// handler), sends the user's actions as requests, keeps the client game state
// and the card set consistent with them, runs the turn clock, the time-outs
// and trusteeship. Its picture is a plain one for now: hands, plays and the
// bottom as small card rectangles with their names, the seats' names, points
// and clock as text, and plain buttons under the control ids the rest of the
// program uses. UI thread only.

#include "framework/GameTableView.h"
#include "game/model/CardSet.h"
#include "game/net/Connection.h"
#include "game/model/TableObject.h"
#include "platform/MsgWindow.h"
#include "rules/TableRecords.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

constexpr uint32_t WM_COMMAND = 0x0111;

// Command ids of the table's controls.
constexpr int ID_START = 1046;
constexpr int ID_BURY = 1047;
constexpr int ID_PLAY = 1048;
constexpr int ID_SUIT0 = 1051; // diamonds .. 1054 spades
constexpr int ID_SUIT3 = 1054;
constexpr int ID_SHOW_BOTTOM = 1055;
constexpr int ID_LOOK_ASK = 1056;
constexpr int ID_SHOW_POINTS = 1057;
constexpr int ID_LAST_TRICK = 1058;
constexpr int ID_FIVE_CALL = 1068;
constexpr int ID_TEST = 1078;
constexpr int ID_QR = 1097;
constexpr int ID_TRUSTEE = 1115;
constexpr int ID_CANCEL_TRUSTEE = 1116;
constexpr int ID_CHANGE_TABLE = 1117;
constexpr int ID_SEAT_REQUEST = 1118;

// Timers of the table view.
constexpr uint32_t TIMER_BOTTOM_VIEW = 3;
constexpr uint32_t TIMER_LAST_TRICK_VIEW = 4;
constexpr uint32_t TIMER_TRICK_CLEAR = 5;
constexpr uint32_t TIMER_POINTS_VIEW = 6;
constexpr uint32_t TIMER_LOOK_REQUEST = 7;
constexpr uint32_t TIMER_PLAY_FOR = 11;
constexpr uint32_t TIMER_PASS_CALL = 13;
constexpr uint32_t TIMER_CALL_FOR = 14;
constexpr uint32_t TIMER_BURY_FOR = 15;
constexpr uint32_t TIMER_WAIT_ANIMATION = 16;
constexpr uint32_t TIMER_TRUSTEE = 20;
constexpr uint32_t TIMER_SCORE_LIST = 21;
constexpr uint32_t TIMER_IDLE_RELAY = 39;
constexpr uint32_t TIMER_RESYNC = 59;
constexpr uint32_t TIMER_DEAL_STEP = 123;
constexpr uint32_t TIMER_START_COUNTDOWN = 200;
constexpr uint32_t TIMER_DELAYED_PLAY_FOR = 201;

// Pauses of the table, in one place.
constexpr int kPauseAfterOtherPlayMs = 500;
constexpr int kPauseShownCardsMs = 2000;
constexpr int kPauseBeforeBottomMs = 500;
constexpr int kPauseBeforeAutoBuryMs = 500;
constexpr int kActForDelayMs = 5000;
constexpr int kTrusteeDelayMs = 1000;
constexpr int kTrickClearMs = 1000;

// The turn clock shown at the seats: whose turn it is, the seconds left, and
// whether the next play opens a trick.
struct TurnClock {
    int seat = -1;
    int seconds = 0;
    bool running = false;
    bool sound = false;
    bool enabled = false; // ticking: from the banker's settling to the next-round reset
    bool newTrick = true;
};

// What the table shows of each seat.
struct SeatState {
    std::string name;
    bool ready = false;
    bool active = false;
    bool offline = false;
    int points = 0;
    int redFivesTaken = 0;
    int redFivesLost = 0;
};

// A plain stand-in for the bidding dialog: the bids so far as text, my bid
// with a pass and an OK button, my count-down (which passes for me at 0) and
// the next bidder's count-down with which the chair after the bidder claims
// the bidder's time-out. Modeless; the table view owns it.
class CPlainBidDialog : public CMsgWindow<QDialog> {
    Q_OBJECT
  public:
    static constexpr uint32_t TIMER_MY_BID = 1;
    static constexpr uint32_t TIMER_NEXT_BID = 2;
    static constexpr int ID_OK = 1;
    static constexpr int ID_PASS = 1046;
    static constexpr int ID_EDIT = 1073;
    static constexpr int ID_COUNTDOWN = 1043;

    explicit CPlainBidDialog(QWidget* parent);
    ~CPlainBidDialog() override;

    int myCountdown = 30;
    int nextCountdown = 30;
    int firstBidder = 0;
    int lowestBid = 40;
    int topBid = 120;

    void Reset();
    void AddBid(int userId, int chair, int passed, int bid);
    void OnOK();
    void OnPass();
    // The bid in the edit (a test or the driver may set it).
    void SetBidText(const std::string& text);
    bool IsMyTurn() const { return m_myTurn; }
    int CurrentMinimum() const { return m_minimum; }
    const std::string& BidLog() const { return m_log; }

  protected:
    void OnTimer(uint32_t id) override;
    void reject() override {} // Escape does nothing

  private:
    void BeginMyTurn();
    void EndMyTurn();
    int m_minimum = 40;
    bool m_passed[4] = {};
    bool m_myTurn = false;
    std::string m_log;
    QLabel* m_list = nullptr;
    QLabel* m_count = nullptr;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_pass = nullptr;
};

// A plain stand-in for the banker's modal trump dialog: four suit buttons
// that preview a suit on the table, OK, and a count-down that calls diamonds
// when it runs out.
class CPlainTrumpDialog : public CMsgWindow<QDialog> {
    Q_OBJECT
  public:
    static constexpr uint32_t TIMER_CALL_TRUMP = 10;
    // Called once inside the dialog's own loop, just after it opened (tests
    // and the end-to-end driver answer it there).
    using AnswerHook = std::function<void(CPlainTrumpDialog&)>;
    static void SetAnswerHook(AnswerHook hook);

    CPlainTrumpDialog(QWidget* parent, class CTableView& view, int countdown);
    ~CPlainTrumpDialog() override;

    int Run(); // the nested loop; 1 when confirmed
    void ChooseSuit(int suit);
    void OnOK();
    int ChosenSuit() const { return m_suit; }
    int Countdown() const { return m_countdown; }

  protected:
    void OnTimer(uint32_t id) override;
    void reject() override {}

  private:
    class CTableView& m_view;
    int m_suit = 3;
    int m_countdown = 30;
    QLabel* m_label = nullptr;
};

class CTableView : public CGameTableView, public ITableViewHooks {
    Q_OBJECT
  public:
    explicit CTableView(QWidget* parent = nullptr);
    ~CTableView() override;

    // The table view of the current main frame, or null.
    static CTableView* Current();

    LRESULT WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) override;
    // What a click on a control does (WM_COMMAND).
    void OnCommand(int id);

    CCardSet& Cards() { return m_cards; }
    const TurnClock& Clock() const { return m_clock; }
    const SeatState& Seat(int seat) const { return m_seats[static_cast<size_t>(seat & 3)]; }
    CPlainBidDialog* BidDialog() const { return m_bidDlg.data(); }
    bool IsControlShown(int id) const;
    bool IsControlEnabled(int id) const;
    bool IsResultShown() const { return m_resultShown; }
    bool IsWaitAnimation() const { return m_waitAnimation; }
    int StartCountdown() const { return m_startSeconds; }
    const int32_t* ScoreHistory(int chair) const { return m_history[static_cast<size_t>(chair & 3)].data(); }
    int32_t ScoreTotal(int chair) const { return m_totals[static_cast<size_t>(chair & 3)]; }
    int DelayedPlayForChair() const { return m_delayedChair; }
    int IdleTicks() const { return m_idleTicks; }
    // Requests that failed in a way that made the view resynchronise.
    int SnapshotsAsked() const { return m_snapshots; }

    // ---- framework hooks
    void OnPlayerSeated(const uint8_t* body, int32_t length) override;
    void OnPlayerLeft(const uint8_t* body, int32_t length) override;
    void RefreshPlayers() override;
    void OnTableInfo(const uint8_t* body, int32_t length) override;
    void ResetTable() override;
    void DrawBackground(QImage& dc, const QRect& rect) override;
    void ChangeTable() override;
    void SendSeatRequest() override;
    void ShowStartButton() override;
    void InitStartLimit() override;
    uint32_t StartStartLimitTimer() override;
    void StopStartLimitTimer() override;

    // ---- ITableViewHooks
    bool IsTrustee() const override { return m_trustee; }
    void StartTrustee() override;
    void StopTrustee() override;
    void ShowBuryButton(int show) override;
    void ShowPlayButton(int show) override;
    void ShowTableControl(int controlId, bool show) override;
    void LoadScoreBoard(const int32_t* history, const int32_t* totals) override;

    // ---- entry to the bottom
    void OnEnterGame();
    void ShowTableButtons();
    void RestoreStartButton(int startLimit);
    void SetWaitAnimation(bool on);
    void OnStart();
    void OnPlayerReady(const uint8_t* head, int32_t length);
    void OnReadyFlags(const int32_t* flags4);
    void OnGameStart();
    void CreateCallScoreDlg();
    void ShowCallScoreDlg();
    void ReplayBids();
    void OnBid(int userId, int chair, int passed, int bid);
    void OnBiddingDone();
    void OnTest();
    void CallTrump();
    void OnSuit(int suit);
    void SendTrumpCall(int card);
    void OnTrumpCalled();
    void OnBottomCards();
    void OnBury();
    void OnShowBottom();
    void OnBottomBuried();
    void ShowSuitButtons(bool show);
    void EnableSuitButtons();
    void DisableSuitButtons();
    void SetTablePaneWidth(int full) { (void)full; }

    // ---- play to the round result
    bool CanPlay();
    void PlaySelectedCards();
    void ClearSelection();
    void OnPlay();
    // A click on my hand, in view coordinates; the right button plays or buries.
    void OnLButtonDown(const QPoint& point);
    void OnRButtonDown(const QPoint& point);
    // What a click on one of my cards does once it is hit (slot of seat 3).
    void ToggleCard(int slot);
    void OnCardsPlayed(const PLAY_INFO& play);
    void OnShowCards(int chair, const int* ids48);
    void OnScoreUpdate(int winner, const int32_t* points4, int redFiveMoved);
    void OnShowPoints();
    void OnShowLastTrick();
    void OnGameResult(const GAME_RESULT& result);
    std::string ShowResult(const GAME_RESULT& result);
    void ResetForNextRound(int chair, int level);
    void RequestTableSnapshot();

    // ---- clocks and trusteeship
    void OnTurnTimeout();
    void OnTrustee();
    void OnCancelTrustee();
    void TrusteePlay();
    void OnTableRelay(int subCode, const uint8_t* data, int length);
    void ShowOnlineNotice(int subCode, const uint8_t* data, int length);
    void OnLookCardsAsk();
    void OnWatchedHand(int chair, int n, const int32_t* ids);
    void OnLookCardsAnswer(int userId, int allow);
    void OnDelayedPlayFor(int chair, int value);

    // The hand rectangle of seat 3 in view coordinates and where slot i lies.
    QRect HandRect() const;
    QRect HandCardRect(int slot) const;

  protected:
    void OnTimer(uint32_t id) override;
    void OnPaint(QImage& surface, const QRect& area) override;
    bool OnSize(int cx, int cy) override;
    void mousePressEvent(QMouseEvent* e) override;

  private:
    QPushButton* AddButton(int id, const char* text);
    void PlaceButtons();
    void ShowControl(int id, bool show);
    void EnableControl(int id, bool enable);
    void Repaint();
    void PlaySound(int id, uint32_t flags);
    void StartClock(int seat, int seconds);
    void ClearClock(int seat);
    void SetClockSeconds(int seconds);
    void TickClock();
    void DestroyBidDialog();
    // My own time-out play (burying or playing), counted as a time-out.
    void PlayForTimeout();
    void BuryLastCards();
    void BuryBottom();
    // The card set's steps at the phases (deal, bottom to the banker, buried).
    void DealHands();
    void GiveBottomToBanker();
    void TakeBuriedBottom();
    void ApplyTrumpCall();
    void TrickCompleted(int winnerSeat);
    void AddCapturedPoints(int chair);
    void LoadSeatsFromPlayers();
    void RefreshSeatsFromState();
    bool IsLookOn() const;
    int MyChair() const;
    bool IsPlaying() const;
    void DrawHand(QImage& dc, int seat);
    void DrawPlayed(QImage& dc, int seat, const QPoint& at);

    CCardSet m_cards;
    std::array<SeatState, 4> m_seats{};
    TurnClock m_clock;
    QPointer<CPlainBidDialog> m_bidDlg;

    bool m_waitAnimation = false;
    int m_waitFrame = 0;
    int m_startSeconds = 0;
    bool m_startTimer = false;

    bool m_leadKnown = false;
    int m_leader = -1;
    int m_lead[48];
    int m_leadType = 0;
    int m_lastPlay[48];
    bool m_resultShown = false;
    std::string m_resultText;
    // One server correction per play: a second falls back to the snapshot.
    bool m_correcting = false;

    bool m_trustee = false;
    bool m_trusteeMark = false;
    int m_idleTicks = 0;
    int m_delayedChair = -1;
    int m_delayedValue = 0;
    int m_snapshots = 0;

    std::array<std::array<int32_t, 100>, 4> m_history{};
    std::array<int32_t, 4> m_totals{};
    bool m_showLastTrick = false;
    bool m_showBottom = false;
};
