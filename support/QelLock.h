#pragma once
// Three tiny lock helpers: a lock object, a scope guard over it and a scope
// counter over an atomic int.

#include <atomic>
#include <cstdint>
#include <mutex>

// A thread may enter a lock it already holds (as with a Windows critical
// section), so the socket's and the table's nested paths cannot deadlock on
// themselves. Also BasicLockable (lock/unlock) for std::lock_guard and
// std::condition_variable_any.
class CQelLock {
  public:
    CQelLock() = default;
    CQelLock(const CQelLock&) = delete;
    CQelLock& operator=(const CQelLock&) = delete;

    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

  private:
    std::recursive_mutex m_mutex;
};

// Enters the lock on construction and leaves it on destruction. A null lock
// makes the guard do nothing.
class CQelLockGuard {
  public:
    explicit CQelLockGuard(CQelLock* lock) : m_lock(lock) {
        if (m_lock) m_lock->Enter();
    }
    ~CQelLockGuard() {
        if (m_lock) m_lock->Leave();
    }
    CQelLockGuard(const CQelLockGuard&) = delete;
    CQelLockGuard& operator=(const CQelLockGuard&) = delete;

  private:
    CQelLock* m_lock;
};

// Counts a running operation: increments on construction, decrements on
// destruction. A null counter makes the guard do nothing.
class CQelCountGuard {
  public:
    explicit CQelCountGuard(std::atomic<int32_t>* counter) : m_counter(counter) {
        if (m_counter) m_counter->fetch_add(1, std::memory_order_acq_rel);
    }
    ~CQelCountGuard() {
        if (m_counter) m_counter->fetch_sub(1, std::memory_order_acq_rel);
    }
    CQelCountGuard(const CQelCountGuard&) = delete;
    CQelCountGuard& operator=(const CQelCountGuard&) = delete;

  private:
    std::atomic<int32_t>* m_counter;
};
