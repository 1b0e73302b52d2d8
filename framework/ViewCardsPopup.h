#pragma once
// The slide-in popup in which the user agrees to or refuses another user's
// request to look at his cards. The answer goes to the owner window as
// WM_VIEWCARDS_ANSWER (wParam requester, lParam 1 agree / 0 refuse); a popup
// left alone sinks without an answer. UI thread only.

#include "framework/AnswerPopup.h"

class CViewCardsRequestDlg : public CAnswerPopup {
    Q_OBJECT
  public:
    static constexpr int kTemplateId = 148;
    static constexpr int IDC_NAME = 1015;
    static constexpr int IDC_PORTRAIT = 1016;
    static constexpr int IDC_AGREE = 1017;
    static constexpr int IDC_REFUSE = 1018;

    explicit CViewCardsRequestDlg(HWND owner);

  protected:
    bool OnInitDialog() override;
};
