// Numbers for the threads that write into a stream.

#pragma once

#include "quill_os/quill_log.h"

#include <atomic>
#include <cstddef>
#include <optional>

namespace Quill {

constexpr int MAX_WRITING_THREADS = 8;

/// Each `Family` has a numbering of its own. It lasts as long as the process: a number is never given back, neither
/// when its thread ends nor at velda5_term.
template <class Family>
class ThreadManager
{
public:
    /// The calling thread's number, taken at its first call; none when all are gone.
    static std::optional<std::size_t> GetRecordNumber()
    {
        if (threadRec == NO_NUMBER)
        {
            int number = trInfoLastFill;
            do
            {
                if (number >= MAX_WRITING_THREADS)
                    return std::nullopt;
            } while (!trInfoLastFill.compare_exchange_weak(number, number + 1));

            threadRec = number;
            Q3L_ASSERT(threadRec >= 0);
            Q3L_ASSERT(trInfoLastFill > threadRec);
        }
        return static_cast<std::size_t>(threadRec);
    }

private:
    static constexpr int NO_NUMBER = -1;

    static inline thread_local int threadRec = NO_NUMBER;
    static inline std::atomic<int> trInfoLastFill = 0;
};

} // namespace Quill
