#pragma once
// A plain stand-in for the bidding dialog: the bids so far as text, my bid
// with a pass and an OK button, my count-down (which passes for me at 0) and
// the next bidder's count-down with which the chair after the bidder claims
// the bidder's time-out. Modeless; the table keeps it. What it sends and
// shows goes through the actions it is given.

#include "game/table/TableDialogs.h"
#include "platform/MsgWindow.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class ITableContext;
class QLabel;
class QLineEdit;
class QPushButton;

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
};

class CPlainBidDialog : public CMsgWindow<QDialog>, public IBidDialog {
    Q_OBJECT
  public:
    static constexpr uint32_t TIMER_MY_BID = 1;
    static constexpr uint32_t TIMER_NEXT_BID = 2;
    static constexpr int ID_OK = 1;
    static constexpr int ID_PASS = 1046;
    static constexpr int ID_EDIT = 1073;
    static constexpr int ID_COUNTDOWN = 1043;

    CPlainBidDialog(QWidget* parent, const ITableContext& context, BidDialogActions actions);
    ~CPlainBidDialog() override;

    int myCountdown = 30;
    int nextCountdown = 30;
    int firstBidder = 0;
    int lowestBid = 40;
    int topBid = 120;

    void Reset();

    // ---- IBidDialog
    QWidget* Window() override { return this; }
    void Open(const BidSetup& setup) override;
    void AddBid(int userId, int chair, int passed, int bid) override;
    void OnOK() override;
    void OnPass() override;
    void SetBidText(const std::string& text) override;
    bool IsMyTurn() const override { return m_myTurn; }
    int CurrentMinimum() const override { return m_minimum; }
    int LowestBid() const override { return lowestBid; }
    const std::string& BidLog() const override { return m_log; }

  protected:
    void OnTimer(uint32_t id) override;
    void reject() override {} // Escape does nothing

  private:
    void BeginMyTurn();
    void EndMyTurn();
    const ITableContext& m_context;
    BidDialogActions m_actions;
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
