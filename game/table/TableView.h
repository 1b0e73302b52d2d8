#pragma once
// The card table: the large left pane of the main window. It drives a round
// on the client: it reacts to the server's events (the dispatch calls it
// through ITableEvents), sends the user's actions as requests, keeps the
// client game state and the card set consistent with them, runs the turn
// clock, the time-outs and trusteeship. Its picture is the scene's (scene/),
// which it owns and to which it gives its window as the surface; the deal, the
// flights and the short views are the motions' (anim/). Its plain buttons
// carry the control ids the rest of the program uses. The state, the context,
// the connection, the dispatch and the dialogs' maker are handed in. Its flow
// lives in one file per concern: TableEntry (entry and start), TableBidding
// (bidding to the bottom), TablePlay (play to the result), TableClocks
// (clocks, timers and trusteeship), TableLayout (controls, layout, the skin
// and the scene's link). UI thread only.

#include "framework/GameTableView.h"
#include "game/anim/TableMotion.h"
#include "game/model/CardSet.h"
#include "game/model/GameState.h"
#include "game/model/ScoreHistory.h"
#include "game/model/SeatPanel.h"
#include "game/net/Connection.h"
#include "game/net/TableEvents.h"
#include "game/paint/CardPictures.h"
#include "game/paint/SeatPainter.h"
#include "game/scene/TableScene.h"
#include "game/table/TableDialogs.h"
#include "game/table/TableHost.h"
#include "game/table/TableIds.h"
#include "game/table/PointBoard.h"
#include "rules/TableRecords.h"

#include <QFont>
#include <QImage>
#include <QPointer>

#include <array>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CNotifyHandler;
class CSkinButton;
class QPushButton;

// What the table view is handed: the application's state, context, connection
// and dispatch, the maker of its dialogs and its host (any may be null but
// the state and the context).
struct TableParts {
    CGameState& state;
    const ITableContext& context;
    CConnection* connection = nullptr;
    CNotifyHandler* notify = nullptr;
    ITableDialogs* dialogs = nullptr;
    // Whether the user turns down every look-at-cards ask (a setting).
    std::function<bool()> rejectLookAsk;
    // The banker's fill on the table (a setting).
    std::function<COLORREF()> bankerColor;
    // What the table asks of the application (dialog owner, boxes, sound, chat); may be null.
    ITableHost* host = nullptr;
    // The skin's table colour (0x4000 without a skin), and the table pane's width set on the main frame.
    std::function<COLORREF()> skinTableColor;
    std::function<void(int width)> setTablePaneWidth;
};

class CTableView : public CGameTableView, public ITableEvents, public ICardSetView, public ITrusteeship {
    Q_OBJECT
  public:
    explicit CTableView(const TableParts& parts, QWidget* parent = nullptr);
    ~CTableView() override;

    LRESULT WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) override;
    // What a click on a control does (WM_COMMAND).
    void OnCommand(int id);

    CCardSet& Cards() { return m_cards; }
    CGameState& State() { return m_state; }
    const ITableContext& Context() const { return m_context; }
    CCardPictures& Pictures() { return m_scene.Pictures(); }
    CTableScene& Scene() { return m_scene; }
    CTableMotion& Motion() { return m_motion; }
    CSeatPanel& Panel() { return m_panel; }
    const CSeatPanel& Panel() const { return m_panel; }
    const ClockState& Clock() const { return m_panel.Clock(); }
    const SeatRecord& Seat(int seat) const { return m_panel.Seat(seat); }
    IBidDialog* BidDialog() const { return m_bidWindow ? m_bidDlg : nullptr; }
    bool IsControlShown(int id) const;
    bool IsControlEnabled(int id) const;
    int StartCountdown() const { return m_startSeconds; }
    // The score board beside the table and the history it shows (the board's);
    // null until the pane exists, and then nothing is shown or kept there.
    void SetPointBoard(IPointBoard* board) { m_board = board; }
    void SetScoreHistory(CScoreHistory* scores) { m_scores = scores; }
    int DelayedPlayForChair() const { return m_delayedChair; }
    // Requests that failed in a way that made the view resynchronise.
    int SnapshotsAsked() const { return m_snapshots; }
    const TablePaintCounts& PaintCounts() const { return m_scene.PaintCounts(); }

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

    // ---- trusteeship and the card set's requests of the view
    bool IsTrustee() const override { return m_panel.IsTrustee(); }
    void StartTrustee() override;
    void StopTrustee() override;
    void ShowBuryButton(int show) override;
    void ShowPlayButton(int show) override;
    void ShowTableControl(int controlId, bool show) override;
    void LoadScoreBoard(const int32_t* history, const int32_t* totals) override;

    // ---- the dispatch's events
    bool IsPlaying() const override;
    void PlaySound(int id, uint32_t flags) override;
    void OnPlayerReady(const uint8_t* head, int32_t length) override;
    void OnReadyFlags(const int32_t* flags4) override;
    void SetWaitAnimation(bool on) override;
    void OnGameStart() override;
    void OnResultScores(const uint8_t* body, int32_t length) override;
    void OnGameResult(const GAME_RESULT& result) override;
    void OnScoreUpdate(int winner, const int32_t* points4, int redFiveMoved) override;
    void OnLookCardsAsked(int askerUserId) override;
    void OnLookCardsAnswer(int userId, int allow) override;
    void OnBid(int userId, int chair, int passed, int bid) override;
    void OnBiddingDone() override;
    void OnCardsPlayed(const PLAY_INFO& play) override;
    void OnShowCards(int chair, const int* ids48) override;
    void OnWatchedHand(int chair, int n, const int32_t* ids) override;
    void OnTrumpCalled() override;
    void OnBottomCards() override;
    void OnBottomBuried() override;
    void OnExitRequest(int askerUserId, const std::string& reason) override;
    void OnExitAnswer(int answererUserId, int askerUserId, int agree) override;
    void OnTableRelay(int subCode, const uint8_t* data, int length) override;
    void OnDelayedPlayFor(int chair, int value) override;
    void OnGameStopped(int chair, bool forced, int silverLost, int scoreLost) override;

    // ---- entry to the bottom
    void OnEnterGame();
    void ShowTableButtons();
    void RestoreStartButton(int startLimit);
    void OnStart();
    void CreateCallScoreDlg();
    void ShowCallScoreDlg();
    void ReplayBids();
    void OnTest();
    void CallTrump();
    void OnSuit(int suit);
    void SendTrumpCall(int card);
    void OnBury();
    void OnShowBottom();
    // 1 when the button of a level card may call it: no card shown yet and exactly one in my hand.
    int CallButtonState(int card, int n) const;
    void UpdateCallButtons();
    void ShowSuitButtons(bool show);
    void EnableSuitButtons();
    void DisableSuitButtons();
    // On a small screen only: the table pane as wide as the screen (full) or its normal width.
    void SetTablePaneWidth(int full);

    // ---- play to the round result
    bool CanPlay();
    void PlaySelectedCards();
    void ClearSelection();
    void OnPlay();
    // A click on my hand, in view coordinates; the right button plays or buries.
    void OnLButtonDown(const QPoint& point);
    void OnRButtonDown(const QPoint& point);
    // The hand cursor over one of my cards, the arrow elsewhere.
    void OnMouseMove(const QPoint& point);
    // What a click on one of my cards does once it is hit (slot of seat 3).
    void ToggleCard(int slot);
    void OnShowPoints();
    void OnShowLastTrick();

    // ---- the round in motion
    // The deal from the pile, card by card, and what follows it (the motion's).
    void StartDeal() { m_motion.StartDeal(); }
    // The bottom face up for everyone (rooms with type bit 0x20).
    void RevealBottom() override;
    // The trick's point cards fly to the score board unless the banker won it (the motion's).
    void CapturePointCards(int winnerSeat) { m_motion.CapturePointCards(winnerSeat); }
    void FlyStep(const QRect& from, const QRect& to, int card) { m_motion.FlyStep(from, to, card); }
    // The short views: the bottom face up, the last trick, the captured points.
    using TrickView = ::TrickView;
    void ShowBottomCards();
    void ShowTrickView(TrickView view);
    TrickView ShownTrickView() const { return m_scene.View().trickView; }
    bool IsBottomShown() const { return m_scene.View().showBottom; }
    std::string ShowResult(const GAME_RESULT& result);
    void ResetForNextRound(int chair, int level);
    void RequestTableSnapshot();

    // ---- clocks and trusteeship
    void OnTurnTimeout();
    void OnTrustee();
    void OnCancelTrustee();
    void TrusteePlay();
    void ShowOnlineNotice(int subCode, const uint8_t* data, int length);
    void OnLookCardsAsk();

    // ---- the picture (TableLayout)
    // The skin's table colour, cloth, wait pictures and bottom mark, and the waiting animation's frames.
    void LoadSkin();
    // The status box drawn at once (after a trump call), the banker's line with it.
    void RepaintStatus() { m_scene.RepaintStatus(); }
    // The hand rectangle of seat 3 in view coordinates and where slot i lies.
    QRect HandRect() const;
    QRect HandCardRect(int slot) const;
    // The 224 x 30 wait picture's rectangle.
    QRect WaitPictureRect() const { return m_scene.WaitPictureRect(); }
    // Partial repaints, straight onto the window (the scene's).
    void RepaintPlayed(int seat) { m_scene.RepaintPlayed(seat); }
    void ClearPlayedArea(int seat) override { m_scene.ClearPlayedArea(seat); }
    void RedrawSeat(int seat) override { m_scene.RedrawSeat(seat); }
    void RepaintBottom() { m_scene.RepaintBottom(); }
    void RepaintClock() { m_scene.RepaintClock(); }
    // The panel stops the seat's clock and its place is cleared.
    void ClearClock(int seat);
    void RepaintPanel(int seat) { m_scene.RepaintPanel(seat); }
    // The server's QR text (event record) made into the QR picture; button 1097 shown.
    void ShowQrCode(const uint8_t* body, int32_t length) override;
    void MakeQrBitmap(const std::string& text);
    void OnQrButton();
    QWidget* PromoPopup() const { return m_promo; }
    COLORREF GetTableColor() const { return m_scene.TableColor(); }
    // The table pane's normal width: the screen width x 13 / 18 + 55 on a small screen, + 40 otherwise.
    static int NormalPaneWidth(bool smallScreen);

  protected:
    void OnTimer(uint32_t id) override;
    void OnPaint(QImage& surface, const QRect& area) override;
    bool PaintsOnlyItsArea() const override { return true; }
    bool OnSize(int cx, int cy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

  private:
    using TimerHandler = void (CTableView::*)();
    void AddTimerHandlers();
    // One handler per timer.
    void OnGameTick();
    void OnStartCountdownTick();
    void OnPlayForTimer();
    void OnCallForTimer();
    void OnBuryForTimer();
    void OnDelayedPlayForTimer();
    void OnTrusteeTimer();
    void OnIdleRelayTimer();
    void OnTrickClearTimer();
    void OnLookRequestTimer();
    void OnBottomViewTimer();
    void OnLastTrickViewTimer();
    void OnPointsViewTimer();
    void OnWaitAnimationTimer();
    void OnPassCallTimer();
    void OnResyncTimer();
    void OnDealStepTimer();

    void AddButtons();
    QPushButton* AddButton(int id, const char* text);
    CSkinButton* AddSkinButton(int id, int icon);
    void CreateFonts();
    void PlaceButtons();
    // The start and table buttons again, on the stretched background.
    void PlaceStartButton();
    void PlaceTableButtons();
    void ShowControl(int id, bool show);
    void EnableControl(int id, bool enable);
    // A control shown the way the application shows its own: never to a looker-on.
    void ShowAppControl(int id, bool show);
    // What changed since the last call is painted again; the whole table painted again (the scene's).
    void Repaint() { m_scene.Repaint(); }
    void RepaintAll() { m_scene.RepaintAll(); }
    void DestroyBidDialog();
    // My own time-out play (burying or playing), counted as a time-out.
    void PlayForTimeout();
    void BuryLastCards();
    void BuryBottom();
    // The card set's steps at the phases (bottom to the banker, buried).
    void GiveBottomToBanker();
    void TakeBuriedBottom();
    void ApplyTrumpCall();
    void TrickCompleted(int winnerSeat);
    void LoadSeatsFromPlayers();
    void RefreshSeatsFromState();
    bool IsLookOn() const { return m_context.IsLookOn(); }
    int MyChair() const { return m_context.OwnChair(); }
    int ChairToSeat(int chair) const { return m_context.ChairToSeat(chair); }
    int SeatToChair(int seat) const { return m_context.SeatToChair(seat); }
    std::string ChairName(int chair) const;
    // A line of chat markup to the chat pane (through the host).
    void AppendChat(const std::string& line);

    CGameState& m_state;
    const ITableContext& m_context;
    CConnection* m_conn;
    CNotifyHandler* m_notify;
    ITableDialogs* m_dialogs;
    ITableHost* m_host;
    std::function<bool()> m_rejectLookAsk;
    std::function<COLORREF()> m_bankerColor;
    std::function<COLORREF()> m_skinTableColor;
    std::function<void(int)> m_setTablePaneWidth;
    CCardSet m_cards;
    CSeatPanel m_panel;
    // The scene draws on the widget and the motions call back into the flow through this.
    class SceneLink : public ISceneSurface, public ITableMotionFlow {
      public:
        explicit SceneLink(CTableView& view) : m_view(view) {}
        QSize SurfaceSize() const override;
        void UpdateRect(const QRect& r) override;
        void UpdateRegion(const QRegion& r) override;
        void UpdateAll() override;
        void DrawNow(const QRect& r, const std::function<void(QImage&)>& draw) override;
        void FillBackground(QImage& dc, const QRect& r) const override;
        void PlaySound(int id, uint32_t flags) override;
        bool PointCardLanding(int card, QPoint& landing) override;
        void PointCardLanded(int card) override;
        void DealEnded() override;

      private:
        CTableView& m_view;
    };
    SceneLink m_link{*this};
    CTableScene m_scene;
    CTableMotion m_motion;
    QFont m_buttonFont;
    QImage m_qr;
    QPointer<QWidget> m_promo;
    IBidDialog* m_bidDlg = nullptr;
    QPointer<QWidget> m_bidWindow;
    std::map<uint32_t, TimerHandler> m_timers;

    int m_startSeconds = 0;

    // One server correction per play: a second falls back to the snapshot.
    bool m_correcting = false;

    int m_idleTicks = 0;
    int m_delayedChair = -1;
    int m_delayedValue = 0;
    int m_snapshots = 0;

    IPointBoard* m_board = nullptr;
    CScoreHistory* m_scores = nullptr;
};
