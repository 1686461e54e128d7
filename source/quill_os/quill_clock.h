// The clocks that the library's rules read: the tick, UTC, and the backend's time. All times are milliseconds.

#pragma once

#include <cstdint>

namespace Quill {

/// Milliseconds since the system started; never goes back.
uint64_t OsGetTickCount();
/// The same as a signed number, for sums with signed durations.
inline int64_t OsGetSignedTickCount()
{
    return static_cast<int64_t>(OsGetTickCount());
}
/// Milliseconds since 1970.
int64_t OsGetUtcTimeMs();

/// The UTC time of a tick. The distance of the two clocks is measured once, so that the times of one run keep their
/// order when the computer's clock is set. For the game's thread only.
int64_t TickToUtc(uint64_t tick);

/// A stand-in for the system's clocks, so that a test need not wait. Any thread may read it.
class ClockSource
{
public:
    virtual uint64_t Tick() const = 0;
    virtual int64_t UtcTimeMs() const = 0;

protected:
    ~ClockSource() = default;
};

/// Null brings the system's clocks back. Only while the library is not initialised.
void ReplaceClock(const ClockSource* clock);

/// Learns the backend's time from one of its answers; 0 forgets it.
void SetBackendTime(int64_t server_time);
bool IsBackendTimeSynced();
/// Backend time less local UTC time; 0 while it is not known.
int64_t GetBackendTimeOffset();
/// Local UTC time while the backend's is not known.
int64_t GetBackendTime();
/// Requires IsBackendTimeSynced().
int64_t ToBackendTime(int64_t utc_time);

} // namespace Quill
