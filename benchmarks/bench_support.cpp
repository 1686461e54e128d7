// The library on counting hooks over the system's heap, clients as a game signs them in, and what they upload. It
// builds for Windows too.

#include "bench_support.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Quill::Bench {

namespace {

/// Far beyond what any machine needs: it only turns a hang into a failure.
constexpr std::chrono::seconds PATIENCE(60);

// Atomic, so that hook calls on several threads at once lose no count. It is never reset, so a
// measure takes the difference of two readings.
std::atomic<std::size_t> g_hook_allocations = 0;
// It only grows: whoever waits for reads takes the count before starting them and adds the number
// started.
std::atomic<std::size_t> g_counted_boards = 0;
// The upload's callback captures nothing, so it reports through this flag to the loop that waits.
bool g_uploaded = false;

#ifndef _WIN32

/// What the system's heap aligns every block to.
constexpr std::size_t HEAP_ALIGNMENT = alignof(std::max_align_t);

// Gives null on failure, as the error code of posix_memalign is folded into the pointer. That
// function refuses alignments below a pointer's size, so smaller ones are raised: with 8-byte
// pointers, 4 becomes 8.
void* Alloc(size_t size, size_t alignment)
{
    g_hook_allocations.fetch_add(1, std::memory_order_relaxed);
    void* block = nullptr;
    return posix_memalign(&block, std::max(alignment, sizeof(void*)), size) == 0 ? block : nullptr;
}

// Each call counts as one allocation on either path: directly here, or within Alloc() for the
// larger alignments. On failure it gives null and the old block stays valid, as with the standard
// realloc.
void* Realloc(void* block, size_t size, size_t alignment)
{
    // The standard realloc promises no more than this alignment, so a stricter one needs a new
    // aligned block and a copy.
    if (alignment <= HEAP_ALIGNMENT)
    {
        g_hook_allocations.fetch_add(1, std::memory_order_relaxed);
        return std::realloc(block, size);
    }
    void* moved = Alloc(size, alignment);
    if (moved && block)
    {
        // The smaller of both sizes bounds the copy: shrinking a block of 100 usable bytes to 40
        // copies 40, and growing it to 200 copies 100.
        std::memcpy(moved, block, std::min(size, malloc_usable_size(block)));
        std::free(block);
    }
    return moved;
}

// One free hook serves every block, since both posix_memalign and realloc give blocks that
// std::free takes. The size told is the usable one, which can exceed what was asked for.
const velda5_memory_hooks HOOKS{
    .alloc = Alloc,
    .realloc = Realloc,
    .free = [](void* block) { std::free(block); },
    .msize = [](void* block, size_t) { return malloc_usable_size(block); },
    .track_statistics = 0,
};

#endif

/// The states that each session's callbacks were told last.
struct States
{
    uint32_t session = VELDA5_SERVICE_STATE_OFFLINE;
    uint32_t presence = VELDA5_SERVICE_STATE_OFFLINE;
    uint32_t economy = VELDA5_SERVICE_STATE_OFFLINE;
};
// Keyed by session, because the callbacks get no other context. A session seen for the first time
// starts with all its states offline.
std::map<velda5_session*, States> g_states;

void OnClientState(velda5_session* client, uint32_t state, uint32_t, const char*)
{
    g_states[client].session = state;
}

void OnPresenceState(velda5_session* client, uint32_t state, uint32_t, const char*)
{
    g_states[client].presence = state;
}

void OnEconomyState(velda5_session* client, uint32_t state, uint32_t, const char*)
{
    g_states[client].economy = state;
}

void OnEconomyUpdate(velda5_session*, velda5_economy_update* update)
{
    // The benchmarks need the economy online but not its contents, so the update is released
    // unread.
    velda5_release_economy_update(update);
}

/// A game's log callback that keeps nothing, but shows errors, assertions among them. It runs inside the measures, so
/// it does little.
void OnLogLine(const char* line)
{
    if (std::strstr(line, ",ERROR:"))
        std::fprintf(stderr, "%s\n", line);
}

} // namespace

// Turns an exception into an exit code, so the helpers below can simply throw. An abort in a
// callback bypasses it.
int RunProgram(const std::function<void()>& body)
{
    try
    {
        body();
        return 0;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "error: %s\n", error.what());
        return 1;
    }
}

std::size_t HookAllocations()
{
    // Relaxed order is enough, since the number guards no other data.
    return g_hook_allocations.load(std::memory_order_relaxed);
}

void StartLibrary()
{
    const velda5_environment environment{"bench-title", 0};
    const velda5_kova_environment kova_environment{"bench-kova-title", 0};
#ifdef _WIN32
    // Its C runtime tells no aligned block's size, which the hooks must.
    const velda5_memory_hooks* const hooks = nullptr;
#else
    // The table is static, so the pointer stays valid after this function returns.
    const velda5_memory_hooks* const hooks = &HOOKS;
#endif
    if (velda5_init("bench", &environment, &kova_environment, "1.0.0", OnLogLine, hooks) != VELDA5_SUCCESS)
        throw std::runtime_error("the library does not start");
}

// Checks the condition before the first frame, so one that already holds runs no frame at all.
void PumpUntil(const std::function<bool()>& condition, std::chrono::microseconds pause)
{
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (!condition())
    {
        velda5_update();
        // Checked again right after the frame, so that a measured wait does not end with a
        // needless pause. The deadline comes after it, so success in a late frame still counts.
        if (condition())
            return;
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("what the benchmark waits for does not happen");
        std::this_thread::sleep_for(pause);
    }
}

void Settle()
{
    PumpUntil([] { return !velda5_is_executing_requests(); });
}

velda5_session* SignIn(const std::string& login)
{
    const velda5_session_config config{TITLE_SECRET, {.client = OnClientState}, nullptr, 0};
    velda5_session* client = velda5_client_create(&config);
    // One of an earlier start of the library may have had the same address.
    g_states[client] = {};
    // The null check comes first, so a client that was not created is never passed on to connect.
    if (!client || velda5_client_connect_developer(client, login.c_str()) != VELDA5_SUCCESS)
        throw std::runtime_error("the sign-in of " + login + " does not start");
    PumpUntil([&] { return velda5_client_get_connection_state(client) == VELDA5_SERVICE_STATE_ONLINE; });
    // Being online does not mean that all requests have ended. Those left over would otherwise run
    // into the caller's next measure.
    Settle();
    return client;
}

velda5_session* SignInConnected(const std::string& login)
{
    velda5_session* client = SignIn(login);
    velda5_presence_connect(client, OnPresenceState, "benchmark");
    if (velda5_economy_connect(client, OnEconomyState, OnEconomyUpdate) != VELDA5_SUCCESS)
        throw std::runtime_error("the economy of " + login + " does not connect");
    // Both connections come up independently and in either order, so a single wait covers the two.
    PumpUntil([&] {
        const States& states = g_states[client];
        return states.presence == VELDA5_SERVICE_STATE_ONLINE && states.economy == VELDA5_SERVICE_STATE_ONLINE;
    });
    Settle();
    return client;
}

// Adds one for each call, however many boards it brings, so the count is of reads. The boards are
// released before the count rises.
void CountBoards(velda5_leaderboard_board* boards, uint64_t count, uint32_t code, const char* message)
{
    // No exception may leave a callback into the library.
    if (code != VELDA5_SUCCESS)
    {
        std::fprintf(stderr, "error: a board read failed with %u: %s\n", code, message);
        std::abort();
    }
    velda5_leaderboards_release_leaderboard_board(&boards, count);
    g_counted_boards.fetch_add(1, std::memory_order_relaxed);
}

std::size_t CountedBoards()
{
    return g_counted_boards.load(std::memory_order_relaxed);
}

void ReadBoards(velda5_session* client, int count, int32_t entries)
{
    const velda5_leaderboard_request request{"weekly", 1, entries};
    // Works in whole batches, so a count that is no multiple of IN_FLIGHT is rounded up: 30 reads
    // become 40, while 2,400 are exactly 120 batches.
    for (int done = 0; done < count; done += IN_FLIGHT)
    {
        // Taken before the batch starts, so that no answer is missed. Reads still open from
        // elsewhere would count towards this goal, so there should be none.
        const auto goal = CountedBoards() + IN_FLIGHT;
        for (int read = 0; read < IN_FLIGHT; ++read)
        {
            if (velda5_leaderboards_get(client, &request, 1, CountBoards) != VELDA5_SUCCESS)
                throw std::runtime_error("a read is refused");
        }
        PumpUntil([&] { return CountedBoards() >= goal; });
    }
}

std::chrono::nanoseconds MedianCrashDumpUpload(std::size_t size)
{
    std::string dump(size, '\0');
    // Seeded by the size, so dumps of one size hold the same bytes in each run and their times
    // compare.
    std::mt19937 random(static_cast<std::mt19937::result_type>(size));
    std::ranges::generate(dump, [&] { return static_cast<char>(random()); });
    // It only points into the dump's bytes, so the dump must stay unchanged until the last upload
    // is done.
    const velda5_diagnostics_crash_dump crash_dump{reinterpret_cast<const uint8_t*>(dump.data()), dump.size(),
                                                   "bench-dump-hash", nullptr, 0};

    std::vector<std::chrono::nanoseconds> uploads;
    for (int upload = 0; upload < UPLOADS; ++upload)
    {
        // Cleared before each upload, or the wait would end at once on the flag of the one before.
        g_uploaded = false;
        const auto start = std::chrono::steady_clock::now();
        const auto done = [](uint32_t code, const char*) {
            // No exception may leave a callback into the library.
            if (code != VELDA5_SUCCESS)
                std::abort();
            g_uploaded = true;
        };
        if (velda5_diagnostics_crash_dump_upload(&crash_dump, done) != VELDA5_SUCCESS)
            throw std::runtime_error("the upload is refused");
        PumpUntil([] { return g_uploaded; });
        uploads.push_back(std::chrono::steady_clock::now() - start);
    }
    std::ranges::sort(uploads);
    // With three uploads this is index 1, the middle one, so a single slow upload does not shift
    // the result. An empty list would have no such element.
    return uploads[uploads.size() / 2];
}

} // namespace Quill::Bench
