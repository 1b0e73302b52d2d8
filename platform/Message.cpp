#include "platform/Message.h"

#include "platform/ThreadHandoff.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimerEvent>

#include "support/QelLog.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <unistd.h>
#include <unordered_map>

namespace {

std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<HWND, CMsgPort*>& Registry() {
    static std::unordered_map<HWND, CMsgPort*> ports;
    return ports;
}

// The event whose handler runs on this thread (null in a direct call or a timer).
thread_local CMsgEvent* t_current = nullptr;

class CCurrentEvent {
  public:
    explicit CCurrentEvent(CMsgEvent* e) : m_saved(t_current) { t_current = e; }
    ~CCurrentEvent() { t_current = m_saved; }
    CCurrentEvent(const CCurrentEvent&) = delete;
    CCurrentEvent& operator=(const CCurrentEvent&) = delete;

  private:
    CMsgEvent* m_saved;
};

// One cross-thread send: queued, then run by the receiver or refused or
// dropped with its port; the sender waits for it to be done.
struct SendState {
    QThread* target = nullptr;
    uint32_t msg = 0;
    HWND hwnd = 0;
    std::mutex lock;
    std::condition_variable changed;
    bool running = false;
    bool done = false;
    LRESULT result = 0;

    // false when it was done already (refused or dropped).
    bool Start() {
        std::lock_guard<std::mutex> guard(lock);
        if (done) return false;
        running = true;
        return true;
    }
    void Finish(LRESULT r) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (done) return;
            done = true;
            result = r;
        }
        changed.notify_all();
    }
    // Under the registry lock: ends a send not started yet with 0.
    bool Refuse() {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (done || running) return false;
            done = true;
            result = 0;
        }
        changed.notify_all();
        return true;
    }
};

// Freed with the send's event, whether it ran or its port went first.
class CSendTicket : public CMsgPayload {
  public:
    explicit CSendTicket(std::shared_ptr<SendState> s) : state(std::move(s)) {}
    ~CSendTicket() override { state->Finish(0); }
    std::shared_ptr<SendState> state;
};

// Both under the registry lock.
std::unordered_map<QThread*, int>& Waiting() {
    static std::unordered_map<QThread*, int> threads;
    return threads;
}
std::list<std::shared_ptr<SendState>>& PendingSends() {
    static std::list<std::shared_ptr<SendState>> sends;
    return sends;
}

void LogRefusedSend(const SendState& s) {
    LogPrintf("send of message 0x%x to window %u refused: its thread is blocked in a wait", s.msg, s.hwnd);
}

} // namespace

CMsgEvent::CMsgEvent(uint32_t m, WPARAM w, LPARAM l, std::unique_ptr<CMsgPayload> p)
    : QEvent(EventType()), msg(m), wParam(w), lParam(l), payload(std::move(p)) {}

namespace {
std::atomic<int> g_postsWaitingForUi{0};
void NoLongerWaiting(CMsgEvent* e) {
    if (!e->waitsForUi) return;
    e->waitsForUi = false;
    g_postsWaitingForUi.fetch_sub(1, std::memory_order_relaxed);
}
} // namespace

int PostsWaitingForUiThread() {
    return g_postsWaitingForUi.load(std::memory_order_relaxed);
}

// An event dropped with its port is freed without being delivered.
CMsgEvent::~CMsgEvent() {
    HandOffAcquire(this);
    NoLongerWaiting(this);
}

CMsgPayload* CurrentMsgPayload() {
    return t_current ? t_current->payload.get() : nullptr;
}

std::unique_ptr<CMsgPayload> TakeMsgPayload() {
    return t_current ? std::move(t_current->payload) : nullptr;
}

QEvent::Type CMsgEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

HWND AllocateWindowHandle() {
    static std::atomic<uint32_t> counter{0};
    const uint32_t pid = static_cast<uint32_t>(getpid());
    for (;;) {
        const uint32_t n = (counter.fetch_add(1) % 1023) + 1;
        const HWND h = (pid << 10) | n;
        if (h == 0) continue;
        std::lock_guard<std::mutex> guard(RegistryLock());
        if (Registry().count(h) == 0) return h;
    }
}

CMsgPort::CMsgPort(MsgHandler handler, QObject* parent) : QObject(parent), m_handler(std::move(handler)) {
    m_handle = AllocateWindowHandle();
    std::lock_guard<std::mutex> guard(RegistryLock());
    Registry()[m_handle] = this;
}

CMsgPort::~CMsgPort() {
    std::lock_guard<std::mutex> guard(RegistryLock());
    Registry().erase(m_handle);
}

LRESULT CMsgPort::Call(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    if (!m_handler) return 0;
    CCurrentEvent none(nullptr); // a direct call carries no payload
    return m_handler(msg, wParam, lParam);
}

void CMsgPort::SetTimer(uint32_t id, int milliseconds) {
    KillTimer(id);
    // Precise: a coarse timer may fire up to 5% early, and callers count on whole periods.
    const int qtId = startTimer(milliseconds < 0 ? 0 : milliseconds, Qt::PreciseTimer);
    if (qtId != 0) m_timers[id] = qtId;
}

void CMsgPort::KillTimer(uint32_t id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    killTimer(it->second);
    m_timers.erase(it);
}

bool CMsgPort::event(QEvent* e) {
    HandOffAcquire(e);
    if (e->type() == CMsgEvent::EventType()) {
        auto* me = static_cast<CMsgEvent*>(e);
        NoLongerWaiting(me);
        // Qt deletes the event after this returns, and its payload with it.
        CCurrentEvent current(me);
        if (me->deliver) {
            me->deliver(m_handler);
        } else if (m_handler) {
            m_handler(me->msg, me->wParam, me->lParam);
        }
        return true;
    }
    return QObject::event(e);
}

void CMsgPort::timerEvent(QTimerEvent* e) {
    for (const auto& [id, qtId] : m_timers) {
        if (qtId == e->timerId()) {
            // The handler may kill or set timers; the map is not touched after.
            Call(WM_TIMER, id, 0);
            return;
        }
    }
}

bool IsLocalWindow(HWND hwnd) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    return hwnd != 0 && Registry().count(hwnd) != 0;
}

CMsgPort* FindPort(HWND hwnd) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto it = Registry().find(hwnd);
    return it == Registry().end() ? nullptr : it->second;
}

QThread* PortThread(HWND hwnd) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto it = Registry().find(hwnd);
    return it == Registry().end() ? nullptr : it->second->thread();
}

bool PostMsgEvent(HWND hwnd, CMsgEvent* event) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto it = Registry().find(hwnd);
    if (hwnd == 0 || it == Registry().end()) {
        delete event;
        return false;
    }
    // Under the registry lock the port cannot go away before Qt has the event;
    // a port destroyed later drops its pending events.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && it->second->thread() == app->thread() && QThread::currentThread() != app->thread()) {
        event->waitsForUi = true;
        g_postsWaitingForUi.fetch_add(1, std::memory_order_relaxed);
    }
    HandOffRelease(event);
    QCoreApplication::postEvent(it->second, event);
    return true;
}

bool PostMessage(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam,
                 std::unique_ptr<CMsgPayload> payload) {
    return PostMsgEvent(hwnd, new CMsgEvent(msg, wParam, lParam, std::move(payload)));
}

void BeginBlockingWait() {
    QThread* self = QThread::currentThread();
    std::lock_guard<std::mutex> guard(RegistryLock());
    if (Waiting()[self]++ > 0) return;
    for (auto it = PendingSends().begin(); it != PendingSends().end();) {
        if ((*it)->target == self && (*it)->Refuse()) {
            LogRefusedSend(**it);
            it = PendingSends().erase(it);
        } else {
            ++it;
        }
    }
}

void EndBlockingWait() {
    QThread* self = QThread::currentThread();
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto it = Waiting().find(self);
    if (it != Waiting().end() && --it->second <= 0) Waiting().erase(it);
}

LRESULT SendMessage(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    QThread* self = QThread::currentThread();
    auto state = std::make_shared<SendState>();
    state->msg = msg;
    state->hwnd = hwnd;
    {
        std::unique_lock<std::mutex> guard(RegistryLock());
        auto it = Registry().find(hwnd);
        if (hwnd == 0 || it == Registry().end()) return 0;
        CMsgPort* port = it->second;
        if (port->thread() == self) {
            // A port is destroyed on its own thread, so it stays while this call runs.
            guard.unlock();
            return port->Call(msg, wParam, lParam);
        }
        state->target = port->thread();
        if (Waiting().count(state->target) != 0) {
            guard.unlock();
            LogRefusedSend(*state);
            return 0;
        }
        auto* event = new CMsgEvent(msg, wParam, lParam, std::make_unique<CSendTicket>(state));
        // The handler runs on the receiver's thread, unless a wait there refused it first.
        event->deliver = [state, msg, wParam, lParam](const MsgHandler& handler) {
            if (!state->Start()) return;
            LRESULT r = 0;
            if (handler) {
                CCurrentEvent none(nullptr); // what the send carries lives in wParam and lParam
                r = handler(msg, wParam, lParam);
            }
            state->Finish(r);
        };
        PendingSends().push_back(state);
        HandOffRelease(event);
        QCoreApplication::postEvent(port, event);
    }
    // This thread waits too: sends to it are refused meanwhile, so two threads
    // sending to each other never hold each other for ever.
    BeginBlockingWait();
    {
        std::unique_lock<std::mutex> guard(state->lock);
        state->changed.wait(guard, [&] { return state->done; });
    }
    EndBlockingWait();
    {
        std::lock_guard<std::mutex> guard(RegistryLock());
        PendingSends().remove(state);
    }
    return state->result;
}

bool SetTimer(HWND hwnd, uint32_t id, int milliseconds) {
    CMsgPort* port = FindPort(hwnd);
    if (!port || port->thread() != QThread::currentThread()) return false;
    port->SetTimer(id, milliseconds);
    return true;
}

bool KillTimer(HWND hwnd, uint32_t id) {
    CMsgPort* port = FindPort(hwnd);
    if (!port || port->thread() != QThread::currentThread()) return false;
    port->KillTimer(id);
    return true;
}
