// A fixed number of slots, handed out by index to any thread.

#pragma once

#include "quill_os/quill_locks.h"
#include "quill_os/quill_log.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

namespace Quill {

constexpr int NO_SLOT = -1;

/// The pool never touches a slot, so the system lends no memory to one that was never used. Whoever takes a slot
/// initialises it.
template <class T, int SIZE>
class FixedPool
{
public:
    FixedPool()
    {
        for (int idx = 0; idx < SIZE; ++idx)
            NextFree(idx) = idx - 1;
    }

    /// The slot that was given back last, or NO_SLOT. At the end of the process the system may have ended a thread that
    /// held the flag, which it then never gives back: so neither this nor GiveBack() waits for it there.
    int Take()
    {
        std::unique_lock lock(_flag, std::defer_lock);
        if (!LockUnlessAbandoned(lock))
            return NO_SLOT;
        const int idx = freeChain;
        if (idx != NO_SLOT)
        {
            freeChain = NextFree(idx);
            --_free_count;
        }
        return idx;
    }

    void GiveBack(int idx)
    {
        if (!Q3L_ASSERT(idx != freeChain))
            return;

        // Otherwise the slot stays taken, which only the end of the process sees.
        std::unique_lock lock(_flag, std::defer_lock);
        if (!LockUnlessAbandoned(lock))
            return;
        NextFree(idx) = freeChain;
        freeChain = idx;
        ++_free_count;
    }

    int GetFreeCount() const { return _free_count; }

    T& operator[](int idx) { return _slots[Q3L_ASSERT(idx >= 0) ? static_cast<std::size_t>(idx) : 0]; }

private:
    int& NextFree(int idx) { return _next_free[static_cast<std::size_t>(idx)]; }

    SpinFlag _flag;
    // Changed under the flag, and atomic so that they can be read without it.
    std::atomic<int> freeChain = SIZE - 1;
    std::atomic<int> _free_count = SIZE;
    std::array<int, std::size_t{SIZE}> _next_free;
    std::array<T, std::size_t{SIZE}> _slots;
};

} // namespace Quill
