/*
 * Plays a chair without a person, by polling: a timer looks at the table every 50 ms and takes at
 * most one step, first for a request to leave, then for start, bid, bury or play. Message boxes,
 * the exit request and the trump dialog are answered through hooks, since they can open while a
 * step is still running and the timer then does nothing. The cards go through the view's own
 * selection and commands, so the normal checks and messages take part. A second, independent
 * object reports the first paint after entry.
 */
#include "game/app/TestDriver.h"

#include "framework/GameFrameWnd.h"
#include "game/app/VuSkApp.h"
#include "game/dialogs/CallTrumpDlg.h"
#include "game/dialogs/ExitReplyDlg.h"
#include "game/dialogs/ExitRequestDlg.h"
#include "game/model/StateLine.h"
#include "game/table/TableView.h"
#include "support/Fmt.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>

CEntryPaintWatcher::CEntryPaintWatcher(CVuSkApp& app) : m_app(app) {
    // Without a table view at this moment no filter is installed and the line is never written, so
    // the main window has to exist first.
    if (CTableView* view = m_app.TableView()) view->installEventFilter(this);
}

bool CEntryPaintWatcher::eventFilter(QObject* watched, QEvent* e) {
    // Paints before the user has entered do not count, and m_done lets just one through. The event
    // is passed on in either case.
    if (e->type() == QEvent::Paint && !m_done && m_app.GetMainFrame() && m_app.GetMainFrame()->Entered()) {
        m_done = true;
        // Once this paint is drawn and on its way to the screen.
        QTimer::singleShot(0, this, [] { StateLine("painted"); });
    }
    return QObject::eventFilter(watched, e);
}

CTestDriver::CTestDriver(CVuSkApp& app, const std::string& mode, const std::string& exitMode)
    : m_app(app), m_mode(mode), m_exitMode(exitMode) {
    CGameApp::SetMessageBoxHook([](const MsgBoxRequest& r) {
        std::string text = r.text; // on one line: its line breaks become " | "
        // The search resumes at the replaced spot, which holds no line break any more, so the loop
        // ends. A text of a, CR LF, b, LF, c becomes "a | b c".
        for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
            text.replace(at, 2, " | ");
        std::replace(text.begin(), text.end(), '\n', ' ');
        StateLine("box " + text);
        return 1;
    });
    CExitRequestDlg::SetAnswerHook([this](CExitRequestDlg& dlg) {
        // In the other modes the dialog stays open and unanswered.
        if (m_exitMode != "ask") return;
        if (auto* reason = dlg.ControlAs<QLineEdit>(CExitRequestDlg::ID_REASON))
            reason->setText(QString::fromUtf8("有事先走"));
        dlg.OnRequest();
    });
    CCallTrumpDlg::SetAnswerHook([this](CCallTrumpDlg& dlg) {
        if (m_mode == "timeout") return;
        dlg.OnSuit3();
        dlg.OnOK();
    });
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    m_timer.start(50);
}

CTestDriver::~CTestDriver() {
    // Two of the hooks capture this driver, so they must be gone before it is.
    CGameApp::SetMessageBoxHook(nullptr);
    CCallTrumpDlg::SetAnswerHook(nullptr);
    CExitRequestDlg::SetAnswerHook(nullptr);
}

void CTestDriver::Tick() {
    CTableView* view = m_app.TableView();
    // A command given in a step may open a dialog with its own event loop, in which the timer
    // keeps firing. The flag stops a second step from starting inside the first.
    if (!view || m_busy) return;
    m_busy = true;
    if (!StepExit()) Step(*view);
    m_busy = false;
}

bool CTestDriver::StepExit() {
    if (m_exitMode.empty()) return false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* popup = qobject_cast<CExitReplyDlg*>(w);
        if (!popup || !popup->isVisible() || popup->property("vuskAnswered").toBool()) continue;
        // Marked before it is answered, so a popup that stays visible is reported and answered
        // once only. In ask mode it is reported but gets no answer.
        popup->setProperty("vuskAnswered", true);
        StateLine(Fmt("exit-popup asker=%d reason=%s", popup->Requester(), popup->Reason().c_str()));
        if (m_exitMode == "agree") popup->OnAgree();
        if (m_exitMode == "refuse") popup->OnRefuse();
        return true;
    }
    if (m_exitMode == "ask" && m_played && !m_asked && m_app.IsRoundRunning() && m_app.GetMainFrame()) {
        m_asked = true;
        // Posted, so the close and the dialog it opens run after this tick has ended and m_busy is
        // clear again.
        PostMessage(m_app.GetMainFrame()->Handle(), WM_CLOSE, 0, 0);
        return true;
    }
    return false;
}

void CTestDriver::Step(CTableView& view) {
    if (view.IsControlShown(ID_START)) {
        view.OnCommand(ID_START);
        return;
    }
    if (m_mode == "timeout") return;
    // Only a bidding dialog in sight and in the bidding: after the auction
    // the dialog lingers, hidden, until the bottom goes to the banker.
    IBidDialog* bid = view.BidDialog();
    if (bid && bid->Window()->isVisible() && m_app.State().IsBiddingPhase() && bid->IsMyTurn()) {
        // Bids the least it may while that stays within 40 of the lowest bid.
        if (m_mode == "bid" && bid->CurrentMinimum() <= bid->LowestBid() + 40) {
            bid->SetBidText(std::to_string(bid->CurrentMinimum()));
            bid->OnOK();
        } else {
            bid->OnPass();
        }
        return;
    }
    CCardSet& cards = view.Cards();
    CGameState& s = m_app.State();
    // Waits until the hand holds the full number of cards, so that nothing is chosen while some
    // are still missing.
    if (view.IsControlShown(ID_BURY) && s.IsBuryingPhase() && s.GetBankerChair() == m_app.GetChairNO() &&
        cards.CountHand(3) == s.GetHandSize()) {
        view.ClearSelection();
        int left = s.GetBottomCount();
        // Picks from the highest slot down and skips empty ones: with 8 to bury, the 8 present
        // cards in the highest slots are raised.
        for (int slot = 47; slot >= 0 && left > 0; --slot)
            if (cards.HandSlot(3, slot).present) {
                view.ToggleCard(slot);
                --left;
            }
        view.OnCommand(ID_BURY);
        return;
    }
    if (view.IsControlShown(ID_PLAY) && view.Clock().seat == 3) {
        int want[48];
        CCardList::Clear(want);
        // Leading a trick, the card in the last slot is played alone; otherwise the card set
        // chooses what may follow. An empty hand leaves the list cleared.
        if (view.Clock().newTrick) {
            const int last = cards.LastCardSlot(3);
            if (last >= 0) want[0] = cards.HandSlot(3, last).card;
        } else {
            cards.ChooseFollowCards(want);
        }
        view.ClearSelection();
        cards.SetAllUp(3, 0);
        for (int slot = 0; slot < 48; ++slot) {
            const CardSlot& c = cards.HandSlot(3, slot);
            // Toggling a card that is already up would lower it again, hence the check.
            if (c.present && CCardList::Has(want, c.card) && !cards.IsRaised(3, slot)) view.ToggleCard(slot);
        }
        view.OnCommand(ID_PLAY);
        // Lets StepExit ask for leave, which it does only after a play.
        m_played = true;
    }
}
