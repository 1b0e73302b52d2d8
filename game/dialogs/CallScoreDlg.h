#pragma once
// The modeless bidding dialog: every chair's bids by round in a list (a row
// per round, a column per chair, "？" where the turn is), my next bid in an
// edit with +5 / -5, OK and pass, my count-down (which passes for me at 0)
// and the next bidder's count-down, with which the chair after a slow bidder
// claims the bidder's time-out. Owned by the main window, made by the table
// through its dialog maker and deleted with its window. What it sends and
// shows goes through the actions it is given. UI thread only.

#include "game/table/TableDialogs.h"
#include "platform/MsgWindow.h"

#include <QDialog>
#include <QFont>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

class ITableContext;
class CReportList;
class CSkinButton;
class QLabel;
class QLineEdit;

struct BidDialogActions {
    // The bid request (pass 1: a pass); true when the server took it.
    std::function<bool(int pass, int bid)> sendBid;
    // The chair after a slow bidder claims its time-out.
    std::function<void()> claimTimeout;
    // Whether the round is still in its bidding.
    std::function<bool()> biddingPhase;
    std::function<void(int id, uint32_t flags)> playSound;
    // A box with the text and an OK button.
    std::function<void(const std::string& text)> showBox;
    // The name of the user in a chair (the list's column captions).
    std::function<std::string(int chair)> chairName;
};

class CCallScoreDlg : public CMsgWindow<QDialog>, public IBidDialog {
    Q_OBJECT
  public:
    static constexpr uint32_t TIMER_MY_BID = 1;
    static constexpr uint32_t TIMER_NEXT_BID = 2;
    static constexpr int ID_OK = 1;
    static constexpr int ID_PASS = 1046;
    static constexpr int ID_COUNTDOWN = 1043;
    static constexpr int ID_LIST = 1068;
    static constexpr int ID_EDIT = 1073;
    static constexpr int ID_RANGE = 1074;
    static constexpr int ID_UP = 1075;
    static constexpr int ID_DOWN = 1076;
    static constexpr int kRowIcon = 150;
    static constexpr int kDownIcon = 269;
    static constexpr int kUpIcon = 270;
    // The server decides how long an auction runs; the list keeps this many
    // rounds and ignores bids past them.
    static constexpr int kMaxRows = 64;
    // Nor does a server that names the same chair again and again grow it: an
    // auction takes at most a full list's bids (one a chair a round), the
    // rest are dropped.
    static constexpr int kMaxBids = 4 * kMaxRows;
    static constexpr uint32_t kTurnColor = 0x007F00; // OK and pass while it is my turn
    static constexpr uint32_t kEditColor = 0x0060FF;

    CCallScoreDlg(QWidget* owner, const ITableContext& context, BidDialogActions actions);
    ~CCallScoreDlg() override;

    int myCountdown = 30;
    int nextCountdown = 30;
    int firstBidder = 0;
    int lowestBid = 40;
    int topBid = 120;

    // A fresh auction from the members: the list, the minimum and the turn.
    void Reset();
    void OnScoreUp();
    void OnScoreDown();

    // ---- IBidDialog
    QWidget* Window() override { return this; }
    void Open(const BidSetup& setup) override;
    void AddBid(int userId, int chair, int passed, int bid) override;
    void OnBiddingDone() override;
    void OnOK() override;
    void OnPass() override;
    void SetBidText(const std::string& text) override;
    bool IsMyTurn() const override { return m_myTurn; }
    int CurrentMinimum() const override { return m_minimum; }
    int LowestBid() const override { return lowestBid; }
    const std::string& BidLog() const override { return m_log; }

    // What the list shows: rows, and a cell's text (chair = column).
    int RowCount() const;
    std::string CellText(int row, int chair) const;
    std::string BidText() const;
    bool HasPassed(int chair) const { return m_passed.count(chair) != 0; }

    void OnTimer(uint32_t id) override;

  protected:
    void reject() override {} // Escape and the close box do nothing

  private:
    void OnInitDialog();
    void BeginMyTurn();
    void EndMyTurn();
    void ShowMinimum();
    // The turn after chair: the cells of the rounds it crosses and the
    // timers. False when the list had no room for the round it needed.
    bool MoveTurn(int chair);
    // No more bids are taken: the list is full, the turn and its timer end.
    void CloseList();
    int AddRow();
    void SetCell(int chair, const char* text);

    const ITableContext& m_context;
    BidDialogActions m_actions;
    int m_minimum = 40;
    std::unordered_map<int, int> m_passed; // chair -> the user id that passed
    bool m_myTurn = false;
    bool m_full = false; // the list ran out of rows or bids: the rest of the auction is not shown
    int m_bids = 0;      // bids and passes taken in this auction
    std::string m_log;   // "chair:bid  " or "chair:-  " for each bid taken
    QFont m_buttonFont;
    QFont m_editFont;
    CReportList* m_list = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_range = nullptr;
    QLineEdit* m_edit = nullptr;
    CSkinButton* m_ok = nullptr;
    CSkinButton* m_pass = nullptr;
    CSkinButton* m_up = nullptr;
    CSkinButton* m_down = nullptr;
};
