/*
 * Opens the popup that puts another player's exit request to the user. ShowExitReplyPopup is the
 * way in: it asks whether a popup may open, plays the sound, fills in requester and reason, and
 * hands the popup to the shared answer-popup code. OnInitDialog then lays out the controls from
 * what was set.
 */
#include "game/dialogs/ExitReplyDlg.h"

#include "framework/GameHelpers.h"
#include "framework/GameMessages.h"
#include "game/paint/CardPictures.h"
#include "game/paint/PictureIds.h"
#include "support/TextCodec.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace {

constexpr int kAskSound = 29015;
constexpr int kWidth = 200;
constexpr int kHeight = 105;

// Read once: every popup shows the same one.
const QImage& SharedDefaultFace() {
    static const QImage face = [] {
        QImage image = ReadProgramBitmap(kBmpDefaultFace);
        if (image.isNull()) {
            // Without the program's pictures: a plain grey square keeps the place.
            image = QImage(32, 32, QImage::Format_RGB32);
            image.fill(QColor(0xC0, 0xC0, 0xC0));
        }
        return image;
    }();
    return face;
}

} // namespace

CExitReplyDlg::CExitReplyDlg(HWND owner) : CAnswerPopup(owner, WM_EXIT_ANSWER, SharedDefaultFace()) {}

void CExitReplyDlg::SetReason(const std::string& reason) {
    // The trip through GBK cuts the text to what 64 bytes hold, for example 32 Chinese characters
    // of two bytes each. Only the string changes here; OnInitDialog copies it to the control, so
    // set it before that runs.
    m_reason = GbkToUtf8(Utf8ToGbk(reason, kReasonBytes));
}

bool CExitReplyDlg::OnInitDialog() {
    CPopupWnd::OnInitDialog();
    MakeAnswerControls({IDC_FACE, IDC_NAME, IDC_AGREE, IDC_REFUSE, QRect(6, 6, 32, 32), QRect(46, 6, 148, 16),
                        QRect(66, 82, 40, 18), QRect(126, 82, 40, 18)});
    auto* title = new QLabel(QString::fromUtf8("请求\r\n退出"), this);
    title->setGeometry(6, 42, 36, 30);
    auto* reason = new QPlainTextEdit(this);
    reason->setGeometry(46, 24, 148, 52);
    reason->setReadOnly(true);
    reason->setFrameShape(QFrame::NoFrame);
    reason->setPlainText(QString::fromStdString(m_reason));
    // Read-only text could still take the focus and be selected; disabling the control stops both.
    reason->setEnabled(false);
    SetControl(IDC_TITLE, title);
    SetControl(IDC_REASON, reason);
    return true;
}

CExitReplyDlg* ShowExitReplyPopup(HWND owner, int requesterUserId, const std::string& reason) {
    if (!CAnswerPopup::MayOpen(CExitReplyDlg::kTemplateId, requesterUserId)) return nullptr; // no sound either
    PlaySoundRes(kAskSound);
    auto* popup = new CExitReplyDlg(owner);
    popup->SetRequester(requesterUserId);
    popup->SetReason(reason);
    return ShowAnswerPopup(popup, CExitReplyDlg::kTemplateId, kWidth, kHeight) ? popup : nullptr;
}

