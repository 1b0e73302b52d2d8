#pragma once
// The framework's own message boxes: a caption, an icon by style code, two
// buttons with settable captions and a one-second count-down that presses a
// button by itself when it runs out (Cancel when it is enabled, else OK).
// The modal box runs in a nested loop; the modeless box lives on the heap and
// closes the main window when it goes. UI thread only.

#include "framework/GameHelpers.h"
#include "platform/MsgWindow.h"

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

// What both boxes are given (UTF-8 texts).
struct MsgBoxSettings {
    std::string caption1; // empty: "确定"
    std::string caption2; // empty: "取消"
    std::string text;
    bool focusOk = false;
    bool singleButton = false;
    int extraHeight = 0; // 0 and 0: the box measures its text
    int extraWidth = 0;
    int countdown = 10;
    COLORREF textColor = 0;
    int style = 0; // 0, 16, 33, 48, 65; anything else: no icon, Cancel enabled
};

class CGameMsgBoxBase : public CMsgWindow<QDialog> {
    Q_OBJECT
  public:
    // Control ids of the box's layout.
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;
    static constexpr int IDC_MESSAGE = 1010;
    static constexpr int IDC_COUNTDOWN = 1011;
    static constexpr int IDC_ICON = 1012;
    static constexpr uint32_t kTimerId = 1;
    static constexpr int kSound = 29014;

    // title: the window title of the command line.
    CGameMsgBoxBase(const MsgBoxSettings& settings, const std::string& title, QWidget* parent);
    ~CGameMsgBoxBase() override;

    QPushButton* Button(int id) const;
    const MsgBoxSettings& Settings() const { return m_settings; }
    int Countdown() const { return m_settings.countdown; }
    using CMsgWindow<QDialog>::HasTimer;
    bool HasTimer() const { return HasTimer(kTimerId); }
    // The icon the style shows: 0 none, else the system icon's id (32512 + n).
    int IconId() const { return m_iconId; }

    // The box's timers: its own one counts down; others are ignored.
    void OnTimer(uint32_t id) override;

    virtual void DisableCancel();
    virtual void MeasureText();
    virtual void GrowHeight();
    virtual void GrowWidth();
    virtual void ApplySingleButton();

    // Escape and the title bar's close button.
    void reject() override;

  protected:
    // Sets up the box once; the derived boxes call it before showing.
    virtual void OnInitDialog();
    virtual void OnOK() = 0;
    virtual void OnCancel() = 0;
    // The timer goes with the window.
    void OnDestroy();

    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

    MsgBoxSettings m_settings;
    std::string m_title;

  private:
    void Press(int id);

    int m_iconId = 0;
};

class CGameMsgBox : public CGameMsgBoxBase {
    Q_OBJECT
  public:
    CGameMsgBox(const MsgBoxSettings& settings, const std::string& title, QWidget* parent);

    // Runs the box modally; the remaining count-down goes back to countdown.
    // Returns 1 (OK) or 2 (Cancel).
    static int Show(const MsgBoxSettings& settings, const std::string& title, QWidget* parent,
                    int& countdown);

    // Sets the box up as the nested loop does at its start (tests drive the
    // box without the loop).
    void Init() { OnInitDialog(); }
    int exec() override;

  protected:
    void OnOK() override;
    void OnCancel() override;

  private:
    bool m_initialised = false;
};

class CGameMsgBoxModeless : public CGameMsgBoxBase {
    Q_OBJECT
  public:
    // A count-down of 0 or less keeps 10. mainWindow gets WM_CLOSE when the box
    // goes, however it goes.
    CGameMsgBoxModeless(const MsgBoxSettings& settings, const std::string& title, QWidget* parent,
                        HWND mainWindow, const std::string& linkUrl = std::string(), int linkFlag = 0);
    ~CGameMsgBoxModeless() override;

    // Sets up, centres on the parent and shows the box.
    void Create();
    bool IsDestroyed() const { return m_destroyed; }

  protected:
    void OnOK() override;
    void OnCancel() override;

  private:
    void DestroyWindow();

    HWND m_mainWindow;
    std::string m_linkUrl;
    int m_linkFlag;
    bool m_destroyed = false;
};

// The modeless box with a link (the server's result link): button 1 opens url
// by the shell's page rule (UrlPolicy.h; signed when linkFlag is set and the
// host is the platform's), and the box closes the main window however it goes,
// as every modeless box does. Parent, caption and main window are the running
// application's. The box owns itself: the pointer holds until it has gone.
CGameMsgBoxModeless* ShowLinkMessageBox(const std::string& text, const std::string& caption1,
                                        const std::string& caption2, const std::string& url, int linkFlag,
                                        int countdown, int style, int extraHeight = 0, int extraWidth = 0,
                                        bool singleButton = false);
