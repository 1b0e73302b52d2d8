/*
 * Asks the user for the trump suit in a modal box with a count-down. A click on a suit goes
 * through OnSuit, which moves the mark, calls preview and then counts the trumps again, so the
 * choice shows before it is confirmed. OnOK ends the box; when time runs out, OnTimer picks suit 0
 * and takes the same way out. Run starts the timer and gives 1 for a confirmed choice and 0 for
 * any other end.
 */
#include "game/dialogs/CallTrumpDlg.h"

#include "framework/controls/SkinButton.h"
#include "game/anim/Timing.h"
#include "game/dialogs/DialogFrame.h"
#include "game/model/StateLine.h"
#include "platform/SkinLibrary.h"
#include "support/Fmt.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

namespace {

// The dialog's layout in pixels: the suits in a row, spades first as on the
// table, the mark, the count and the confirm button under them.
constexpr int kWidth = 256;
constexpr int kHeight = 132;
constexpr int kSuitTop = 12;
constexpr int kSuitSize = 48;
constexpr int kSuitLeft = 14;
constexpr int kSuitGap = 12;
constexpr QRect kMarkRect(14, 76, 44, 44);
constexpr QRect kTrumpRect(64, 90, 70, 16);
constexpr QRect kCountRect(136, 90, 30, 16);
constexpr QRect kConfirmRect(172, 84, 70, 28);

// One hook for the whole process, created at first use; it stays set for each later dialog until
// SetAnswerHook replaces it.
CCallTrumpDlg::AnswerHook& Hook() {
    static CCallTrumpDlg::AnswerHook hook;
    return hook;
}

} // namespace

void CCallTrumpDlg::SetAnswerHook(AnswerHook hook) {
    Hook() = std::move(hook);
}

CCallTrumpDlg::CCallTrumpDlg(QWidget* owner, int countdown, Actions actions)
    : CMsgWindow<QDialog>(owner), m_actions(std::move(actions)), m_countdown(countdown) {
    SetDialogFrame(this);
    setFixedSize(kWidth, kHeight);
    // Left to right: spades, hearts, clubs, diamonds.
    const int suits[4][2] = {{ID_SPADES, 3}, {ID_HEARTS, 2}, {ID_CLUBS, 1}, {ID_DIAMONDS, 0}};
    for (int i = 0; i < 4; ++i) {
        auto* b = new CSkinButton(this);
        // A button every 60 pixels: the fourth starts at 194 and ends at 242, leaving the same 14
        // pixels free as on the left.
        b->setGeometry(kSuitLeft + i * (kSuitSize + kSuitGap), kSuitTop, kSuitSize, kSuitSize);
        SetControl(suits[i][0], b);
        // The place in the row is not the suit number: the leftmost button stands for suit 3. The
        // lambda keeps its own copy, as the array is gone after the constructor.
        const int suit = suits[i][1];
        connect(b, &QPushButton::clicked, this, [this, suit] { OnSuit(suit); });
    }
    m_mark = new CSkinButton(this);
    m_mark->setGeometry(kMarkRect);
    m_mark->setFocusPolicy(Qt::NoFocus);
    m_trumps = new QLabel(this);
    m_trumps->setGeometry(kTrumpRect);
    m_count = new QLabel(this);
    m_count->setGeometry(kCountRect);
    m_count->setAlignment(Qt::AlignCenter);
    auto* confirm = new CSkinButton(this);
    confirm->setText(QString::fromUtf8("确定"));
    confirm->setGeometry(kConfirmRect);
    confirm->SetFlatLook(false, false);
    confirm->setDefault(true);
    SetControl(ID_MARK, m_mark);
    SetControl(ID_TRUMP_COUNT, m_trumps);
    SetControl(ID_COUNTDOWN, m_count);
    SetControl(ID_CONFIRM, confirm);
    connect(confirm, &QPushButton::clicked, this, [this] { OnOK(); });
    // Must come last: it looks the suit and confirm buttons up by their ids and uses m_mark,
    // m_trumps and m_count.
    OnInitDialog();
}

CCallTrumpDlg::~CCallTrumpDlg() {
    KillTimer(TIMER_CALL_TRUMP);
}

void CCallTrumpDlg::OnInitDialog() {
    setWindowTitle(QString::fromUtf8("叫主"));
    m_font = QApplication::font();
    m_font.setPixelSize(12);
    setFont(m_font);
    m_suit = 3;
    m_markIcon = kSuitIcon + 3;
    m_mark->LoadStateIcons(m_markIcon, 0);
    ShowTrumpCount();
    const int icons[4][2] = {{ID_SPADES, 279}, {ID_CLUBS, 277}, {ID_DIAMONDS, 276}, {ID_HEARTS, 278}};
    for (const auto& [id, icon] : icons) {
        auto* b = ControlAs<CSkinButton>(id);
        // The suit buttons paint their own icons: the skin leaves them alone.
        SkinSetWindowSkinning(b, 0);
        b->LoadStateIcons(icon, 0);
        b->SetFlatLook(false, true);
    }
    m_count->setText(QString::number(m_countdown));
    Control(ID_CONFIRM)->setFocus();
}

int CCallTrumpDlg::Run() {
    SetTimer(TIMER_CALL_TRUMP, kClockTickMs);
    CenterOnOwner(this);
    // The zero timer fires only once exec runs its event loop, so the hook meets an open dialog
    // and can answer it. Without the delay it would act before exec had started.
    if (AnswerHook hook = Hook()) QTimer::singleShot(0, this, [this, hook] { hook(*this); });
    return exec() == QDialog::Accepted ? 1 : 0;
}

void CCallTrumpDlg::OnSuit0() {
    OnSuit(0);
}
void CCallTrumpDlg::OnSuit1() {
    OnSuit(1);
}
void CCallTrumpDlg::OnSuit2() {
    OnSuit(2);
}
void CCallTrumpDlg::OnSuit3() {
    OnSuit(3);
}

void CCallTrumpDlg::OnSuit(int suit) {
    if (suit < 0 || suit > 3) return;
    if (suit != m_suit) {
        m_suit = suit;
        m_markIcon = kSuitIcon + suit;
        m_mark->LoadStateIcons(m_markIcon, 0);
    }
    // preview goes before the count, so that countTrumps can answer for the new suit. It is called
    // even when the same suit is clicked again.
    if (m_actions.preview) m_actions.preview(suit);
    ShowTrumpCount();
}

void CCallTrumpDlg::ShowTrumpCount() {
    const int n = m_actions.countTrumps ? m_actions.countTrumps() : 0;
    m_trumps->setFont(m_font);
    m_trumps->setText(QString::fromStdString(Fmt("%d张主", n)));
}

void CCallTrumpDlg::OnOK() {
    // Stopped first, so no further tick can change the suit after the answer.
    KillTimer(TIMER_CALL_TRUMP);
    if (m_actions.playSound) m_actions.playSound(29010, 5);
    done(QDialog::Accepted);
}

void CCallTrumpDlg::OnTimer(uint32_t id) {
    if (id != TIMER_CALL_TRUMP) return;
    // A start of 3 shows 2, then 1, and the third tick answers; 0 is never shown by a tick. A
    // start of 0 or less answers on the first tick. OnSuit0 also replaces a suit that was clicked
    // but not confirmed.
    if (m_countdown <= 1) {
        // Left alone, the dialog calls diamonds.
        StateLine("timeout call");
        OnSuit0();
        OnOK();
        return;
    }
    --m_countdown;
    m_count->setText(QString::number(m_countdown));
}
