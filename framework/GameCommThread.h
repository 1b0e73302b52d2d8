#pragma once
// The communication thread: relays the socket's pushes and notices to the
// window named as target (freed while there is none), and drives the wait
// dialog. Qt keeps every widget on the UI thread, so the thread tells the
// dialog its texts through a locked mailbox that the dialog reads on its ticks.
// A second port on this thread stands for the wait dialog's window towards the
// lobby: the sign replies come to it while the UI thread waits for them.
//
// WM_COMM_WAITTEXT carries its text as a std::string payload (none hides the
// dialog), lParam the seconds after which it hides; WM_QEL_SOCKET carries a
// SocketPayload, passed on to the target as it came.

#include "platform/Message.h"

#include <QThread>

#include <mutex>
#include <string>
#include <vector>

// What the wait dialog should show.
class CWaitMailbox {
  public:
    void Show(const std::string& text);
    void Hide();
    void SetSkinPath(const std::string& path);
    // Reads the state; changed tells whether it changed since the last read.
    bool Read(std::string& text, bool& visible, std::string& skin);
    // Every text shown, in order (tests and the log read it).
    std::vector<std::string> History();
    bool Visible();

  private:
    std::mutex m_lock;
    std::string m_text, m_skin;
    bool m_visible = false;
    bool m_changed = false;
    std::vector<std::string> m_history;
};

constexpr uint32_t TIMER_WAIT_HIDE = 100;

class CGameCommThread {
  public:
    CGameCommThread();
    ~CGameCommThread();

    // Starts the thread and its ports; false when it could not.
    bool Start();
    // Posts WM_COMM_QUIT and waits up to timeoutMs; false when it did not end,
    // in which case the thread is left to end with the process (never killed).
    bool Stop(int timeoutMs);

    HWND ThreadPort() const { return m_threadPort; }
    HWND WaitDialogPort() const { return m_dialogPort; }
    CWaitMailbox& Mailbox() { return m_mailbox; }

  private:
    LRESULT OnThreadMessage(uint32_t msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnDialogMessage(uint32_t msg, WPARAM wParam, LPARAM lParam);

    QThread* m_thread = nullptr;
    CMsgPort* m_port = nullptr;   // lives on the thread
    CMsgPort* m_dialog = nullptr; // lives on the thread
    HWND m_threadPort = 0;
    HWND m_dialogPort = 0;
    HWND m_target = 0; // written and read on the thread only
    CWaitMailbox m_mailbox;
};
