#include "framework/ViewCardsPopup.h"

#include "framework/GameMessages.h"

#include <QLabel>
#include <QPainter>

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
    : CAnswerPopup(owner, WM_VIEWCARDS_ANSWER, MakeDefaultPortrait()) {}

bool CViewCardsRequestDlg::OnInitDialog() {
    CPopupWnd::OnInitDialog();
    // The portrait at the left; beside it the name and, on one line under
    // it, what he asks; the two answers under both.
    MakeAnswerControls({IDC_PORTRAIT, IDC_NAME, IDC_AGREE, IDC_REFUSE, QRect(6, 6, 32, 32), QRect(46, 6, 108, 16),
                        QRect(46, 52, 40, 18), QRect(104, 52, 40, 18)});
    auto* fixed = new QLabel(QStringLiteral("请求看牌"), this);
    fixed->setObjectName(QStringLiteral("askText"));
    fixed->setWordWrap(false);
    fixed->setGeometry(46, 26, 108, 16);
    return true;
}
