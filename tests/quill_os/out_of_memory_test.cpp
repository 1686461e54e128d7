// A game whose allocator fails any one request, or every request from any one on, from velda5_init() through a sign-in
// and a read to velda5_term(): the library neither crashes nor hangs, the game is told of the failure by a code and
// never by a false success, and every block comes back.

#include "build_settings.h"
#include "http_client/http_request_grpc.h"
#include "local_backend/services.h"
#include "support/backend_test.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>

namespace Quill::Testing {
namespace {

/// Under a sanitizer a run takes several times as long, so only one n in this many is tried, from an offset that a seed
/// chooses: some 15 seconds for each test. VELDA5_OOM_STRIDE and VELDA5_OOM_SEED choose them instead, as for a
/// failure's repetition or a full sweep.
#if defined(__SANITIZE_THREAD__)
constexpr std::size_t DEFAULT_STRIDE = 4;
#elif defined(__SANITIZE_ADDRESS__)
constexpr std::size_t DEFAULT_STRIDE = 2;
#else
constexpr std::size_t DEFAULT_STRIDE = 1;
#endif

/// The library's time that passes, at the most, while nothing that the game waits for happens: beyond every time-out
/// of a call and every retry of a sign-in.
constexpr uint64_t HANG_MS = uint64_t{10} * 60 * 1000;
/// The clock's step while the library waits on it, and how long a call may take on the wire before the clock moves on
/// all the same.
constexpr uint64_t CLOCK_STEP_MS = 250;
constexpr std::chrono::milliseconds IDLE_WAIT(2);
constexpr std::chrono::milliseconds BUSY_WAIT(250);
/// Only turns a hang that the clock cannot end into a failure.
constexpr std::chrono::seconds PATIENCE(60);

/// The steps of the game, in order. Each is where the game may be told of the failure.
enum class Step
{
    INIT,
    CREATE_CLIENT,
    CONNECT,
    SIGN_IN,
    START_READ,
    READ,
    /// Nowhere: every step succeeded.
    NONE,
};

constexpr const char* STEP_NAMES[] = {"init", "client create",      "connect", "sign-in", "read start",
                                      "read", "none: all succeeded"};

const char* NameOf(Step step)
{
    return STEP_NAMES[static_cast<int>(step)];
}

/// What the read's callback showed.
struct Read
{
    bool done = false;
    uint32_t code = VELDA5_SUCCESS;
    /// Whether the boards are those of the backend: what a success must give.
    bool whole = false;
};

class OutOfMemory : public BackendTest
{
protected:
    // The scenario starts the library itself.
    void SetUp() override
    {
        if (!ENVIRONMENT_OVERRIDES)
            GTEST_SKIP() << "this build cannot be pointed at the local backend";
        // Two players on the board that alice reads.
        backend.EditWorld([](LocalBackend::World& world) {
            auto& board = world.leaderboards.Find("weekly");
            for (const auto& [user_id, value] : {std::pair{"user-bob", 20.0}, std::pair{"user-carol", 10.0}})
            {
                Velda::Api::Leaderboards::UpdateEntry entry;
                entry.set_user_id(user_id);
                entry.set_value(value);
                LocalBackend::LeaderboardStore::Write(board, user_id, entry);
            }
        });
    }

    static void Keep(velda5_leaderboard_board* boards, uint64_t count, uint32_t code, const char* /*message*/)
    {
        const auto is = [&](uint64_t index, const char* user_id, double rating) {
            const velda5_leaderboard_entry& entry = boards[0].entries[index];
            return entry.user_id && std::string(entry.user_id) == user_id && entry.rating == rating;
        };
        read.whole = boards && count == 1 && boards[0].leaderboard_id &&
                     std::string(boards[0].leaderboard_id) == "weekly" && boards[0].total_count == 2 &&
                     boards[0].entries_count == 2 && is(0, "user-bob", 20) && is(1, "user-carol", 10);
        read.code = code;
        read.done = true;
        velda5_leaderboards_release_leaderboard_board(&boards, count);
    }

    /// Runs frames until the condition holds. The clock moves on whenever the library waits on it, or a call takes
    /// long. False if the condition never holds.
    bool PumpUntilOrHang(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
        auto moved = std::chrono::steady_clock::now();
        for (uint64_t waited = 0; !condition();)
        {
            velda5_update();
            const auto now = std::chrono::steady_clock::now();
            if (now - moved >= (RequestTable::HasPending() ? BUSY_WAIT : IDLE_WAIT))
            {
                clock.Advance(CLOCK_STEP_MS);
                waited += CLOCK_STEP_MS;
                moved = now;
            }
            if (waited > HANG_MS || now > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    /// The game's steps up to the first that fails; each failure must be told with a code. Ends the library.
    Step Scenario()
    {
        const Step failed = StepsUntilFailure();
        velda5_term();
        EXPECT_FALSE(velda5_is_initialized());
        return failed;
    }

    Step StepsUntilFailure()
    {
        read = {};
        const uint32_t started = Start();
        if (started != VELDA5_SUCCESS)
        {
            EXPECT_EQ(started, VELDA5_SDK_INTERNAL_ERROR);
            EXPECT_FALSE(velda5_is_initialized());
            return Step::INIT;
        }
        clock.Advance(1);

        velda5_session* alice = CreateClient();
        if (!alice)
            return Step::CREATE_CLIENT;
        const uint32_t connecting = velda5_client_connect_developer(alice, "alice");
        if (connecting != VELDA5_SUCCESS)
        {
            EXPECT_EQ(connecting, VELDA5_SDK_INTERNAL_ERROR);
            return Step::CONNECT;
        }
        const auto signed_in = [&] {
            const uint32_t state = velda5_client_get_connection_state(alice);
            return state == ONLINE || state == OFFLINE;
        };
        EXPECT_TRUE(PumpUntilOrHang(signed_in)) << "the sign-in hangs";
        if (velda5_client_get_connection_state(alice) != ONLINE)
        {
            const Changes changes = TakeChanges(alice);
            EXPECT_THAT(changes, Contains(Field(&Change::state, DISCONNECTING)));
            EXPECT_NE(ReasonOfEnd(changes).code, VELDA5_SUCCESS) << "a failed sign-in is told as none";
            return Step::SIGN_IN;
        }
        EXPECT_TRUE(PumpUntilOrHang([] { return !RequestTable::HasPending(); })) << "a call after the sign-in hangs";

        const velda5_leaderboard_request request{"weekly", 1, 10};
        const uint32_t reading = velda5_leaderboards_get(alice, &request, 1, Keep);
        if (reading != VELDA5_SUCCESS)
        {
            // The session may have gone offline since the sign-in, for want of memory in a call of its own.
            EXPECT_THAT(reading, AnyOf(VELDA5_SDK_INTERNAL_ERROR, VELDA5_SDK_NO_SERVICE_ENDPOINT));
            return Step::START_READ;
        }
        EXPECT_TRUE(PumpUntilOrHang([] { return read.done; })) << "the read's callback never runs";
        if (read.code != VELDA5_SUCCESS)
            return Step::READ;
        EXPECT_TRUE(read.whole) << "a read that succeeds has lost the boards";
        return Step::NONE;
    }

    /// The scenario once as it is, to count its requests, and then once for each n, in which request n fails, or with
    /// `for_good` that one and every one after it.
    void FailEachRequestInTurn(bool for_good)
    {
        const std::size_t before = heap.Requests();
        ASSERT_EQ(Scenario(), Step::NONE);
        const std::size_t total = heap.Requests() - before;
        ASSERT_EQ(heap.LiveBlocks(), 0u);
        TakeLines();

        const std::size_t stride = std::max<std::size_t>(1, Setting("VELDA5_OOM_STRIDE", DEFAULT_STRIDE));
        const std::size_t seed = Setting("VELDA5_OOM_SEED", std::random_device()());
        const std::size_t offset = seed % stride;
        std::cout << "Of the scenario's " << total << " requests, n is every one from " << offset << " in steps of "
                  << stride << " (VELDA5_OOM_STRIDE=" << stride << " VELDA5_OOM_SEED=" << seed << ")\n";

        std::map<Step, std::size_t> told;
        std::size_t unreached = 0;
        for (std::size_t n = offset; n <= total; n += stride)
        {
            const std::size_t first = heap.Requests();
            heap.FailAfter(n, for_good);
            const Step failed = Scenario();
            const bool reached = heap.Requests() - first > n;
            heap.FailAfter(SIZE_MAX / 2);

            ++(reached ? told[failed] : unreached);
            EXPECT_EQ(heap.LiveBlocks(), 0u);
            EXPECT_THAT(TakeAssertions(), IsEmpty());
            TakeLines();
            if (HasFailure())
                FAIL() << "request " << n << (for_good ? " and every one after it" : "")
                       << " failed, and the step that told the game was " << NameOf(failed);
        }

        std::cout << "Runs by the step that told the game:";
        for (const auto& [step, count] : told)
            std::cout << ' ' << NameOf(step) << ' ' << count << ',';
        std::cout << " and " << unreached << " that never made request n\n";
        // The game's every step has failed somewhere.
        EXPECT_GE(told.size(), 4u);
    }

    static std::size_t Setting(const char* name, std::size_t fallback)
    {
        const char* value = std::getenv(name);
        return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
    }

    static inline Read read;
};

TEST_F(OutOfMemory, WhicheverRequestFailsTheGameIsToldAndEveryBlockComesBack)
{
    FailEachRequestInTurn(false);
}

TEST_F(OutOfMemory, FromWhicheverRequestOnAllFailTheGameIsToldAndEveryBlockComesBack)
{
    FailEachRequestInTurn(true);
}

} // namespace
} // namespace Quill::Testing
