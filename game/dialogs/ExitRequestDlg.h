#pragma once
// The box that opens when the user closes the window while his round runs. He
// may leave by force ("强行退出", refused while the table forbids it), go on
// playing ("继续游戏", Escape, the close box), or ask the others to let him go
// with a short reason ("请求退出(n)"). A chair has at most two requests for as
// long as the program runs, whatever tables it sits at; the game state keeps
// the count beside, never in, the table image, which the server's snapshots
// overwrite. Enter ends nothing. Built on the stack, run modally. UI thread only.

#include "platform/MsgWindow.h"

#include <QDialog>

#include <functional>
#include <string>

class CConnection;
class CGameState;
class QLineEdit;
class CSkinButton;

constexpr int kMaxExitRequests = 2;

struct ExitRequestActions {
    // The exit request with its reason (UTF-8); its result is not looked at.
    std::function<void(const std::string& reason)> sendRequest;
    // A line of chat markup to the chat pane.
    std::function<void(const std::string& line)> appendChat;
    // Whether the table forbids leaving by force now (any chair's 0x4000 flag).
    std::function<bool()> forceForbidden;
    // My own name as the chat line shows it.
    std::string myName;
    // The requests my chair has made so far, and one more counted.
    std::function<int()> requestsMade;
    std::function<void()> countRequest;
};

class CExitRequestDlg : public CMsgWindow<QDialog> {
    Q_OBJECT
  public:
    static constexpr int ID_FORCE = 1;    // "强行退出": ends the box with 1
    static constexpr int ID_CONTINUE = 2; // "继续游戏": ends it with 2
    static constexpr int ID_REASON = 1085;
    static constexpr int ID_REQUEST = 1086;
    // The reason's limit in bytes of the GBK code page (30 Chinese characters).
    static constexpr int kReasonBytes = 60;
    static constexpr int kWidth = 330;
    static constexpr int kHeight = 152;
    // Runs once the box is open in RunExitRequest (tests and the test driver answer it).
    using AnswerHook = std::function<void(CExitRequestDlg&)>;
    static void SetAnswerHook(AnswerHook hook);

    CExitRequestDlg(QWidget* owner, ExitRequestActions actions);

    void OnRequest(); // 1086
    void OnOK();      // 1: nothing while leaving by force is forbidden
    std::string Reason() const;

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    // Escape, the close box and "继续游戏": the box ends with 2.
    void reject() override { done(ID_CONTINUE); }

  private:
    void OnInitDialog();

    ExitRequestActions m_actions;
    QLineEdit* m_reason = nullptr;
    CSkinButton* m_request = nullptr;
    CSkinButton* m_force = nullptr;
    CSkinButton* m_continue = nullptr;
};

// The close sequence's question while the own round runs and the own chair
// has requests left: sound 29015, then the box, modally over owner. true only
// when the user leaves by force. The request goes through connection; the
// box reads the table's flag, my name and my chair's request count from state,
// and counts a request there; the request's chat line goes to appendChat.
bool RunExitRequest(QWidget* owner, CConnection& connection, CGameState& state,
                    std::function<void(const std::string& line)> appendChat);
