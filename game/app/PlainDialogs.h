#pragma once
// The maker of the table's plain dialogs, wired to the application: the
// bids go out through its connection, boxes and sounds through it.

#include "game/table/TableDialogs.h"

class CVuSkApp;

class CPlainDialogs : public ITableDialogs {
  public:
    explicit CPlainDialogs(CVuSkApp& app) : m_app(app) {}
    IBidDialog* CreateBidDialog(QWidget* owner) override;
    int RunTrumpDialog(QWidget* owner, int countdown, const std::function<int(int suit)>& preview) override;
    QWidget* CreatePromoPopup(const std::function<const QImage*()>& qr) override;

  private:
    CVuSkApp& m_app;
};
