/*
 * Makes the plain variants of the bidding and trump dialogs and the popup, with callbacks that
 * lead to the application. The bidding dialog and the popup go to the caller as new objects; the
 * trump dialog is run to its end inside the call, and only its suit is returned.
 */
#include "game/app/PlainDialogs.h"

#include "game/app/VuSkApp.h"
#include "game/dialogs/AppPromoDlg.h"
#include "game/dialogs/PlainBidDialog.h"
#include "game/dialogs/PlainTrumpDialog.h"

IBidDialog* CPlainDialogs::CreateBidDialog(QWidget* owner) {
    // Captured in place of the maker, so the callbacks need only the application to stay alive.
    CVuSkApp& app = m_app;
    BidDialogActions actions;
    actions.sendBid = [&app](int pass, int bid) { return app.GetConnection()->SendBid(pass, bid); };
    actions.claimTimeout = [&app] { app.GetConnection()->SendTimeoutClaim(); };
    actions.biddingPhase = [&app] { return app.State().IsBiddingPhase(); };
    actions.playSound = [&app](int id, uint32_t flags) { app.PlaySound(id, flags); };
    actions.showBox = [&app](const std::string& text) {
        int countdown = 0;
        // The base is named because CVuSkApp's shorter ShowMessageBox hides this one. The
        // countdown variable is there only to satisfy the reference parameter.
        app.CGameApp::ShowMessageBox(text, "确定", "取消", countdown, 0x40);
    };
    return new CPlainBidDialog(owner, app.Context(), std::move(actions));
}

int CPlainDialogs::RunTrumpDialog(QWidget* owner, int countdown,
                                  const std::function<int(int suit)>& preview) {
    CVuSkApp& app = m_app;
    CPlainTrumpDialog dlg(owner, countdown, preview,
                          [&app](int id, uint32_t flags) { app.PlaySound(id, flags); });
    dlg.Run();
    return dlg.ChosenSuit();
}

QWidget* CPlainDialogs::CreatePromoPopup(const std::function<const QImage*()>& qr) {
    return new CAppPromoDlg(qr, m_app.GetGameIniPath());
}
