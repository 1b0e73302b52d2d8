/*
 * Keeps the bidding as text and works out whose turn it is. Open takes over the round's setup and
 * Reset starts the first turn; after that each bid passes through AddBid, which records it, raises
 * the minimum and finds the next chair. The user's own bids take the same path once sendBid has
 * accepted them. Two timers drive the rest: one passes for the user, the other claims the time-out
 * of the bidder seated just before him.
 */
#include "game/dialogs/PlainBidDialog.h"

#include "game/anim/Timing.h"
#include "game/model/StateLine.h"
#include "game/model/TableContext.h"
#include "support/Fmt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

CPlainBidDialog::CPlainBidDialog(QWidget* parent, const ITableContext& context, BidDialogActions actions)
    : CMsgWindow<QDialog>(parent), m_context(context), m_actions(std::move(actions)) {
    setWindowTitle(QString::fromUtf8("叫分"));
    auto* box = new QVBoxLayout(this);
    m_list = new QLabel(this);
    m_count = new QLabel(this);
    m_edit = new QLineEdit(this);
    m_ok = new QPushButton(QString::fromUtf8("确定"), this);
    m_pass = new QPushButton(QString::fromUtf8("不叫"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{m_list, m_count, m_edit, m_ok, m_pass})
        box->addWidget(w);
    SetControl(ID_OK, m_ok);
    SetControl(ID_PASS, m_pass);
    SetControl(ID_EDIT, m_edit);
    SetControl(ID_COUNTDOWN, m_count);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pass, &QPushButton::clicked, this, [this] { OnPass(); });
    // Both buttons start disabled and stay so until Open or a bid brings the user's turn.
    EndMyTurn();
}

CPlainBidDialog::~CPlainBidDialog() {
    KillTimer(TIMER_MY_BID);
    KillTimer(TIMER_NEXT_BID);
}

void CPlainBidDialog::SetBidText(const std::string& text) {
    m_edit->setText(QString::fromStdString(text));
}

void CPlainBidDialog::Open(const BidSetup& setup) {
    myCountdown = setup.myCountdown;
    nextCountdown = setup.nextCountdown;
    lowestBid = setup.lowestBid;
    topBid = setup.topBid;
    firstBidder = setup.firstBidder;
    // Reset reads firstBidder and lowestBid, so the setup must be copied first.
    Reset();
    show();
    raise();
}

void CPlainBidDialog::Reset() {
    m_minimum = lowestBid;
    std::fill(std::begin(m_passed), std::end(m_passed), false);
    m_log.clear();
    m_list->setText(QString());
    m_edit->setText(QString::number(m_minimum));
    const bool lookOn = m_context.IsLookOn();
    const int me = m_context.OwnChair();
    if (firstBidder == me && !lookOn)
        BeginMyTurn();
    else
        EndMyTurn();
    KillTimer(TIMER_NEXT_BID);
    // The chair before mine is me + 3 modulo 4: for chair 0 it is 3, for chair 2 it is 1. A
    // looker-on gets neither a turn nor this timer.
    if (firstBidder == (me + 3) % 4 && !lookOn) SetTimer(TIMER_NEXT_BID, kClockTickMs);
}

void CPlainBidDialog::AddBid(int userId, int chair, int passed, int bid) {
    (void)userId;
    if (chair < 0 || chair > 3) return;
    if (passed) {
        m_passed[chair] = true;
        m_log += Fmt("%d:-  ", chair);
    } else {
        m_log += Fmt("%d:%d  ", chair, bid);
        // A bid of 80 makes 85 the next minimum and puts it in the edit as the suggestion. A pass
        // leaves both alone.
        m_minimum = std::max(0, bid + 5);
        m_edit->setText(QString::number(m_minimum));
    }
    if (m_actions.playSound) m_actions.playSound(passed ? 2013 : 2012, 5);
    m_list->setText(QString::fromStdString(m_log));
    // With all four passed the search below would never end.
    if (std::all_of(std::begin(m_passed), std::end(m_passed), [](bool p) { return p; })) return;
    int next = chair;
    do {
        // Skips chairs that have passed: after chair 1 bids and chair 2 has passed, the turn goes
        // to chair 3. If the other three have passed, it comes back to the same chair.
        next = (next + 1) % 4;
    } while (m_passed[next]);
    const bool lookOn = m_context.IsLookOn();
    const int me = m_context.OwnChair();
    if (next == me && !lookOn)
        BeginMyTurn();
    else
        EndMyTurn();
    KillTimer(TIMER_NEXT_BID);
    if (next == (me + 3) % 4 && !lookOn) SetTimer(TIMER_NEXT_BID, kClockTickMs);
}

void CPlainBidDialog::BeginMyTurn() {
    m_myTurn = true;
    SetTimer(TIMER_MY_BID, kClockTickMs);
    // The count goes on from myCountdown as it stands; Open sets it and OnTimer lowers it.
    m_count->setText(QString::number(myCountdown));
    m_ok->setEnabled(true);
    m_pass->setEnabled(true);
}

void CPlainBidDialog::EndMyTurn() {
    m_myTurn = false;
    KillTimer(TIMER_MY_BID);
    m_ok->setEnabled(false);
    m_pass->setEnabled(false);
}

void CPlainBidDialog::OnOK() {
    if (m_context.IsLookOn()) return;
    int value = m_edit->text().left(32).toInt();
    // Text that is no number reads as 0 and is raised to lowestBid, which passes only while nobody
    // has pushed the minimum higher. With a minimum of 85, 87 is refused as no multiple of 5 and
    // 90 goes through.
    if (value < lowestBid) value = lowestBid;
    if (value < m_minimum || value % 5 != 0) {
        if (m_actions.showBox) m_actions.showBox("无效的分数，你需要重新设定分值");
        m_edit->setFocus();
        return;
    }
    // A refused send leaves the turn open for another try. EndMyTurn follows AddBid because AddBid
    // may hand the turn straight back when the others have passed.
    if (m_actions.sendBid && m_actions.sendBid(0, value)) {
        AddBid(m_context.UserId(), m_context.OwnChair(), 0, value);
        EndMyTurn();
    }
}

void CPlainBidDialog::OnPass() {
    if (m_context.IsLookOn()) return;
    // Ends the turn before sending, so the timer is stopped whatever sendBid answers and a
    // time-out passes just once.
    EndMyTurn();
    if (m_actions.sendBid && m_actions.sendBid(1, 0)) AddBid(m_context.UserId(), m_context.OwnChair(), 1, 0);
}

void CPlainBidDialog::OnTimer(uint32_t id) {
    if (id == TIMER_MY_BID) {
        --myCountdown;
        m_count->setText(QString::number(myCountdown));
        if (myCountdown <= 0) {
            StateLine("timeout bid");
            OnPass();
        }
    } else if (id == TIMER_NEXT_BID) {
        --nextCountdown;
        // Once the bidding is over the timer stops without a claim; a missing callback counts as
        // over.
        if (!m_actions.biddingPhase || !m_actions.biddingPhase()) {
            KillTimer(TIMER_NEXT_BID);
        } else if (nextCountdown <= 0) {
            KillTimer(TIMER_NEXT_BID);
            if (m_actions.claimTimeout) m_actions.claimTimeout();
        }
    }
}
