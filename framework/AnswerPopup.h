#pragma once
// The slide-in popups in which the user answers another user's request: the
// requester's portrait and name, "同意" and "拒绝". The answer goes to the
// owner window as the popup's answer message (wParam the requester, lParam 1
// agree / 0 refuse); a popup left alone sinks without an answer. A kind of
// request adds its own texts around these. UI thread only.

#include "framework/controls/PopupWnd.h"
#include "platform/Message.h"

#include <QImage>
#include <QRect>

#include <cstdint>

class CLinkLabel;

class CAnswerPopup : public CPopupWnd {
    Q_OBJECT
  public:
    static constexpr int kAnswerSound = 29010;
    static constexpr COLORREF kColor = 0x808000;
    static constexpr int kStaySeconds = 30;

    // defaultPortrait: shown when the requester's own portrait file cannot be read.
    CAnswerPopup(HWND owner, uint32_t answerMessage, QImage defaultPortrait);
    ~CAnswerPopup() override;

    // At most this many answer popups at once: they rise at one place, so
    // more could not be read, and a peer can send asks faster than anyone
    // answers them; each one open also keeps its slide timer running.
    static constexpr int kMaxOpen = 4;
    // Whether a popup of this kind (its template id) for this requester may
    // open now: not while one for him is open (until it has sunk), nor while
    // kMaxOpen are open.
    static bool MayOpen(int templateId, int requester);
    static int OpenCount();

    void SetRequester(int userId) { m_requester = userId; }
    int Requester() const { return m_requester; }
    CLinkLabel* Label(int id) const;
    const QImage& DefaultPortrait() const { return m_defaultPortrait; }
    // The portrait shown now.
    const QImage& Portrait() const { return m_portrait; }

    void OnAgree();
    void OnRefuse();

  protected:
    // Where the shared controls go, and their ids.
    struct Places {
        int portraitId, nameId, agreeId, refuseId;
        QRect portrait, name, agree, refuse;
    };
    // The portrait, the name (as text, white, without the hand) and the two
    // answers (black, white when hovered, underlined), set up and attached.
    void MakeAnswerControls(const Places& places);

  private:
    friend bool ShowAnswerPopup(CAnswerPopup*, int, int, int);
    void Answer(int agree);

    HWND m_owner;
    uint32_t m_answerMessage;
    QImage m_defaultPortrait;
    QImage m_portrait;
    int m_requester = 0;
    bool m_listed = false;
};

// Shows a request popup (made with new; it deletes itself when it has sunk)
// as the player list raises them: in kColor, width x height, risen at the
// bottom right of the main window, for kStaySeconds. When MayOpen refuses,
// the popup is deleted unshown and false returned.
bool ShowAnswerPopup(CAnswerPopup* popup, int templateId, int width, int height);
