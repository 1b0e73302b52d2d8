#include "framework/GameCommThread.h"

#include "framework/GameApp.h"
#include "framework/GameMessages.h"
#include "framework/GameRecords.h"
#include "support/QelLog.h"
#include "framework/GameConnection.h"
#include "support/QelSocket.h"
#include "platform/ThreadHandoff.h"

#include <QDeadlineTimer>

void CWaitMailbox::Show(const std::string& text) {
    std::lock_guard<std::mutex> g(m_lock);
    m_text = text;
    m_visible = true;
    m_changed = true;
    m_history.push_back(text);
}

void CWaitMailbox::Hide() {
    std::lock_guard<std::mutex> g(m_lock);
    m_visible = false;
    m_changed = true;
}

void CWaitMailbox::SetSkinPath(const std::string& path) {
    std::lock_guard<std::mutex> g(m_lock);
    m_skin = path;
    m_changed = true;
}

bool CWaitMailbox::Read(std::string& text, bool& visible, std::string& skin) {
    std::lock_guard<std::mutex> g(m_lock);
    text = m_text;
    visible = m_visible;
    skin = m_skin;
    const bool changed = m_changed;
    m_changed = false;
    return changed;
}

std::vector<std::string> CWaitMailbox::History() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_history;
}

bool CWaitMailbox::Visible() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_visible;
}

CGameCommThread::CGameCommThread() = default;

CGameCommThread::~CGameCommThread() {
    if (m_thread && m_thread->isRunning()) Stop(1000);
    if (m_thread && !m_thread->isRunning()) delete m_thread;
    // A thread that did not end is left alone (it ends with the process).
}

bool CGameCommThread::Start() {
    m_thread = new QThread;
    m_thread->setObjectName("comm");
    m_port = new CMsgPort([this](uint32_t m, WPARAM w, LPARAM l) { return OnThreadMessage(m, w, l); });
    m_dialog = new CMsgPort([this](uint32_t m, WPARAM w, LPARAM l) { return OnDialogMessage(m, w, l); });
    m_threadPort = m_port->Handle();
    m_dialogPort = m_dialog->Handle();
    m_port->moveToThread(m_thread);
    m_dialog->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_port, &QObject::deleteLater);
    // The port going is the thread's last act of ours; Stop's wait sees it.
    QObject::connect(m_port, &QObject::destroyed, [thread = m_thread] { HandOffRelease(thread); });
    m_thread->start();
    return m_thread->isRunning();
}

bool CGameCommThread::Stop(int timeoutMs) {
    if (!m_thread) return true;
    PostMessage(m_threadPort, WM_COMM_QUIT, 0, 0);
    if (!m_thread->wait(QDeadlineTimer(timeoutMs))) {
        LogPrintf("communication thread did not end within %d ms; left to end with the process", timeoutMs);
        m_thread = nullptr; // detached: never terminated
        return false;
    }
    // The thread's last act deleted its port (deleteLater on finished), and with
    // it every event still queued for it: what those carried is freed.
    HandOffAcquire(m_thread);
    delete m_thread;
    m_thread = nullptr;
    return true;
}

LRESULT CGameCommThread::OnThreadMessage(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMM_SETTARGET:
        m_target = static_cast<HWND>(wParam);
        return 0;
    case WM_COMM_QUIT:
        m_mailbox.Hide();
        delete m_dialog;
        m_dialog = nullptr;
        m_port->thread()->quit();
        return 0;
    case WM_COMM_WAITTEXT: {
        const std::string* text = MsgPayload<std::string>();
        if (!text) {
            m_mailbox.Hide();
            return 0;
        }
        m_mailbox.Show(*text);
        // A text without seconds leaves a running hide timer alone.
        if (lParam > 0 && m_dialog) m_dialog->SetTimer(TIMER_WAIT_HIDE, static_cast<int>(lParam) * 1000);
        return 0;
    }
    case WM_QEL_SOCKET:
        // Passed on as it came; without a target (or a failed post) it is freed
        // here with its event.
        if (m_target != 0 && MsgPayload<SocketPayload>())
            PostMessage(m_target, WM_QEL_SOCKET, 0, 0, TakeMsgPayload());
        return 0;
    default:
        return 0;
    }
}

LRESULT CGameCommThread::OnDialogMessage(uint32_t msg, WPARAM, LPARAM lParam) {
    if (msg == WM_TIMER) {
        m_mailbox.Hide();
        if (m_dialog) m_dialog->KillTimer(TIMER_WAIT_HIDE);
        return 0;
    }
    if (msg == WM_COPYDATA && lParam) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (cds->dwData == COPYDATA_QUERY_REPLY && CGameApp::Get())
            CGameApp::Get()->OnSignReply(static_cast<const uint8_t*>(cds->lpData), cds->cbData);
        return 0;
    }
    if (msg == WM_GAME_SKIN && lParam) {
        m_mailbox.SetSkinPath(reinterpret_cast<const char*>(lParam));
        return 0;
    }
    return 0;
}
