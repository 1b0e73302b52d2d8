/*
 * Builds the table's dialogs and gives them callbacks into the application, so that a dialog needs
 * no knowledge of the connection or the sound code. The bidding dialog and the popup are created
 * and handed back to the caller, while the trump dialog lives only inside its call and leaves just
 * the chosen suit.
 */
#include "game/app/DialogMaker.h"

#include "game/app/VuSkApp.h"
#include "game/dialogs/AppPromoDlg.h"
#include "game/dialogs/CallScoreDlg.h"
#include "game/dialogs/CallTrumpDlg.h"

IBidDialog* CDialogMaker::CreateBidDialog(QWidget* owner) {
    // The callbacks capture this local reference and not the maker, so they depend on the
    // application's lifetime alone.
    CVuSkApp& app = m_app;
    BidDialogActions actions;
    actions.sendBid = [&app](int pass, int bid) { return app.GetConnection()->SendBid(pass, bid); };
    actions.claimTimeout = [&app] { app.GetConnection()->SendTimeoutClaim(); };
    actions.biddingPhase = [&app] { return app.State().IsBiddingPhase(); };
    actions.playSound = [&app](int id, uint32_t flags) { app.PlaySound(id, flags); };
    actions.showBox = [&app](const std::string& text) {
        int countdown = 0;
        // CVuSkApp's own ShowMessageBox hides the base's longer one, so the base has to be named.
        // The call wants a countdown variable; 0 goes in and whatever comes back is dropped.
        app.CGameApp::ShowMessageBox(text, "确定", "取消", countdown, 0x40);
    };
    actions.chairName = [&app](int chair) { return app.GetChairUserName(chair); };
    return new CCallScoreDlg(owner, app.Context(), std::move(actions));
}

int CDialogMaker::RunTrumpDialog(QWidget* owner, int countdown, const std::function<void(int suit)>& preview,
                                 const std::function<int()>& countTrumps) {
    CVuSkApp& app = m_app;
    CCallTrumpDlg::Actions actions;
    actions.preview = preview;
    actions.countTrumps = countTrumps;
    actions.playSound = [&app](int id, uint32_t flags) { app.PlaySound(id, flags); };
    CCallTrumpDlg dlg(owner, countdown, std::move(actions));
    dlg.Run();
    // Read after Run has returned and before the dialog goes out of scope.
    return dlg.ChosenSuit();
}

QWidget* CDialogMaker::CreatePromoPopup(const std::function<const QImage*()>& qr) {
    return new CAppPromoDlg(qr, m_app.GetGameIniPath());
}
