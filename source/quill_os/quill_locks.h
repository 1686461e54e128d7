// The two locks of the library. Both work with the standard lock guards.

#pragma once

#include "quill_os/quill_os.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace Quill {

/// A recursive lock.
class CriticalSection
{
public:
    CriticalSection() { OsInitCriticalSection(_section); }
    ~CriticalSection() { OsDeleteCriticalSection(_section); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void lock() { OsEnterCriticalSection(_section); }
    void unlock() { OsLeaveCriticalSection(_section); }
    bool try_lock() { return OsTryEnterCriticalSection(_section); }

private:
    OsCriticalSection _section;
};

/// A lock for a few instructions. Nothing that can call the game, such as a log line, may run under it.
class SpinFlag
{
public:
    bool try_lock() { return !_taken.test_and_set(std::memory_order_acquire); }
    void unlock() { _taken.clear(std::memory_order_release); }

    void lock()
    {
        while (!try_lock())
            std::this_thread::yield();
    }

private:
    std::atomic_flag _taken;
};

/// Takes the lock, unless the system may have ended its holder (OsOtherThreadsMayHaveEnded()), who would then never let
/// go of it: then only if it is free. True when it is taken.
template <class Lock>
bool LockUnlessAbandoned(std::unique_lock<Lock>& lock)
{
    if (OsOtherThreadsMayHaveEnded())
        return lock.try_lock();
    lock.lock();
    return true;
}

} // namespace Quill
