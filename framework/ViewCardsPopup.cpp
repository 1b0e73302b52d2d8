#include "framework/ViewCardsPopup.h"

#include "framework/GameApp.h"
#include "framework/GameMessages.h"
#include "framework/controls/LinkLabel.h"
#include "support/QelUtil.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace {

// Our own stand-in portrait: a grey head and shoulders on a light ground.
QImage MakeDefaultPortrait() {
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(QColor(0xE0, 0xE0, 0xE0));
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x80, 0x80, 0x80));
    p.drawEllipse(10, 4, 12, 12);
    p.drawRoundedRect(5, 18, 22, 14, 5, 5);
    return img;
}

} // namespace

CViewCardsRequestDlg::CViewCardsRequestDlg(HWND owner)
    : m_owner(owner), m_defaultPortrait(MakeDefaultPortrait()) {}

CLinkLabel* CViewCardsRequestDlg::Label(int id) const {
    return ControlAs<CLinkLabel>(id);
}

bool CViewCardsRequestDlg::OnInitDialog() {
    CPopupWnd::OnInitDialog();
    // The portrait at the left; beside it the name and, on one line under
    // it, what he asks; the two answers under both, underlined as links.
    auto* portrait = new QLabel(this);
    portrait->setGeometry(6, 6, 32, 32);
    auto* fixed = new QLabel(QStringLiteral("请求看牌"), this);
    fixed->setObjectName(QStringLiteral("askText"));
    fixed->setWordWrap(false);
    fixed->setGeometry(46, 26, 108, 16);
    m_name = new CLinkLabel(this);
    m_name->setGeometry(46, 6, 108, 16);
    m_agree = new CLinkLabel(this);
    m_agree->setText(QStringLiteral("同意"));
    m_agree->setGeometry(46, 52, 40, 18);
    m_refuse = new CLinkLabel(this);
    m_refuse->setText(QStringLiteral("拒绝"));
    m_refuse->setGeometry(104, 52, 40, 18);
    for (CLinkLabel* l : {m_agree, m_refuse})
        l->SetUnderline(true);
    SetControl(IDC_NAME, m_name);
    SetControl(IDC_PORTRAIT, portrait);
    SetControl(IDC_AGREE, m_agree);
    SetControl(IDC_REFUSE, m_refuse);
    // The labels are attached before the dialog sets them up.
    for (CLinkLabel* l : {m_name, m_agree, m_refuse})
        l->PreSubclassWindow();
    connect(m_agree, &CLinkLabel::clicked, this, [this] { OnAgree(); });
    connect(m_refuse, &CLinkLabel::clicked, this, [this] { OnRefuse(); });

    CGameApp* app = CGameApp::Get();
    m_portrait = m_defaultPortrait;
    if (app) {
        const std::string file =
            app->GetPortraitFolder() + std::to_string(app->GetUserPortrait(m_requester)) + "_0.bmp";
        QImage own;
        if (PathExists(file, false) && own.load(QString::fromStdString(file)) && !own.isNull())
            m_portrait = own;
    }
    portrait->setPixmap(QPixmap::fromImage(m_portrait));

    for (CLinkLabel* l : {m_agree, m_refuse})
        l->SetLinkColors(0x000000, 0x000000, 0xFFFFFF);
    m_name->SetLinkColors(0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
    m_name->SetHandCursor(std::nullopt);
    m_name->setText(QString::fromStdString(app ? app->GetUserName(m_requester) : std::string()));
    return true;
}

void CViewCardsRequestDlg::Answer(int agree) {
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    PlaySoundRes(kAnswerSound);
    CloseNow();
    PostMessage(m_owner, WM_VIEWCARDS_ANSWER, static_cast<WPARAM>(m_requester), agree);
}

void CViewCardsRequestDlg::OnAgree() {
    Answer(1);
}

void CViewCardsRequestDlg::OnRefuse() {
    Answer(0);
}
