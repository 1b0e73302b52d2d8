/*
 * Keeps a list of the answer popups that are up, fills each with the requester's portrait, name
 * and two choices, and turns a click into a message to the owner window. ShowAnswerPopup enters a
 * popup in the list, MayOpen reads the list to refuse duplicates and excess, and the destructor
 * takes the popup out again. The requester has to be set before ShowAnswerPopup and
 * MakeAnswerControls run, since both read it and it is 0 until then.
 */
#include "framework/AnswerPopup.h"

#include "framework/GameApp.h"
#include "framework/GameFrameWnd.h"
#include "framework/GameHelpers.h"
#include "framework/controls/LinkLabel.h"
#include "platform/SkinLibrary.h"
#include "support/QelLog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <vector>

namespace {

// The answer popups shown and not yet deleted (UI thread only).
std::vector<CAnswerPopup*>& OpenAnswerPopups() {
    // The list holds plain pointers and owns none of them.
    static std::vector<CAnswerPopup*> open;
    return open;
}

} // namespace

CAnswerPopup::CAnswerPopup(HWND owner, uint32_t answerMessage, QImage defaultPortrait)
    : m_owner(owner), m_answerMessage(answerMessage), m_defaultPortrait(std::move(defaultPortrait)) {}

CAnswerPopup::~CAnswerPopup() {
    // A popup that was refused never entered the list, so it has nothing to take out.
    if (!m_listed) return;
    auto& open = OpenAnswerPopups();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

bool CAnswerPopup::MayOpen(int templateId, int requester) {
    const auto& open = OpenAnswerPopups();
    if (static_cast<int>(open.size()) >= kMaxOpen) return false;
    // Both values must match to refuse: one user may have two popups up if their template ids
    // differ.
    return std::none_of(open.begin(), open.end(), [&](const CAnswerPopup* p) {
        return p->TemplateId() == templateId && p->Requester() == requester;
    });
}

int CAnswerPopup::OpenCount() {
    return static_cast<int>(OpenAnswerPopups().size());
}

CLinkLabel* CAnswerPopup::Label(int id) const {
    return ControlAs<CLinkLabel>(id);
}

void CAnswerPopup::MakeAnswerControls(const Places& places) {
    // The controls are children of the popup, so Qt deletes them with it.
    auto* portrait = new QLabel(this);
    portrait->setGeometry(places.portrait);
    auto* name = new CLinkLabel(this);
    // The name is another user's text; as plain text, markup in it is not interpreted.
    name->setTextFormat(Qt::PlainText);
    name->setGeometry(places.name);
    auto* agree = new CLinkLabel(this);
    agree->setText(QStringLiteral("同意"));
    agree->setGeometry(places.agree);
    auto* refuse = new CLinkLabel(this);
    refuse->setText(QStringLiteral("拒绝"));
    refuse->setGeometry(places.refuse);
    SetControl(places.portraitId, portrait);
    SetControl(places.nameId, name);
    SetControl(places.agreeId, agree);
    SetControl(places.refuseId, refuse);
    for (CLinkLabel* l : {agree, refuse})
        l->SetUnderline(true);
    // The labels are attached before the popup sets them up.
    for (CLinkLabel* l : {name, agree, refuse})
        l->PreSubclassWindow();
    connect(agree, &CLinkLabel::clicked, this, [this] { OnAgree(); });
    connect(refuse, &CLinkLabel::clicked, this, [this] { OnRefuse(); });

    CGameApp* app = CGameApp::Get();
    // The default stays unless the user's own file can be read. Portrait number 7 is looked for as
    // "7_0.bmp" in the portrait folder.
    m_portrait = m_defaultPortrait;
    if (app) {
        // A portrait file comes from outside: read with the image reader's bounds.
        const QImage own = SkinReadImage(app->GetPortraitFolder() +
                                         std::to_string(app->GetUserPortrait(m_requester)) + "_0.bmp");
        if (!own.isNull()) m_portrait = own;
    }
    portrait->setPixmap(QPixmap::fromImage(m_portrait));

    for (CLinkLabel* l : {agree, refuse})
        l->SetLinkColors(0x000000, 0x000000, 0xFFFFFF);
    name->SetLinkColors(0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
    name->SetHandCursor(std::nullopt);
    name->setText(QString::fromStdString(app ? app->GetUserName(m_requester) : std::string()));
}

void CAnswerPopup::Answer(int agree) {
    // A widget still holding the mouse would keep taking its events after the popup closes.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    PlaySoundRes(kAnswerSound);
    CloseNow();
    // Members are read here after CloseNow, so CloseNow must not delete the popup before it
    // returns.
    PostMessage(m_owner, m_answerMessage, static_cast<WPARAM>(m_requester), agree);
}

void CAnswerPopup::OnAgree() {
    Answer(1);
}

void CAnswerPopup::OnRefuse() {
    Answer(0);
}

bool ShowAnswerPopup(CAnswerPopup* popup, int templateId, int width, int height) {
    if (!CAnswerPopup::MayOpen(templateId, popup->Requester())) {
        // A flood of asks must not become a flood of log lines.
        static unsigned long dropped = 0;
        // Drops 1 to 10 are logged, then the 1000th, 2000th and so on; one count serves all users
        // and templates.
        if (++dropped <= 10 || dropped % 1000 == 0)
            LogPrintf("ask %d of user %d: one of his is open or %d asks are, dropped (%lu so far)\r\n",
                      templateId, popup->Requester(), CAnswerPopup::kMaxOpen, dropped);
        delete popup;
        return false;
    }
    CGameApp* app = CGameApp::Get();
    popup->SetStartColor(CAnswerPopup::kColor);
    popup->SetEndColor(CAnswerPopup::kColor);
    popup->SetSize(ScaleX(width), ScaleY(height));
    // Risen at the main window's bottom right, 10 px in from its edges.
    if (QWidget* main = app && app->GetMainFrame() ? static_cast<QWidget*>(app->GetMainFrame()) : nullptr) {
        const QRect frame = main->frameGeometry();
        const QScreen* screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
        // QRect::bottom() is the last row inside, hence the + 1 for the edge.
        const int workBottom = screen ? screen->availableGeometry().bottom() + 1 : frame.bottom() + 1;
        popup->SetLeft(frame.right() + 1 - ScaleX(width) - ScaleX(10));
        // With the work area ending at 1040 and the window at 900, the lift is 140 plus the scaled
        // margin.
        popup->RaiseBottom(ScaleY(10) + (workBottom - (frame.bottom() + 1)));
    }
    popup->SetStaySeconds(CAnswerPopup::kStaySeconds);
    // Flag and entry go together: without the flag the destructor would leave a dangling pointer
    // for MayOpen to follow.
    popup->m_listed = true;
    OpenAnswerPopups().push_back(popup);
    popup->Create(templateId, QApplication::activeWindow());
    return true;
}
