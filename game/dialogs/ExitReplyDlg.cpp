#include "game/dialogs/ExitReplyDlg.h"

#include "framework/GameApp.h"
#include "framework/GameHelpers.h"
#include "framework/GameMessages.h"
#include "framework/controls/LinkLabel.h"
#include "platform/Paths.h"
#include "platform/SkinLibrary.h"
#include "support/TextCodec.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>

namespace {

constexpr int kAskSound = 29015;
constexpr COLORREF kPopupColor = 0x808000;
constexpr int kWidth = 200;
constexpr int kHeight = 105;
constexpr int kStaySeconds = 30;

QImage ReadDefaultFace() {
    QImage face = SkinReadImage(GetProgramFolder() + "bitmaps/" +
                                std::to_string(CExitReplyDlg::kDefaultFaceBitmap) + ".bmp");
    if (face.isNull()) {
        // Without the program's pictures: a plain grey square keeps the place.
        face = QImage(32, 32, QImage::Format_RGB32);
        face.fill(QColor(0xC0, 0xC0, 0xC0));
    }
    return face.convertToFormat(QImage::Format_RGB32);
}

} // namespace

CExitReplyDlg::CExitReplyDlg(HWND owner) : m_owner(owner), m_defaultFace(ReadDefaultFace()) {}

void CExitReplyDlg::SetReason(const std::string& reason) {
    m_reason = GbkToUtf8(Utf8ToGbk(reason, kReasonBytes));
}

CLinkLabel* CExitReplyDlg::Label(int id) const {
    return ControlAs<CLinkLabel>(id);
}

bool CExitReplyDlg::OnInitDialog() {
    CPopupWnd::OnInitDialog();
    auto* face = new QLabel(this);
    face->setGeometry(6, 6, 32, 32);
    auto* title = new QLabel(QString::fromUtf8("请求\r\n退出"), this);
    title->setGeometry(6, 42, 36, 30);
    m_name = new CLinkLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setGeometry(46, 6, 148, 16);
    auto* reason = new QPlainTextEdit(this);
    reason->setGeometry(46, 24, 148, 52);
    reason->setReadOnly(true);
    reason->setFrameShape(QFrame::NoFrame);
    m_agree = new CLinkLabel(this);
    m_agree->setText(QString::fromUtf8("同意"));
    m_agree->setGeometry(66, 82, 30, 16);
    m_refuse = new CLinkLabel(this);
    m_refuse->setText(QString::fromUtf8("拒绝"));
    m_refuse->setGeometry(126, 82, 30, 16);
    SetControl(IDC_FACE, face);
    SetControl(IDC_TITLE, title);
    SetControl(IDC_NAME, m_name);
    SetControl(IDC_AGREE, m_agree);
    SetControl(IDC_REFUSE, m_refuse);
    SetControl(IDC_REASON, reason);
    // The labels are attached before the popup sets them up.
    for (CLinkLabel* l : {m_name, m_agree, m_refuse})
        l->PreSubclassWindow();
    connect(m_agree, &CLinkLabel::clicked, this, [this] { OnAgree(); });
    connect(m_refuse, &CLinkLabel::clicked, this, [this] { OnRefuse(); });

    CGameApp* app = CGameApp::Get();
    m_face = m_defaultFace;
    if (app) {
        const std::string file =
            app->GetPortraitFolder() + std::to_string(app->GetUserPortrait(m_requester)) + "_0.bmp";
        const QImage own = SkinReadImage(file);
        if (!own.isNull()) m_face = own;
    }
    face->setPixmap(QPixmap::fromImage(m_face));

    for (CLinkLabel* l : {m_agree, m_refuse})
        l->SetLinkColors(0x000000, 0x000000, 0xFFFFFF);
    m_name->SetLinkColors(0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
    m_name->SetHandCursor(std::nullopt);
    m_name->setText(QString::fromStdString(app ? app->GetUserName(m_requester) : std::string()));
    reason->setPlainText(QString::fromStdString(m_reason));
    reason->setEnabled(false);
    return true;
}

void CExitReplyDlg::Answer(int agree) {
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    PlaySoundRes(kAnswerSound);
    CloseNow();
    PostMessage(m_owner, WM_EXIT_ANSWER, static_cast<WPARAM>(m_requester), agree);
}

void CExitReplyDlg::OnAgree() {
    Answer(1);
}

void CExitReplyDlg::OnRefuse() {
    Answer(0);
}

CExitReplyDlg* ShowExitReplyPopup(HWND owner, int requesterUserId, const std::string& reason) {
    PlaySoundRes(kAskSound);
    auto* popup = new CExitReplyDlg(owner);
    popup->SetRequester(requesterUserId);
    popup->SetReason(reason);
    popup->SetStartColor(kPopupColor);
    popup->SetEndColor(kPopupColor);
    popup->SetSize(kWidth, kHeight);
    popup->SetStaySeconds(kStaySeconds);
    popup->Create(CExitReplyDlg::kTemplateId, QApplication::activeWindow());
    return popup;
}

