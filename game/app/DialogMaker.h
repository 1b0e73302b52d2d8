#pragma once
// The maker of the table's dialogs, wired to the application: the bids go out
// through its connection, boxes, sounds and names come from it.

#include "game/table/TableDialogs.h"

class CVuSkApp;

class CDialogMaker : public ITableDialogs {
  public:
    explicit CDialogMaker(CVuSkApp& app) : m_app(app) {}
    IBidDialog* CreateBidDialog(QWidget* owner) override;
    int RunTrumpDialog(QWidget* owner, int countdown, const std::function<void(int suit)>& preview,
                       const std::function<int()>& countTrumps) override;
    QWidget* CreatePromoPopup(const std::function<const QImage*()>& qr) override;

  private:
    CVuSkApp& m_app;
};
