// The fixture with the local backend.

#include "support/backend_test.h"

#include "build_settings.h"
#include "http_client/http_request_grpc.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

namespace Quill::Testing {

namespace {

/// Far beyond what any machine needs: it only turns a hang into a failure.
constexpr std::chrono::seconds PATIENCE(60);

// The library's callbacks are plain functions without a context, so they reach the fixture through
// this pointer. It allows one fixture at a time.
BackendTest* g_test = nullptr;

} // namespace

BackendTest::BackendTest()
{
    g_test = this;
    secrets.push_back(TITLE_SECRET);
}

BackendTest::~BackendTest()
{
    // The pointer is cleared only after the library has ended, so a callback that runs during
    // velda5_term() still finds the fixture.
    EndBackend();
    g_test = nullptr;
}

// Runs once per fixture: afterwards `backend` refers to an object that is gone. The secrets are
// copied between the two ends, when the library can cause no new ones and the backend still exists
// to be asked.
void BackendTest::EndBackend()
{
    velda5_term();
    std::ranges::copy(backend.Secrets(), std::back_inserter(secrets));
    backend_storage.reset();
}

void BackendTest::SetUp()
{
    if (!ENVIRONMENT_OVERRIDES)
        GTEST_SKIP() << "this build cannot be pointed at the local backend";
    Restart();
}

void BackendTest::Restart()
{
    velda5_term();
    // Cleared after velda5_term(), so that changes told while the library ends do not show up in
    // the next run.
    _changes.clear();
    ASSERT_EQ(Start(), VELDA5_SUCCESS);
    // No sign-in is as quick as a clock that stands still would make it, and its facts would wait.
    clock.Advance(1);
}

void BackendTest::WaitUntil(const std::function<bool()>& condition)
{
    // Real time, not the test's `clock`, which stands still during the wait and would never reach
    // a deadline.
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("what the test waits for does not happen");
        std::this_thread::yield();
    }
}

void BackendTest::PumpUntil(const std::function<bool()>& condition)
{
    // The comma expression runs one frame and yields false, so the condition is tested again
    // before the next frame. A condition that already holds runs no frame at all.
    WaitUntil([&] { return condition() || (velda5_update(), false); });
}

void BackendTest::Settle()
{
    // This frame runs even when nothing is pending, where PumpUntil() alone would return at once.
    velda5_update();
    PumpUntil([] { return !RequestTable::HasPending(); });
}

void BackendTest::PumpUntilState(velda5_session* client, uint32_t state)
{
    PumpUntil([&] { return velda5_client_get_connection_state(client) == state; });
}

velda5_session* BackendTest::CreateClient(const std::vector<velda5_plugin_version>& plugins)
{
    const auto collect_change = [](velda5_session* client, uint32_t state, uint32_t code, const char* message) {
        const Change change{state, code, message};
        // Noted before `on_change` runs, so that the function can already take this change. It is
        // called through a copy, and may therefore replace `on_change` while it runs.
        g_test->_changes[client].push_back(change);
        if (const auto told = g_test->on_change)
            told(client, change);
    };
    const velda5_session_config config{TITLE_SECRET, {.client = collect_change}, plugins.data(), plugins.size()};
    return velda5_client_create(&config);
}

velda5_session* BackendTest::SignIn(const char* login)
{
    return SignIn(CreateClient(), login);
}

velda5_session* BackendTest::SignIn(velda5_session* client, const char* login)
{
    EXPECT_EQ(velda5_client_connect_developer(client, login), VELDA5_SUCCESS);
    // Waits for any state but CONNECTING, not for ONLINE: a sign-in that fails then shows its
    // changes in the expectation below, instead of running into the timeout.
    PumpUntil([&] { return velda5_client_get_connection_state(client) != CONNECTING; });
    Settle();
    EXPECT_THAT(TakeChanges(client), ElementsAre(Change{CONNECTING}, Change{ONLINE}));
    return client;
}

Change BackendTest::AwaitEnd(velda5_session* client)
{
    PumpUntilState(client, OFFLINE);
    return ReasonOfEnd(TakeChanges(client));
}

Change BackendTest::ReasonOfEnd(const Changes& changes)
{
    const auto reason = std::ranges::find(changes, DISCONNECTING, &Change::state);
    // With the changes ONLINE, DISCONNECTING, OFFLINE this gives the second one, with its code and
    // message.
    return reason != changes.end() ? *reason : Change{};
}

Changes BackendTest::TakeChanges(velda5_session* client)
{
    // Leaves an empty list behind, so each change is given out once. A client that was told
    // nothing gets an empty list too.
    return std::exchange(_changes[client], {});
}

void BackendTest::DropEndpoint(Endpoints& endpoints, std::string_view service_name)
{
    Endpoints kept;
    for (const auto& endpoint : endpoints)
    {
        if (endpoint.name() != service_name)
            *kept.Add() = endpoint;
    }
    endpoints.Swap(&kept);
}

void BackendTest::DropEndpointOfNextSignIn(std::string_view service_name, DeveloperSignIn method)
{
    // The edit runs when the sign-in is answered, after this function has returned, so it owns a
    // copy of the name instead of the caller's view.
    EditNextSignIn([name = std::string(service_name)](auto& data) { DropEndpoint(*data.mutable_endpoints(), name); },
                   method);
}

// The count must be at least 1, since the wait looks at the last answer.
BackendTest::HeldReads BackendTest::HoldReads(velda5_session* client, std::size_t count)
{
    HeldReads answers;
    while (answers.size() < count)
    {
        // The hold is set before the read starts; the other way round, the backend could answer
        // the read first.
        answers.push_back(backend.Next(LeaderboardsApi::GetLeaderboards).Hold());
        EXPECT_EQ(ReadBoard(client), VELDA5_SUCCESS);
    }
    WaitUntil([&] { return answers.back().HasArrived(); });
    return answers;
}

uint32_t BackendTest::ReadBoard(velda5_session* client, const char* board_id)
{
    const velda5_leaderboard_request request{board_id, 1, 10};
    const auto collect = [](velda5_leaderboard_board* boards, uint64_t count, uint32_t code, const char* message) {
        EXPECT_TRUE(code == VELDA5_SUCCESS || (boards == nullptr && count == 0));
        velda5_leaderboards_release_leaderboard_board(&boards, count);
        Collect(code, message);
    };
    return velda5_leaderboards_get(client, &request, 1, collect);
}

void BackendTest::Collect(uint32_t code, const char* message)
{
    // Queued before `on_result` runs, so that the function finds its own result at the back of
    // `results`.
    g_test->results.push_back({code, message});
    if (const auto on_result = g_test->on_result)
        on_result();
}

Result BackendTest::Await(uint32_t started)
{
    // A refusal throws at once, rather than waiting for a result until the patience runs out.
    if (started != VELDA5_SUCCESS)
        throw std::runtime_error("the request was refused with " + std::to_string(started));

    // Results come in the order of their callbacks: with two requests in flight, this takes the
    // one that finished first, whichever was started first.
    PumpUntil([&] { return !results.empty(); });
    Result result = results.front();
    results.pop_front();
    return result;
}

} // namespace Quill::Testing
