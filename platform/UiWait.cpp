/*
 * Blocks a thread by sleeping on one shared condition variable in short slices and testing a
 * predicate between them. WaitUntil is the loop that Sleep, the pauses and a Join on the UI thread
 * go through, and Wake raises a shared counter to end the current slice early. Hooks, lobby
 * answerer and counter live in one State under one mutex; the pending check is a separate static
 * without a lock.
 */
#include "platform/UiWait.h"

#include "platform/Message.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace UiWait {
namespace {

struct State {
    std::mutex lock;
    std::condition_variable cv;
    unsigned long generation = 0;
    std::map<int, std::function<void()>> hooks;
    int nextId = 1;
    std::function<void()> answerer;
};

State& S() {
    static State s;
    return s;
}

void RunHooks(bool answerLobby) {
    // The hooks touch widgets and the UI thread's lobby queue: UI thread only.
    if (!OnUiThread()) return;
    // Copies are run after the lock is released, so a hook may itself call Wake, AddSliceHook or
    // RemoveSliceHook, which take the same non-recursive mutex. Changes it makes count from the
    // next pass.
    std::map<int, std::function<void()>> hooks;
    std::function<void()> answerer;
    {
        std::lock_guard<std::mutex> guard(S().lock);
        hooks = S().hooks;
        answerer = S().answerer;
    }
    for (auto& [id, hook] : hooks)
        hook();
    if (answerLobby && answerer) answerer();
}

} // namespace

bool WaitUntil(const std::function<bool()>& done, int timeoutMs, bool answerLobby) {
    // Cross-thread sends to this thread are refused while it waits (see SendMessage).
    struct Blocking {
        Blocking() { BeginBlockingWait(); }
        ~Blocking() { EndBlockingWait(); }
    } blocking;
    using Clock = std::chrono::steady_clock;
    // A negative timeout counts as 0: done() is then tested once and nothing is slept.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (answerLobby) RunHooks(true);
        if (done && done()) return true;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        // The last slice is shortened to the deadline: 50 ms is waited as about 20, 20 and 10.
        const auto slice = std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(kSliceMs));
        {
            std::unique_lock<std::mutex> guard(S().lock);
            const unsigned long seen = S().generation;
            // The counter comparison filters out spurious wake-ups, which would otherwise end the
            // slice.
            S().cv.wait_for(guard, slice, [&] { return S().generation != seen; });
        }
        RunHooks(false);
    }
}

void Sleep(int milliseconds) {
    // With no predicate only the deadline ends the loop; a Wake merely starts the next slice
    // sooner.
    WaitUntil(nullptr, milliseconds, false);
}

namespace {
std::function<bool()>& Check() {
    static std::function<bool()> check;
    return check;
}
} // namespace

// Keeps the check it replaces, so nested ones must be destroyed in reverse order for the outer
// check to come back.
PendingCheck::PendingCheck(std::function<bool()> check) : m_outer(std::move(Check())) {
    Check() = std::move(check);
}

PendingCheck::~PendingCheck() {
    Check() = std::move(m_outer);
}

bool PostsWaiting() {
    if (PostsWaitingForUiThread() > 0) return true;
    // The thread test comes first because the check is unlocked and must not be touched from
    // another thread.
    return OnUiThread() && Check() && Check()();
}

bool PauseUnlessPostsWait(int milliseconds) {
    if (PostsWaiting()) return false;
    if (milliseconds <= 0) return true;
    // Polled every slice: a post does not wake the wait, so a pause ends at
    // most a slice after a push arrives.
    return !WaitUntil([] { return PostsWaiting(); }, milliseconds, false);
}

void Wake() {
    {
        std::lock_guard<std::mutex> guard(S().lock);
        // Raised under the lock, so a waiter cannot miss it between comparing the counter and
        // going to sleep.
        ++S().generation;
    }
    S().cv.notify_all();
}

int AddSliceHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(S().lock);
    const int id = S().nextId++;
    S().hooks[id] = std::move(hook);
    return id;
}

void RemoveSliceHook(int id) {
    std::lock_guard<std::mutex> guard(S().lock);
    S().hooks.erase(id);
}

void SetLobbyAnswerer(std::function<void()> answerer) {
    std::lock_guard<std::mutex> guard(S().lock);
    S().answerer = std::move(answerer);
}

bool OnUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void OffThread::Start(std::function<void()> work) {
    // A finished thread stays joinable until joined, so a second Start before Join drops its work.
    if (m_thread.joinable()) return;
    m_done = false;
    // The thread never outlives the object: Join or the destructor joins it.
    m_thread = std::thread([this, work = std::move(work)] {
        work();
        // Set before Wake, so the woken waiter finds it true.
        m_done = true;
        Wake();
    });
}

void OffThread::Join() {
    if (!m_thread.joinable()) return;
    if (OnUiThread()) {
        // Each round lasts a minute, but the rounds repeat without limit until the work is done.
        while (!WaitUntil([this] { return m_done.load(); }, 60000)) {
        }
    }
    m_thread.join();
}

OffThread::~OffThread() {
    if (m_thread.joinable()) m_thread.join();
}

void RunOffUiThread(const std::function<void()>& work) {
    if (!OnUiThread()) {
        work();
        return;
    }
    OffThread worker(work);
    worker.Join();
}

} // namespace UiWait
