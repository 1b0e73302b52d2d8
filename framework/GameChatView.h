#pragma once
// The chat pane: the chat output (CChatEdit) above an input combo box with the
// face button at its right, which opens the emoticon picker. It sends the
// user's table chat and faces, writes one chat line for each framework event
// the dispatch hands it, greets the user when the game is entered and passes
// clicked links to one opener (SetLinkOpener), which decides what may open.
//
// Event operations get the pushed body and its length; each reads only what
// the length holds and bounds every text by it. Texts inside bodies are GBK;
// everything the pane keeps and shows is UTF-8. UI thread only.

#include "framework/GameFormView.h"
#include "framework/TableRoster.h"

#include <QFont>

#include <cstdint>
#include <functional>
#include <string>

class CChatEdit;
class CFaceWnd;
class CSkinButton;
class QComboBox;

constexpr uint32_t WM_COMMAND_ID = 0x0111; // WM_COMMAND: wParam's low word is the control id

class CGameChatView : public CGameFormView {
    Q_OBJECT
  public:
    static constexpr int IDC_OUTPUT = 1005;
    static constexpr int IDC_INPUT = 1;
    static constexpr int IDC_FACE = 2;
    static constexpr size_t kMaxChatBytes = 61; // GBK bytes of one chat text on the wire
    static constexpr uint32_t kFloodMs = 2000;
    static constexpr int kChatSizeCap = 300;
    static constexpr int kNoticeSizeCap = 3000;
    // The output keeps its newest lines within this many characters (a rich
    // edit's default text limit); older lines leave it whole, from the top.
    static constexpr int kMaxOutputChars = 32767;
    static constexpr COLORREF kChatColor = 0x808040;
    static constexpr COLORREF kLookOnColor = 0x2C5858;
    static constexpr COLORREF kWelcomeColor = 0xA3835C;
    static constexpr COLORREF kCallColor = 0x008000;
    static constexpr COLORREF kCharmColor = 0xE6A000;

    explicit CGameChatView(QWidget* parent = nullptr);
    ~CGameChatView() override;

    // The texts of WM_CHAT_APPEND, WM_CHAT_SETINPUT and WM_CHAT_OPENLINK come
    // as a UTF-8 C string in lParam when sent, or as a std::string payload when
    // posted; WM_CHAT_OPENLINK's wParam is the link's first position.
    LRESULT WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) override;

    // ---- sending
    // Request 201210 with the typed text, echoed as the user's own line.
    virtual void SendInputWithEcho();
    // Request 201211 without echo (the Enter key).
    virtual void SendInput();
    virtual void SendFace(int id);
    // The typed text as it goes out: cut at the last whole character within
    // 61 GBK bytes.
    static std::string CutChatText(const std::string& text);

    // ---- output
    // A notice text: links and sizes up to 3000 twips allowed for it alone.
    virtual void AppendRichText(const std::string& text);
    // Appends, then drops the oldest lines beyond kMaxOutputChars.
    void AppendText(const std::string& markup);
    void ClearText();
    void SetInputText(const std::string& text);
    std::string GetInputText() const;

    // ---- events from the lobby and the server
    virtual void OnLookOnEnter(const TablePlayer& user);
    virtual void OnLookOnLeave(const TablePlayer& user);                  // 211020
    virtual void OnTableChat(const uint8_t* body, int32_t length);        // 201210
    virtual void OnSystemChat(const uint8_t* body, int32_t length);       // 211200
    virtual void OnSafeBoxNotice(const uint8_t* body, int32_t length);    // 211420
    virtual void OnRechargeNotice(const uint8_t* body, int32_t length);   // 230000
    virtual void OnGameResultNotice(const uint8_t* body, int32_t length); // 230002
    virtual void OnTableChanged(const uint8_t* body, int32_t length);     // 211700
    virtual void OnCallUser(const uint8_t* body, int32_t length);         // 201200 and the list's call
    virtual void OnUserEnterTable(const TablePlayer& user);               // 211011
    virtual void OnUserLeaveTable(const TablePlayer& user);               // 211010
    virtual void OnRandomTable();                                         // 211028
    virtual void OnMemberCharm(const uint8_t* body, int32_t length);      // 211900
    virtual void OnUserNamesChanged() {}                                  // 211910
    virtual void OnNewClothes(const uint8_t* body, int32_t length);       // 211430
    virtual void OnMemberChange(const uint8_t* body, int32_t length);     // 211440
    virtual void OnLotteryInfo(const uint8_t* body, int32_t length);      // 214100
    virtual void OnLotteryInfo2(const uint8_t* body, int32_t length);     // 214101
    virtual void OnLotteryResult(const uint8_t* body, int32_t length);    // 214102
    virtual void OnLotteryBroadcast(const uint8_t* body, int32_t length); // 214103
    virtual void OnSystemNotice(const uint8_t* body, int32_t length);     // 60031
    // WM_GAME_ENTERED: the input shows and the user is welcomed.
    virtual void OnEnterGame();

    // ---- settings
    virtual void SetMaxTextSize(int twips);
    virtual void SetFaceButtonIcon(int resourceId);
    virtual void SetFaceFolder(const std::string& path);
    // Preset phrases, one a line, into the input's list; a missing file adds none.
    virtual void LoadQuickPhrases(const std::string& path);
    virtual void EnableLinks(bool on);
    virtual void ShowFaceButton(bool show);

    // ---- links
    // A click on a link of the output: its stored target (flag 1: wants the
    // signed query) or the text itself, trimmed, handed to OpenUrl.
    void OnOpenLink(const std::string& text, int position);
    // Where a link goes. The default hands it to the opener set below, or
    // without one to the URL policy (framework/UrlPolicy).
    virtual void OpenUrl(const std::string& target, int flag);
    using LinkOpener = std::function<void(const std::string& target, int flag)>;
    void SetLinkOpener(LinkOpener opener) { m_linkOpener = std::move(opener); }

    // The face button: opens the picker just above it, right-aligned with it.
    void OnFaceButton();

    // Milliseconds of a steady clock (GetTickCount); tests set their own.
    using TickSource = std::function<uint32_t()>;
    void SetTickSource(TickSource source) { m_tick = std::move(source); }

    CChatEdit* Output() const { return m_output; }
    QComboBox* Input() const { return m_input; }
    CSkinButton* FaceButton() const { return m_faceButton; }
    CFaceWnd* FacePicker() const { return m_faces; }
    bool IsFaceButtonShown() const { return m_showFaceButton; }

  protected:
    bool OnSize(int cx, int cy) override;
    void OnPaint(QImage& surface, const QRect& area) override;
    virtual void CreateChatFont();
    virtual void CreateInputCombo();
    virtual void CreateFaceButton();

  private:
    bool FloodBlocked() const;
    void TrimOutput();
    void SendTyped(bool echo);
    // The name of a user id, or "我" for the user himself.
    std::string NameOrMe(int userId);
    // A user whose looker-on status keeps his clothes and membership quiet.
    bool IsOtherLookOn(int userId);
    bool RandomSeated();
    void Layout();

    uint32_t m_lastSend = 0;
    bool m_showFaceButton = true;
    bool m_faceIconSet = false;
    CChatEdit* m_output = nullptr;
    QComboBox* m_input = nullptr;
    CSkinButton* m_faceButton = nullptr;
    CFaceWnd* m_faces = nullptr;
    std::string m_faceFolder;
    QFont m_font;
    LinkOpener m_linkOpener;
    TickSource m_tick;
};
