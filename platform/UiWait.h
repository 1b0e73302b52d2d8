#pragma once
// The one primitive by which the UI thread blocks: requests, sleeps, event
// waits and timed sends to the lobby. It never runs Qt's event loop, so server
// pushes and timers wait in the queue as they would on a blocked Windows UI
// thread. Between short slices it only ticks the registered hooks (the wait
// dialog repaints itself) and, during a send to the lobby, answers what the
// lobby sends meanwhile. A cross-thread SendMessage to the waiting thread is
// refused (it returns 0 with a log line), as it would otherwise wait for the
// whole wait, or for ever if the wait is for the sender.

#include <atomic>
#include <functional>
#include <thread>

namespace UiWait {

// Waits until done() is true or timeoutMs has passed; returns the last done().
// done() is evaluated on the calling thread after every wake and slice, so a
// non-blocking take plus a Wake from the producer ends the wait at once.
// answerLobby: handle the lobby's sent messages addressed to this thread's
// windows while waiting (only a timed send to the lobby does this).
bool WaitUntil(const std::function<bool()>& done, int timeoutMs, bool answerLobby = false);

// Blocks for the given time, ticking the hooks.
void Sleep(int milliseconds);

// Whether messages from other threads (server pushes above all) wait for the
// UI thread now: posted and not yet taken, or what the pending check says.
bool PostsWaiting();
// While one lives, PostsWaiting also asks check (UI thread): the handler of a
// push sets one that asks its connection whether more pushes wait behind it,
// as a connection may hold them back until the one in hand is done.
class PendingCheck {
  public:
    explicit PendingCheck(std::function<bool()> check);
    ~PendingCheck();
    PendingCheck(const PendingCheck&) = delete;
    PendingCheck& operator=(const PendingCheck&) = delete;

  private:
    std::function<bool()> m_outer;
};
// A pause that holds nothing up: as Sleep, but over at once, or as soon as
// PostsWaiting, so that a peer repeating what pauses the table cannot hold
// it. false when it was cut short.
bool PauseUnlessPostsWait(int milliseconds);

// From any thread: make waiters check their condition now.
void Wake();

// Runs between slices of every wait on the UI thread. Returns an id.
int AddSliceHook(std::function<void()> hook);
void RemoveSliceHook(int id);

// Runs between slices of a wait with answerLobby set (the lobby link drains
// its queue of sent messages for this thread).
void SetLobbyAnswerer(std::function<void()> answerer);

// Length of one slice in milliseconds.
constexpr int kSliceMs = 20;

// From any thread: whether it is the thread of the application object (false
// while there is none).
bool OnUiThread();

// Work run on a thread of its own while its starter goes on. The starter
// waits for it with Join: on the UI thread through WaitUntil (so the wait
// dialog keeps moving and nothing else runs), elsewhere a plain join. Join is
// called explicitly where the work must be over; the destructor only keeps a
// forgotten one from ending the process.
class OffThread {
  public:
    OffThread() = default;
    explicit OffThread(std::function<void()> work) { Start(std::move(work)); }
    OffThread(const OffThread&) = delete;
    OffThread& operator=(const OffThread&) = delete;
    ~OffThread();

    // Starts the work unless some is already started and not yet joined.
    void Start(std::function<void()> work);
    // Waits until the work is over; nothing when none was started.
    void Join();

  private:
    std::thread m_thread;
    std::atomic<bool> m_done{false};
};

// Runs work on a thread of its own and joins it (see OffThread) when called on
// the UI thread; elsewhere runs it in place.
void RunOffUiThread(const std::function<void()>& work);

} // namespace UiWait
