// Tells the game when it writes facts faster than the stream is meant for.

#pragma once

#include "quill_os/quill_log.h"

#include <atomic>
#include <cstdint>

namespace Quill {

/// Shared by all writers without a lock, so it may miscount a little when a window turns.
class FloodCounter
{
public:
    /// Its own lines are facts too, and come back here.
    void CountWrite(uint64_t tick)
    {
        const auto now = static_cast<long long>(tick);
        if (now > _window_end.load(std::memory_order_relaxed))
        {
            _window_end.store(now + WINDOW_MS, std::memory_order_relaxed);
            _count.store(0, std::memory_order_relaxed);
            return;
        }

        // "registred" is what the studios' searches look for.
        const long long count = _count.fetch_add(1, std::memory_order_relaxed) + 1;
        if (count == WARNING_COUNT)
            q3l_log("QUILL/ADF,SPAMWARNING,WARNINGTAG=facts_spam: In %lld ms was registred %lld records.", WINDOW_MS,
                    count);
        else if (count == ERROR_COUNT)
            q3l_log("QUILL/ADF,SPAMERROR,ERRORTAG=facts_spam: In %lld ms was registred %lld records.", WINDOW_MS,
                    count);
    }

private:
    static constexpr long long WINDOW_MS = 50;
    static constexpr long long WARNING_COUNT = 250;
    static constexpr long long ERROR_COUNT = 1000;

    std::atomic<long long> _window_end = -1;
    std::atomic<long long> _count = 0;
};

} // namespace Quill
