// The replaceable local clocks and the backend clock.

#include "quill_os/quill_clock.h"

#include "quill_os/quill_log.h"
#include "quill_os/quill_os.h"

#include <atomic>
#include <optional>

namespace Quill {

namespace {

// Null means the system's clocks. The pointer is neither owned nor atomic.
const ClockSource* g_replacement = nullptr;
// Empty until the first TickToUtc().
std::optional<int64_t> g_utc_minus_tick;

struct BackendClock
{
    std::atomic<bool> timeSynced = false;
    std::atomic<int64_t> offset = 0;
};
BackendClock g_globals;

// The backend's time comes from outside and may be any number, so its arithmetic must not overflow.
int64_t WrappingAdd(int64_t left, int64_t right)
{
    // Unsigned sums wrap, whereas signed overflow is undefined.
    return static_cast<int64_t>(static_cast<uint64_t>(left) + static_cast<uint64_t>(right));
}

} // namespace

uint64_t OsGetTickCount()
{
    return g_replacement ? g_replacement->Tick() : OsReadSystemTick();
}

int64_t OsGetUtcTimeMs()
{
    return g_replacement ? g_replacement->UtcTimeMs() : OsReadSystemUtcMs();
}

int64_t TickToUtc(uint64_t tick)
{
    // With UTC at 1000000 and the tick at 400, the distance is 999600, so tick 500 becomes
    // 1000100.
    if (!g_utc_minus_tick)
        g_utc_minus_tick = OsGetUtcTimeMs() - static_cast<int64_t>(OsGetTickCount());
    return static_cast<int64_t>(tick) + *g_utc_minus_tick;
}

void ReplaceClock(const ClockSource* clock)
{
    g_replacement = clock;
    // The distance belongs to the old pair of clocks and must be measured again.
    g_utc_minus_tick.reset();
}

void SetBackendTime(int64_t server_time)
{
    // The offset is stored before the flag, so a thread that sees the first sync also sees its
    // offset. Backend time 5000 at local time 4000 gives 1000.
    if (server_time != 0)
        g_globals.offset = WrappingAdd(server_time, -OsGetUtcTimeMs());
    g_globals.timeSynced = server_time != 0;
}

bool IsBackendTimeSynced()
{
    return g_globals.timeSynced;
}

int64_t GetBackendTimeOffset()
{
    return g_globals.timeSynced ? g_globals.offset.load() : 0;
}

int64_t GetBackendTime()
{
    return WrappingAdd(OsGetUtcTimeMs(), GetBackendTimeOffset());
}

int64_t ToBackendTime(int64_t utc_time)
{
    // The assertion doesn't stop the call: while unsynced, the offset is 0 and `utc_time` comes
    // back unchanged.
    Q3L_ASSERT(g_globals.timeSynced);
    return WrappingAdd(utc_time, GetBackendTimeOffset());
}

} // namespace Quill
