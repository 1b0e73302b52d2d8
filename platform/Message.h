#pragma once
// Private window messages over Qt's event loop. A "window" that takes messages
// owns a CMsgPort: a small QObject with a machine-unique 32-bit handle, living
// on the thread that handles its messages. A post becomes a Qt event on that
// thread; a send on the receiver's own thread is a direct call.

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

using HWND = uint32_t; // 0 is no window
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_COPYDATA = 0x004A;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_QUIT = 0x0012;

// What WM_COPYDATA carries in lParam; lpData is valid only during the call.
struct COPYDATASTRUCT {
    uint32_t dwData = 0;
    uint32_t cbData = 0;
    const void* lpData = nullptr;
};

using MsgHandler = std::function<LRESULT(uint32_t msg, WPARAM wParam, LPARAM lParam)>;

class CMsgEvent : public QEvent {
  public:
    CMsgEvent(uint32_t msg, WPARAM wParam, LPARAM lParam);
    ~CMsgEvent() override;
    static QEvent::Type EventType();
    uint32_t msg;
    WPARAM wParam;
    LPARAM lParam;
    // Run in place of the port's handler when set (a lobby record that must
    // be answered); it gets the handler's result.
    std::function<void(const MsgHandler&)> deliver;
    // Frees what the message carries when it is never handled: the receiver was
    // gone at the post, or went before its queue reached the message. Cleared
    // as the handler takes the message over.
    std::function<void()> dropped;
};

class CMsgPort : public QObject {
    Q_OBJECT
  public:
    // The port lives on the thread that creates it (or moveToThread later).
    explicit CMsgPort(MsgHandler handler, QObject* parent = nullptr);
    ~CMsgPort() override;

    HWND Handle() const { return m_handle; }
    LRESULT Call(uint32_t msg, WPARAM wParam, LPARAM lParam);
    void SetHandler(MsgHandler handler) { m_handler = std::move(handler); }

    // Per-window timers keyed by the caller's id: setting an id again restarts
    // it; each expiry delivers WM_TIMER with wParam = id.
    void SetTimer(uint32_t id, int milliseconds);
    void KillTimer(uint32_t id);
    bool HasTimer(uint32_t id) const { return m_timers.count(id) != 0; }

  protected:
    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

  private:
    HWND m_handle;
    MsgHandler m_handler;
    std::map<uint32_t, int> m_timers; // our id -> Qt timer id
};

// A new handle: (pid << 10) | n, nonzero, unique on the machine while the
// process lives (n wraps over 1..1023).
HWND AllocateWindowHandle();

// true while a port with this handle exists in this process.
bool IsLocalWindow(HWND hwnd);
// The port of a handle, or null. Use the pointer only on the port's thread.
CMsgPort* FindPort(HWND hwnd);
// The thread of the port of a handle, or null (safe from any thread).
QThread* PortThread(HWND hwnd);

// Queues the message for the port's thread. false when the receiver is gone, so
// that the sender frees what it carried.
bool PostMessage(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam);
// Queues a message whose wParam/lParam carry something the handler takes over;
// free releases it when the message is never handled (on a false return it has
// already run, so the sender must not free again).
bool PostOwnedMessage(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam, std::function<void()> free);
// Queues a ready event (its deliver hook runs on the receiver); false, event
// deleted, when the receiver is gone.
bool PostMsgEvent(HWND hwnd, CMsgEvent* event);
// On the receiver's thread a direct call; on another thread the call waits
// until the receiver's thread has run it. 0 when there is no receiver.
LRESULT SendMessage(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam);

// Timers on any local window of the calling thread; false when it is not one.
bool SetTimer(HWND hwnd, uint32_t id, int milliseconds);
bool KillTimer(HWND hwnd, uint32_t id);
