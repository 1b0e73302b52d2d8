#pragma once
// The one primitive by which the UI thread blocks: requests, sleeps, event
// waits and timed sends to the lobby. It never runs Qt's event loop, so server
// pushes and timers wait in the queue as they would on a blocked Windows UI
// thread. Between short slices it only ticks the registered hooks (the wait
// dialog repaints itself) and, during a send to the lobby, answers what the
// lobby sends meanwhile. A cross-thread SendMessage to the waiting thread is
// refused (it returns 0 with a log line), as it would otherwise wait for the
// whole wait, or for ever if the wait is for the sender.

#include <functional>

namespace UiWait {

// Waits until done() is true or timeoutMs has passed; returns the last done().
// done() is evaluated on the calling thread after every wake and slice, so a
// non-blocking take plus a Wake from the producer ends the wait at once.
// answerLobby: handle the lobby's sent messages addressed to this thread's
// windows while waiting (only a timed send to the lobby does this).
bool WaitUntil(const std::function<bool()>& done, int timeoutMs, bool answerLobby = false);

// Blocks for the given time, ticking the hooks.
void Sleep(int milliseconds);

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

} // namespace UiWait
