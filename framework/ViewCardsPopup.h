#pragma once
// The slide-in popup in which the user agrees to or refuses another user's
// request to look at his cards. The answer goes to the owner window as
// WM_VIEWCARDS_ANSWER (wParam requester, lParam 1 agree / 0 refuse); a popup
// left alone sinks without an answer. UI thread only.

#include "framework/controls/PopupWnd.h"
#include "platform/Message.h"

#include <QImage>

class CLinkLabel;

class CViewCardsRequestDlg : public CPopupWnd {
    Q_OBJECT
  public:
    static constexpr int kTemplateId = 148;
    static constexpr int IDC_NAME = 1015;
    static constexpr int IDC_PORTRAIT = 1016;
    static constexpr int IDC_AGREE = 1017;
    static constexpr int IDC_REFUSE = 1018;
    static constexpr int kAnswerSound = 29010;

    explicit CViewCardsRequestDlg(HWND owner);

    void SetRequester(int userId) { m_requester = userId; }
    int Requester() const { return m_requester; }
    CLinkLabel* Label(int id) const;
    // The portrait shown when the requester's own cannot be loaded.
    const QImage& DefaultPortrait() const { return m_defaultPortrait; }
    // The portrait shown now.
    const QImage& Portrait() const { return m_portrait; }

    void OnAgree();
    void OnRefuse();

  protected:
    bool OnInitDialog() override;

  private:
    void Answer(int agree);

    HWND m_owner;
    QImage m_defaultPortrait;
    QImage m_portrait;
    int m_requester = 0;
    CLinkLabel* m_name = nullptr;
    CLinkLabel* m_refuse = nullptr;
    CLinkLabel* m_agree = nullptr;
};
