#pragma once
// The slide-in popup in which the user answers another player's request to
// leave the running round: the asker's face and name, his reason, and the
// links "同意" and "拒绝". The answer goes to the owner window (the player
// list) as WM_EXIT_ANSWER (wParam the asker's user id, lParam 1 agree / 0
// refuse); a popup left alone sinks without an answer. Names and reason are
// shown as plain text. UI thread only.

#include "framework/AnswerPopup.h"
#include "platform/Message.h"

#include <QImage>

#include <string>

class CLinkLabel;

class CExitReplyDlg : public CAnswerPopup {
    Q_OBJECT
  public:
    static constexpr int kTemplateId = 282;
    static constexpr int IDC_FACE = 1080;
    static constexpr int IDC_TITLE = 1081;
    static constexpr int IDC_NAME = 1082;
    static constexpr int IDC_AGREE = 1083;
    static constexpr int IDC_REFUSE = 1084;
    static constexpr int IDC_REASON = 1087;
    // The reason's field on the wire, in GBK bytes.
    static constexpr size_t kReasonBytes = 64;

    explicit CExitReplyDlg(HWND owner);

    // UTF-8; kept to what its 64-byte field holds, whole characters.
    void SetReason(const std::string& reason);
    const std::string& Reason() const { return m_reason; }
    const QImage& DefaultFace() const { return DefaultPortrait(); }
    const QImage& Face() const { return Portrait(); }

  protected:
    bool OnInitDialog() override;

  private:
    std::string m_reason;
};

// What the player list does for an exit request (event 400006): sound 29015
// and the popup for the asker with his reason, owned by owner (the player
// list's handle, which then gets WM_EXIT_ANSWER), 200 x 105 in 0x808000, 30 s,
// giving the foreground back to the window that had it. The popup deletes
// itself when it has sunk. Null, with no sound, when the asker's popup is
// still open or the most answer popups are (CAnswerPopup::MayOpen).
CExitReplyDlg* ShowExitReplyPopup(HWND owner, int requesterUserId, const std::string& reason);

