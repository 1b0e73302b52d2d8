#include "platform/Message.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimerEvent>

#include <atomic>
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

} // namespace

CMsgEvent::CMsgEvent(uint32_t m, WPARAM w, LPARAM l) : QEvent(EventType()), msg(m), wParam(w), lParam(l) {}

CMsgEvent::~CMsgEvent() {
    if (dropped) dropped();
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
    if (e->type() == CMsgEvent::EventType()) {
        auto* me = static_cast<CMsgEvent*>(e);
        if (me->deliver || m_handler) me->dropped = nullptr; // the handler owns the payload now
        if (me->deliver) {
            me->deliver(m_handler);
        } else {
            Call(me->msg, me->wParam, me->lParam);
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
    QCoreApplication::postEvent(it->second, event);
    return true;
}

bool PostMessage(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    return PostMsgEvent(hwnd, new CMsgEvent(msg, wParam, lParam));
}

bool PostOwnedMessage(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam, std::function<void()> free) {
    auto* event = new CMsgEvent(msg, wParam, lParam);
    event->dropped = std::move(free);
    return PostMsgEvent(hwnd, event);
}

LRESULT SendMessage(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    CMsgPort* port = FindPort(hwnd);
    if (!port) return 0;
    if (port->thread() == QThread::currentThread()) return port->Call(msg, wParam, lParam);
    LRESULT result = 0;
    QMetaObject::invokeMethod(
        port, [port, msg, wParam, lParam, &result] { result = port->Call(msg, wParam, lParam); },
        Qt::BlockingQueuedConnection);
    return result;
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
