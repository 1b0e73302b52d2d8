#pragma once
// Private window messages over Qt's event loop. A "window" that takes messages
// owns a CMsgPort: a small QObject with a machine-unique 32-bit handle, living
// on the thread that handles its messages. A post becomes a Qt event on that
// thread; what it carries beyond two numbers goes as an owned payload, never as
// a pointer in wParam or lParam. A send on the receiver's own thread is a
// direct call.

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>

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

// What a posted message carries beyond its two numbers. The event owns it and
// frees it when the message has been handled or is discarded (the receiver was
// gone at the post, or went with the message still queued), so nothing a
// message carries can leak or be freed twice. Derive, or use CMsgData<T>.
class CMsgPayload {
  public:
    virtual ~CMsgPayload() = default;
};

template <class T> class CMsgData : public CMsgPayload {
  public:
    explicit CMsgData(T v) : value(std::move(v)) {}
    T value;
};

template <class T> std::unique_ptr<CMsgPayload> MakeMsgData(T value) {
    return std::make_unique<CMsgData<T>>(std::move(value));
}

class CMsgEvent : public QEvent {
  public:
    CMsgEvent(uint32_t msg, WPARAM wParam, LPARAM lParam, std::unique_ptr<CMsgPayload> payload = nullptr);
    ~CMsgEvent() override;
    static QEvent::Type EventType();
    uint32_t msg;
    WPARAM wParam;
    LPARAM lParam;
    // Run in place of the port's handler when set (a lobby record that must
    // be answered, a cross-thread send); it gets the handler's result.
    std::function<void(const MsgHandler&)> deliver;
    // Freed with the event, handled or not.
    std::unique_ptr<CMsgPayload> payload;
    // Counted in PostsWaitingForUiThread until delivered or dropped.
    bool waitsForUi = false;
};

// Messages posted from other threads (server pushes through the
// communication thread, the lobby's records) that the UI thread has not yet
// begun to handle: what a pause of the UI thread holds up.
int PostsWaitingForUiThread();

// The payload of the message being handled on this thread, or null when there
// is none or it is not a CMsgData<T> (or T itself, for a class derived from
// CMsgPayload). Valid until the handler returns.
CMsgPayload* CurrentMsgPayload();
template <class T> T* MsgPayload() {
    if constexpr (std::is_base_of_v<CMsgPayload, T>) {
        return dynamic_cast<T*>(CurrentMsgPayload());
    } else {
        auto* data = dynamic_cast<CMsgData<T>*>(CurrentMsgPayload());
        return data ? &data->value : nullptr;
    }
}
// Takes the payload of the message being handled out of its event, to pass it
// on with another post; null when there is none.
std::unique_ptr<CMsgPayload> TakeMsgPayload();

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

// Queues the message for the port's thread. false when the receiver is gone;
// the payload is then freed already, as it is when the receiver goes before
// its queue reaches the message.
bool PostMessage(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam,
                 std::unique_ptr<CMsgPayload> payload = nullptr);
// Queues a ready event (its deliver hook runs on the receiver); false, event
// deleted, when the receiver is gone.
bool PostMsgEvent(HWND hwnd, CMsgEvent* event);
// On the receiver's thread a direct call. From another thread a blocking posted
// event: queued under the registry lock, so a port destroyed meanwhile only
// drops it, and the sender gets 0. Pointers in wParam and lParam need only
// live until the call returns.
//
// A thread blocked in the one wait primitive (UiWait) or in a send of its own
// never runs its loop, so a send to it would wait for as long as it waits, and
// for ever if it waits for the sender. Such a send is refused at once with a
// log line and returns 0: at the send when the receiver's thread already
// waits, or when it starts to wait with the send still queued. Sends are not
// handled inside the wait: a handler run there could start a request of its
// own in the middle of another. 0 as well when there is no receiver.
LRESULT SendMessage(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam);

// The calling thread starts or ends a blocking wait (UiWait does this); sends
// queued to it are refused at the start and later ones while it lasts. Nests.
void BeginBlockingWait();
void EndBlockingWait();

// Timers on any local window of the calling thread; false when it is not one.
bool SetTimer(HWND hwnd, uint32_t id, int milliseconds);
bool KillTimer(HWND hwnd, uint32_t id);
