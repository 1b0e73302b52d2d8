/*
 * Asks a player who closes the window in a running round whether to leave by force, play on or
 * request leave. RunExitRequest wraps the connection and the game state in callbacks, so the
 * dialog itself knows neither, then runs it modally and turns its end code into a bool. Sending a
 * request also closes the box, but with the same code as playing on, so only the force button
 * makes the caller leave.
 */
#include "game/dialogs/ExitRequestDlg.h"

#include "framework/GameHelpers.h"
#include "framework/controls/SkinButton.h"
#include "game/dialogs/DialogFrame.h"
#include "game/model/GameState.h"
#include "game/net/Connection.h"
#include "game/table/ChatLines.h"
#include "platform/SkinLibrary.h"
#include "protocol/Records.h"
#include "support/Fmt.h"
#include "support/TextCodec.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <array>

namespace {

// One hook for the whole program; RunExitRequest takes a copy at each opening, so a later
// SetAnswerHook does not touch a box already open.
CExitRequestDlg::AnswerHook g_answerHook;

constexpr int kAskSound = 29015;

size_t GbkBytes(const QString& text) {
    return Utf8ToGbk(text.toStdString()).size();
}

// Holds a line edit to a number of GBK bytes, as the system's edit limit does:
// typing past it is refused, and of a longer paste only what fits is taken
// (whole characters).
class CGbkLimit : public QValidator {
  public:
    // The line edit validates a change before it emits textChanged, so during validate m_last
    // still holds the text from before the change. The edit is the parent and deletes the
    // validator.
    CGbkLimit(QLineEdit* edit, size_t bytes) : QValidator(edit), m_bytes(bytes) {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { m_last = t; });
    }

    // Cuts an oversized insert down instead of refusing it whole. With a limit of 60 bytes and 29
    // Chinese characters (58 bytes) present, pasting three more at the end makes 64 bytes: head is
    // 29, tail is 0, two of the three are chopped, and the text is accepted at 60 bytes with the
    // cursor at 30.
    State validate(QString& input, int& pos) const override {
        if (GbkBytes(input) <= m_bytes) return Acceptable;
        // What the change put in: the new text less what it shares with the
        // last one at both ends.
        qsizetype head = 0;
        const qsizetype shorter = std::min(input.size(), m_last.size());
        while (head < shorter && input[head] == m_last[head])
            ++head;
        qsizetype tail = 0;
        // The bound keeps the shared start and end from overlapping: going from "aa" to "aaa",
        // head takes 2 and tail must stay 0, which leaves one added "a".
        while (tail < shorter - head && input[input.size() - 1 - tail] == m_last[m_last.size() - 1 - tail])
            ++tail;
        QString added = input.mid(head, input.size() - head - tail);
        const QString before = input.left(head), after = input.right(tail);
        while (!added.isEmpty() && GbkBytes(before + added + after) > m_bytes) {
            added.chop(1);
            // Chopping the second half of a surrogate pair leaves a lone first half, which is no
            // character, so it goes too.
            if (!added.isEmpty() && added.back().isHighSurrogate()) added.chop(1);
        }
        // Nothing of the insert fits; Invalid makes the line edit keep its former text.
        if (added.isEmpty()) return Invalid;
        input = before + added + after;
        pos = static_cast<int>(head + added.size());
        return Acceptable;
    }

  private:
    size_t m_bytes;
    QString m_last;
};

} // namespace

void CExitRequestDlg::SetAnswerHook(AnswerHook hook) {
    g_answerHook = std::move(hook);
}

CExitRequestDlg::CExitRequestDlg(QWidget* owner, ExitRequestActions actions)
    : CMsgWindow<QDialog>(owner), m_actions(std::move(actions)) {
    SetDialogFrame(this);
    setWindowTitle(QString::fromUtf8("请求退出"));
    setFixedSize(kWidth, kHeight);
    auto* text = new QLabel(
        QString::fromUtf8("游戏还没结束，强退操作将扣除大量积分。输入\n理由请求其他玩家同意。（最多30个汉字，最多请求2次）"),
        this);
    // The text's own two lines, in a size at which the longer one fits.
    text->setGeometry(10, 10, kWidth - 20, 52);
    QFont small = text->font();
    small.setPixelSize(11);
    text->setFont(small);
    m_reason = new QLineEdit(this);
    m_reason->setGeometry(16, 72, kWidth - 32, 26);
    // Two UTF-16 units a byte hold every text that fits, so a huge paste
    // never reaches the byte count's conversions.
    m_reason->setMaxLength(2 * kReasonBytes);
    m_reason->setValidator(new CGbkLimit(m_reason, kReasonBytes));
    m_request = new CSkinButton(this);
    m_force = new CSkinButton(this);
    m_force->setText(QString::fromUtf8("强行退出"));
    m_continue = new CSkinButton(this);
    m_continue->setText(QString::fromUtf8("继续游戏"));
    for (CSkinButton* b : {m_request, m_force, m_continue}) {
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then
        // click one. This and keyPressEvent together keep QDialog's Enter handling from making a
        // choice.
        b->setAutoDefault(false);
        b->SetFlatLook(false, false); // buttons that look like buttons
    }
    SetControl(ID_REASON, m_reason);
    SetControl(ID_REQUEST, m_request);
    SetControl(ID_FORCE, m_force);
    SetControl(ID_CONTINUE, m_continue);
    connect(m_request, &QPushButton::clicked, this, [this] { OnRequest(); });
    connect(m_force, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_continue, &QPushButton::clicked, this, [this] { reject(); });
    // Comes last because it sets texts, positions and focus on the controls made above.
    OnInitDialog();
}

void CExitRequestDlg::OnInitDialog() {
    SkinSetWindowSkinning(this, 1);
    const int made = m_actions.requestsMade ? m_actions.requestsMade() : 0;
    // With one request made the button reads 1 and is enabled; with two it reads 0 and is
    // disabled. The clamp keeps a higher count from showing a negative number, and a missing
    // callback counts as none made.
    const int left = std::max(0, kMaxExitRequests - made);
    m_request->setText(QString::fromStdString(Fmt("请求退出(%d)", left)));
    m_request->setEnabled(left > 0);
    // Without the force button the other two are spread over the row. The layout is settled once,
    // at opening.
    if (m_actions.forceForbidden && m_actions.forceForbidden()) {
        m_force->hide();
        m_request->setGeometry(62, 115, 82, 25);
        m_continue->setGeometry(187, 115, 80, 25);
    } else {
        m_request->setGeometry(22, 115, 82, 25);
        m_force->setGeometry(127, 115, 80, 25);
        m_continue->setGeometry(227, 115, 80, 25);
    }
    m_reason->setFocus();
}

std::string CExitRequestDlg::Reason() const {
    return m_reason->text().toStdString();
}

// The reason goes out as typed, even when empty. The final reject is this class's own, which ends
// the box with ID_CONTINUE.
void CExitRequestDlg::OnRequest() {
    if (m_actions.sendRequest) m_actions.sendRequest(Reason());
    if (m_actions.countRequest) m_actions.countRequest();
    if (m_actions.appendChat) m_actions.appendChat(ExitRequestChatLine(m_actions.myName));
    // As a close would: the box ends as continued.
    reject();
}

void CExitRequestDlg::OnOK() {
    // Asked again at the click, because the table's flag may have changed since OnInitDialog laid
    // out the buttons.
    if (m_actions.forceForbidden && m_actions.forceForbidden()) return;
    done(ID_FORCE);
}

void CExitRequestDlg::keyPressEvent(QKeyEvent* e) {
    // Enter goes to the focused control only: it never ends the box.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->ignore();
        return;
    }
    QDialog::keyPressEvent(e); // Escape: continue playing
}

bool RunExitRequest(QWidget* owner, CConnection& connection, CGameState& state,
                    std::function<void(const std::string& line)> appendChat) {
    const ITableContext& context = state.Context();
    // Read once, so the count shown and the count raised belong to the same chair even if the seat
    // changed while the box is open.
    const int chair = context.OwnChair();
    ExitRequestActions actions;
    // The callbacks hold connection and state by reference; that works because the dialog lives on
    // this stack frame and is gone before the function returns.
    actions.sendRequest = [&connection](const std::string& reason) { (void)connection.SendExitRequest(reason); };
    actions.appendChat = std::move(appendChat);
    actions.forceForbidden = [&state] { return state.GetFlag4000Any() != 0; };
    actions.myName = context.UserName(context.UserId());
    actions.requestsMade = [&state, chair] { return state.ExitRequestCount(chair); };
    actions.countRequest = [&state, chair] { state.CountExitRequest(chair); };
    PlaySoundRes(kAskSound);
    CExitRequestDlg dlg(owner, std::move(actions));
    CenterOnOwner(&dlg);
    // A zero timer fires only once exec runs its event loop, so the hook finds the box open. With
    // the dialog as context, the call is dropped if the dialog goes first.
    if (CExitRequestDlg::AnswerHook hook = g_answerHook) QTimer::singleShot(0, &dlg, [&dlg, hook] { hook(dlg); });
    return dlg.exec() == CExitRequestDlg::ID_FORCE;
}
