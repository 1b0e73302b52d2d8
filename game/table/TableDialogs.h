#pragma once
// The dialogs the table opens: the modeless bidding dialog and the banker's
// modal trump dialog. They live in a later folder; the application hands the
// table a maker of them.

#include <functional>
#include <string>

class QImage;
class QWidget;

// What the table sets in the bidding dialog as a round's bidding opens.
struct BidSetup {
    int myCountdown = 30;
    int nextCountdown = 30;
    int lowestBid = 40;
    int topBid = 120;
    int firstBidder = 0;
};

class IBidDialog {
  public:
    virtual ~IBidDialog() = default;
    // The window (owned by its Qt parent); the table keeps a guarded pointer to it.
    virtual QWidget* Window() = 0;
    // A fresh bidding: the setup taken, the log cleared, the dialog shown on top.
    virtual void Open(const BidSetup& setup) = 0;
    virtual void AddBid(int userId, int chair, int passed, int bid) = 0;
    // The auction is over: my turn ends, the count-downs stop, the dialog hides.
    virtual void OnBiddingDone() = 0;
    virtual void OnOK() = 0;
    virtual void OnPass() = 0;
    // The bid in the edit (a test or the driver may set it).
    virtual void SetBidText(const std::string& text) = 0;
    virtual bool IsMyTurn() const = 0;
    virtual int CurrentMinimum() const = 0;
    virtual int LowestBid() const = 0;
    virtual const std::string& BidLog() const = 0;
};

class ITableDialogs {
  public:
    virtual ~ITableDialogs() = default;
    virtual IBidDialog* CreateBidDialog(QWidget* owner) = 0;
    // Runs the trump dialog in its own loop; preview shows a suit on the
    // table, countTrumps gives the trumps my hand holds as it stands.
    // Returns the suit chosen.
    virtual int RunTrumpDialog(QWidget* owner, int countdown, const std::function<void(int suit)>& preview,
                               const std::function<int()>& countTrumps) = 0;
    // The QR popup (hidden, no owner), painting what qr gives each time; null when there is none.
    virtual QWidget* CreatePromoPopup(const std::function<const QImage*()>& qr) {
        (void)qr;
        return nullptr;
    }
};
