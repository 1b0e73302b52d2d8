/*
 * Builds one fixed-layout box and lets two derived classes decide how it ends. The constructor
 * creates the controls and registers them under their ids. OnInitDialog later fills them from the
 * settings, starts the one-second timer and grows the box to fit its text. Clicks, Enter or Space,
 * Escape, the close button and the last tick all end in the virtual OnOK or OnCancel, which stop
 * the timer first. The modal box then leaves its nested loop with done, while the modeless one
 * hides, posts WM_CLOSE to the main window and deletes itself.
 */
#include "framework/GameMsgBox.h"

#include "framework/GameApp.h"
#include "framework/GameFrameWnd.h"
#include "framework/UrlPolicy.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {

// The box's layout in pixels before it grows.
constexpr int kBoxWidth = 300;
constexpr int kBoxHeight = 120;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonY = 84;
constexpr QRect kMessageRect(56, 14, 232, 56);
constexpr QRect kIconRect(12, 14, 32, 32);
constexpr QRect kCountdownRect(244, 88, 48, 16);

// System icon ids, as the style codes name them.
constexpr int IDI_HAND = 32513;
constexpr int IDI_QUESTION = 32514;
constexpr int IDI_EXCLAMATION = 32515;
constexpr int IDI_ASTERISK = 32516;

// The count-down as the box shows it: the seconds left, with their unit.
QString CountdownText(int seconds) {
    return QStringLiteral("%1秒").arg(seconds);
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A COLORREF keeps red in its lowest byte: 0x0000FF gives QColor(255, 0, 0), and 0xFF0000 gives
// pure blue.
QColor ToQColor(COLORREF c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

void Move(QWidget* w, int dx, int dy) {
    w->move(w->x() + dx, w->y() + dy);
}

} // namespace

CGameMsgBoxBase::CGameMsgBoxBase(const MsgBoxSettings& settings, const std::string& title, QWidget* parent)
    : CMsgWindow<QDialog>(parent), m_settings(settings), m_title(title) {
    setFont(QFont(QStringLiteral("宋体"), 9));
    resize(kBoxWidth, kBoxHeight);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    // The buttons sit 6 pixels either side of the middle: OK at x 69 and Cancel at 156, which ends
    // at 231, left of the count-down at 244.
    ok->setGeometry(kBoxWidth / 2 - kButtonWidth - 6, kButtonY, kButtonWidth, kButtonHeight);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setGeometry(kBoxWidth / 2 + 6, kButtonY, kButtonWidth, kButtonHeight);
    auto* icon = new QLabel(this);
    icon->setGeometry(kIconRect);
    auto* message = new QLabel(this);
    message->setGeometry(kMessageRect);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The 10 is only a first text; OnInitDialog replaces it with the count-down from the settings.
    auto* count = new QLabel(CountdownText(10), this);
    count->setGeometry(kCountdownRect);
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const std::pair<int, QWidget*> controls[] = {
        {IDOK, ok}, {IDCANCEL, cancel}, {IDC_ICON, icon}, {IDC_MESSAGE, message}, {IDC_COUNTDOWN, count}};
    for (const auto& [id, w] : controls) {
        SetControl(id, w);
        // The filter sees a key before the control does, so Enter on a focused Cancel button still
        // presses OK.
        w->installEventFilter(this);
    }
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CGameMsgBoxBase::~CGameMsgBoxBase() = default;

QPushButton* CGameMsgBoxBase::Button(int id) const {
    return ControlAs<QPushButton>(id);
}

// This runs after construction rather than in the constructor, so that overrides of the virtual
// steps below take effect.
void CGameMsgBoxBase::OnInitDialog() {
    setWindowTitle(Q(m_title));
    // SP_CustomBase stands for "no icon" here: a style outside the cases leaves it in place, and
    // the icon label stays empty.
    QStyle::StandardPixmap pixmap = QStyle::SP_CustomBase;
    switch (m_settings.style) {
    case 0:
        m_iconId = IDI_ASTERISK;
        pixmap = QStyle::SP_MessageBoxInformation;
        DisableCancel();
        break;
    case 16:
        m_iconId = IDI_HAND;
        pixmap = QStyle::SP_MessageBoxCritical;
        DisableCancel();
        break;
    case 33:
        m_iconId = IDI_QUESTION;
        pixmap = QStyle::SP_MessageBoxQuestion;
        break;
    case 48:
        m_iconId = IDI_EXCLAMATION;
        pixmap = QStyle::SP_MessageBoxWarning;
        DisableCancel();
        break;
    case 65:
        m_iconId = IDI_ASTERISK;
        pixmap = QStyle::SP_MessageBoxInformation;
        break;
    default:
        break;
    }
    auto* icon = static_cast<QLabel*>(Control(IDC_ICON));
    if (pixmap != QStyle::SP_CustomBase) icon->setPixmap(style()->standardIcon(pixmap).pixmap(32, 32));

    auto* message = static_cast<QLabel*>(Control(IDC_MESSAGE));
    message->setText(Q(m_settings.text));
    QPalette pal = message->palette();
    pal.setColor(QPalette::WindowText, ToQColor(m_settings.textColor));
    message->setPalette(pal);
    if (!m_settings.caption1.empty()) Button(IDOK)->setText(Q(m_settings.caption1));
    if (!m_settings.caption2.empty()) Button(IDCANCEL)->setText(Q(m_settings.caption2));

    SetTimer(kTimerId, 1000);
    static_cast<QLabel*>(Control(IDC_COUNTDOWN))->setText(CountdownText(m_settings.countdown));

    // The order matters: MeasureText may set the extra height that GrowHeight applies, and
    // ApplySingleButton centres OK by the width GrowWidth has settled.
    MeasureText();
    GrowHeight();
    GrowWidth();
    ApplySingleButton();
    if (m_settings.focusOk) Button(IDOK)->setFocus();
    PlaySoundRes(kSound);
}

void CGameMsgBoxBase::DisableCancel() {
    Button(IDCANCEL)->setEnabled(false);
    // The title bar's close button goes with Cancel.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
}

// Word-wraps the text at the label's width and turns the missing height into extraHeight. Text
// needing 80 pixels in the 56-pixel label gives 24. Extra sizes set by the caller switch the
// measuring off.
void CGameMsgBoxBase::MeasureText() {
    if (m_settings.extraHeight != 0 || m_settings.extraWidth != 0) return;
    QWidget* message = Control(IDC_MESSAGE);
    const QFontMetrics fm(message->font());
    const QRect need =
        fm.boundingRect(QRect(0, 0, message->width(), 0), Qt::TextWordWrap, Q(m_settings.text));
    if (need.height() > message->height()) m_settings.extraHeight = need.height() - message->height();
}

// With an extra height of 24 the box goes from 120 to 144, the buttons from y 84 to 108 and the
// message from 56 to 80 high. The icon stays at the top.
void CGameMsgBoxBase::GrowHeight() {
    const int h = m_settings.extraHeight;
    if (h == 0) return;
    resize(width(), height() + h);
    for (int id : {IDOK, IDCANCEL, IDC_COUNTDOWN})
        Move(Control(id), 0, h);
    QWidget* message = Control(IDC_MESSAGE);
    message->resize(message->width(), message->height() + h);
}

// The buttons and the count-down move by the full extra width, so they keep their distance from
// the right edge and are no longer centred.
void CGameMsgBoxBase::GrowWidth() {
    const int w = m_settings.extraWidth;
    if (w == 0) return;
    resize(width() + w, height());
    QWidget* message = Control(IDC_MESSAGE);
    message->resize(message->width() + w, message->height());
    for (int id : {IDOK, IDCANCEL, IDC_COUNTDOWN})
        Move(Control(id), w, 0);
}

// Cancel is hidden but not disabled, so under styles 33 and 65 the count-down still ends as
// Cancel.
void CGameMsgBoxBase::ApplySingleButton() {
    if (!m_settings.singleButton) return;
    QWidget* ok = Control(IDOK);
    Control(IDCANCEL)->hide();
    ok->move((width() - ok->width()) / 2, ok->y());
}

void CGameMsgBoxBase::OnTimer(uint32_t id) {
    // A tick that arrives after OnDestroy has killed the timer must not press a button a second
    // time.
    if (id != kTimerId || !HasTimer(kTimerId)) return;
    // The test uses the value before the decrement. From 10, the first tick shows 9, and the tenth
    // finds 1, leaves 0 and presses the button.
    const int old = m_settings.countdown--;
    if (old != 1) {
        static_cast<QLabel*>(Control(IDC_COUNTDOWN))->setText(CountdownText(m_settings.countdown));
        return;
    }
    Press(Button(IDCANCEL)->isEnabled() ? IDCANCEL : IDOK);
}

// Calls the handler directly instead of clicking the button, so the result does not depend on the
// button being visible.
void CGameMsgBoxBase::Press(int id) {
    if (id == IDCANCEL)
        OnCancel();
    else
        OnOK();
}

void CGameMsgBoxBase::OnDestroy() {
    KillTimer(kTimerId);
}

bool CGameMsgBoxBase::eventFilter(QObject* watched, QEvent* e) {
    // Enter and Space anywhere in the box press OK, whichever control has the focus.
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            OnOK();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// The filter is installed on the controls only; keys that reach the box itself are passed through
// the same test here.
void CGameMsgBoxBase::keyPressEvent(QKeyEvent* e) {
    if (eventFilter(this, e)) return;
    QDialog::keyPressEvent(e);
}

void CGameMsgBoxBase::reject() {
    // Escape and the close button count as Cancel, and only while it is enabled.
    if (Button(IDCANCEL)->isEnabled()) OnCancel();
}

// ---------------------------------------------------------------- modal

CGameMsgBox::CGameMsgBox(const MsgBoxSettings& settings, const std::string& title, QWidget* parent)
    : CGameMsgBoxBase(settings, title, parent) {}

int CGameMsgBox::exec() {
    // Set-up must not repeat on another exec, because the Grow methods add to the current size.
    if (!m_initialised) OnInitDialog();
    m_initialised = true;
    return QDialog::exec();
}

void CGameMsgBox::OnOK() {
    OnDestroy();
    done(IDOK);
}

void CGameMsgBox::OnCancel() {
    OnDestroy();
    done(IDCANCEL);
}

int CGameMsgBox::Show(const MsgBoxSettings& settings, const std::string& title, QWidget* parent,
                      int& countdown) {
    CGameMsgBox box(settings, title, parent);
    const int r = box.exec();
    // The box is still alive after the loop, so its remaining seconds can be read: OK after three
    // ticks from 10 hands back 7, a run-out count-down 0.
    countdown = box.Countdown();
    return r == IDCANCEL ? IDCANCEL : IDOK;
}

// ---------------------------------------------------------------- modeless

CGameMsgBoxModeless::CGameMsgBoxModeless(const MsgBoxSettings& settings, const std::string& title,
                                         QWidget* parent, HWND mainWindow, const std::string& linkUrl,
                                         int linkFlag)
    : CGameMsgBoxBase(settings, title, parent), m_mainWindow(mainWindow), m_linkUrl(linkUrl),
      m_linkFlag(linkFlag) {
    // OnTimer fires on the step from 1 to 0, so a count-down starting at 0 or below would never
    // end the box.
    if (m_settings.countdown <= 0) m_settings.countdown = 10;
}

CGameMsgBoxModeless::~CGameMsgBoxModeless() {
    // Gone with its parent: the main window is closing anyway, but the
    // promise holds.
    if (!m_destroyed && m_mainWindow) PostMessage(m_mainWindow, WM_CLOSE, 0, 0);
}

void CGameMsgBoxModeless::Create() {
    OnInitDialog();
    if (QWidget* p = parentWidget()) {
        // OnInitDialog has already grown the box, so the centring uses its final size.
        const QPoint c = p->geometry().center();
        move(c.x() - width() / 2, c.y() - height() / 2);
    }
    show();
}

void CGameMsgBoxModeless::OnOK() {
    if (m_destroyed) return;
    // The timer stops before the page is opened, so no tick can press a button in the meantime.
    OnDestroy();
    // A page that cannot be opened, or that the page rule refuses, does not
    // keep the box.
    if (!m_linkUrl.empty()) OpenWebPage(m_linkUrl, m_linkFlag);
    DestroyWindow();
}

void CGameMsgBoxModeless::OnCancel() {
    if (m_destroyed) return;
    OnDestroy();
    DestroyWindow();
}

void CGameMsgBoxModeless::DestroyWindow() {
    // Set first, so that a later OnOK or OnCancel returns at once and the destructor does not post
    // WM_CLOSE again.
    m_destroyed = true;
    OnDestroy();
    hide();
    if (m_mainWindow) PostMessage(m_mainWindow, WM_CLOSE, 0, 0);
    // A button or the timer handler is on the stack: the deletion waits for the loop.
    deleteLater();
}

CGameMsgBoxModeless* ShowLinkMessageBox(const std::string& text, const std::string& caption1,
                                        const std::string& caption2, const std::string& url, int linkFlag,
                                        int countdown, int style, int extraHeight, int extraWidth,
                                        bool singleButton) {
    const CGameApp* app = CGameApp::Get();
    CGameFrameWnd* frame = app ? app->GetMainFrame() : nullptr;
    // The values follow the field order of MsgBoxSettings: the false is focusOk and the 0 before
    // style is the text colour, black.
    const MsgBoxSettings settings{caption1,    caption2,   text,      false, singleButton,
                                  extraHeight, extraWidth, countdown, 0,     style};
    // Without a frame the box has no parent and a main window of 0, so it closes without posting
    // WM_CLOSE.
    auto* box = new CGameMsgBoxModeless(settings, app ? app->GetWindowTitle() : std::string(), frame,
                                        frame ? frame->Handle() : 0, url, linkFlag);
    box->Create();
    return box;
}
