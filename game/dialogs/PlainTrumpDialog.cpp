/*
 * Runs a modal choice of trump suit against a clock. Run starts the timer and the nested loop; the
 * suit buttons go through ChooseSuit, which previews the suit and shows its trump count, and OnOK
 * ends the loop. When time runs out, OnTimer takes the same two steps itself with suit 0.
 */
#include "game/dialogs/PlainTrumpDialog.h"

#include "game/anim/Timing.h"
#include "game/model/StateLine.h"
#include "game/table/TableIds.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A function-local static is built at first use, so a hook can be set at any point of program
// start.
CPlainTrumpDialog::AnswerHook& TrumpHook() {
    static CPlainTrumpDialog::AnswerHook hook;
    return hook;
}

} // namespace

void CPlainTrumpDialog::SetAnswerHook(AnswerHook hook) {
    TrumpHook() = std::move(hook);
}

CPlainTrumpDialog::CPlainTrumpDialog(QWidget* parent, int countdown, std::function<int(int suit)> preview,
                                     std::function<void(int id, uint32_t flags)> playSound)
    : CMsgWindow<QDialog>(parent), m_preview(std::move(preview)), m_playSound(std::move(playSound)),
      m_countdown(countdown) {
    setWindowTitle(QString::fromUtf8("叫主"));
    auto* box = new QVBoxLayout(this);
    m_label = new QLabel(this);
    box->addWidget(m_label);
    static const char* const kNames[] = {"方块", "梅花", "红桃", "黑桃"};
    // Counts down, so spades stand at the top and diamonds at the bottom, while each control id
    // stays ID_SUIT0 plus the suit.
    for (int suit = 3; suit >= 0; --suit) {
        auto* b = new QPushButton(QString::fromUtf8(kNames[suit]), this);
        SetControl(ID_SUIT0 + suit, b);
        connect(b, &QPushButton::clicked, this, [this, suit] { ChooseSuit(suit); });
        box->addWidget(b);
    }
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    SetControl(1069, ok);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    box->addWidget(ok);
    m_label->setText(QString::number(m_countdown));
}

CPlainTrumpDialog::~CPlainTrumpDialog() {
    KillTimer(TIMER_CALL_TRUMP);
}

int CPlainTrumpDialog::Run() {
    SetTimer(TIMER_CALL_TRUMP, kClockTickMs);
    if (AnswerHook hook = TrumpHook()) QTimer::singleShot(0, this, [this, hook] { hook(*this); });
    return exec() == QDialog::Accepted ? 1 : 0;
}

void CPlainTrumpDialog::ChooseSuit(int suit) {
    if (suit < 0 || suit > 3) return;
    // Until a suit is chosen m_suit keeps its initial 3, so OK alone confirms spades without a
    // preview.
    m_suit = suit;
    const int trumps = m_preview ? m_preview(suit) : 0;
    m_label->setText(QString::fromUtf8("%1  %2张主").arg(m_countdown).arg(trumps));
}

void CPlainTrumpDialog::OnOK() {
    // Stopped first, so no further tick can call diamonds over a confirmed suit.
    KillTimer(TIMER_CALL_TRUMP);
    if (m_playSound) m_playSound(29010, 5);
    done(QDialog::Accepted);
}

void CPlainTrumpDialog::OnTimer(uint32_t id) {
    if (id != TIMER_CALL_TRUMP) return;
    // Tested before the decrement: from 30, 29 ticks bring the label to 1 and the thirtieth makes
    // the call, so ticks never show 0.
    if (m_countdown <= 1) {
        // Left alone, the dialog calls diamonds.
        StateLine("timeout call");
        ChooseSuit(0);
        OnOK();
        return;
    }
    --m_countdown;
    m_label->setText(QString::number(m_countdown));
}
