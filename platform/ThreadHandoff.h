#pragma once
// Qt hands an event to its receiving thread, and a finished thread to the one
// that waits for it, under locks of its own. ThreadSanitizer cannot see those
// (Qt is not built with it), so what the one side wrote before the hand-off
// would look unordered with what the other side does after it. These mark the
// two ends of such a hand-off on one address, so that it sees the order that
// Qt guarantees; in any other build they are empty.

#if defined(__SANITIZE_THREAD__)
#define VUSK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VUSK_THREAD_SANITIZER 1
#endif
#endif

#if defined(VUSK_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
// The sending side, just before Qt takes over.
inline void HandOffRelease(const void* key) { __tsan_release(const_cast<void*>(key)); }
// The receiving side, before it touches what came.
inline void HandOffAcquire(const void* key) { __tsan_acquire(const_cast<void*>(key)); }
#else
inline void HandOffRelease(const void*) {}
inline void HandOffAcquire(const void*) {}
#endif
