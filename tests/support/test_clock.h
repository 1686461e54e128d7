// A clock that stands still until the test moves it.

#pragma once

#include "quill_os/quill_clock.h"

#include <atomic>

namespace Quill::Testing {

/// The library's clock for as long as it exists.
class TestClock final : public ClockSource
{
public:
    static constexpr uint64_t START_TICK = 1'000'000;
    static constexpr int64_t START_UTC = 1'700'000'000'000;

    TestClock() { ReplaceClock(this); }
    ~TestClock() { ReplaceClock(nullptr); }

    void Advance(uint64_t ms) { _elapsed += ms; }

    /// For a test of code that waits without coming back.
    void AdvanceAtEachTick(uint64_t ms) { _step = ms; }

    uint64_t Tick() const override { return START_TICK + (_elapsed += _step); }
    int64_t UtcTimeMs() const override { return START_UTC + static_cast<int64_t>(_elapsed); }

private:
    mutable std::atomic<uint64_t> _elapsed = 0;
    std::atomic<uint64_t> _step = 0;
};

} // namespace Quill::Testing
