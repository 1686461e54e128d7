// The calls in flight: how many there may be, when they finish, and what becomes of them at the end.

#include "http_client/http_request_grpc.h"
#include "http_client/unary_call.h"
#include "support/backend_test.h"

#include <stdexcept>

namespace Quill::Testing {
namespace {

using CallsInFlight = BackendTest;

// Fills, empties and abandons the table of calls through the library's public functions, with a
// backend that can hold its answers. Ordinary calls may take ORDINARY_SLOTS places, while refresh
// and sign-out still get through when these are gone. An answer that has arrived waits for
// velda5_update, which runs the callback and frees the slot. Callbacks gather in results, and
// velda5_term drops whatever has not been delivered by then.
TEST_F(CallsInFlight, AFullTableRefusesInsideTheExportButLetsRefreshAndSignOutThrough)
{
    auto* alice = SignIn("alice");
    auto reads = HoldReads(alice, ORDINARY_SLOTS);
    TakeLines();

    // The call itself still returns success. Its failure comes through the callback before the
    // call returns, which is why results is read without an update in between.
    EXPECT_EQ(ReadBoard(alice), VELDA5_SUCCESS);
    EXPECT_THAT(results,
                ElementsAre(FieldsAre(VELDA5_SDK_INTERNAL_ERROR,
                                      "Velda.Api.Leaderboards.GetLeaderboardsResponse request failed to start.")));
    EXPECT_THAT(TakeLines("GetLeaderboardsResponse"), IsEmpty());
    results.clear();

    auto* bob = CreateClient();
    // Connecting begins with a request for the environment, an ordinary call, so the full table
    // stops Bob too.
    velda5_client_connect_steam(bob, nullptr, 0);
    PumpUntilState(bob, DISCONNECTING);
    EXPECT_EQ(TakeChanges(bob).back().message,
              "[Velda.Api.Auth.AuthorizationApi]->[Velda.Api.EndpointDispatcher.GetEnvironmentInfoResponse "
              "request failed to start.]");

    // The jump in time makes a refresh due and the disconnect adds a sign-out. Both must reach the
    // backend while the held reads still fill the ordinary slots.
    UpdateAfter(3600'000);
    velda5_client_disconnect(alice);
    PumpUntil([&] {
        return backend.CountRequests(AuthorizationApi::RefreshUser) +
                   backend.CountRequests(AuthorizationApi::SignOutUser) ==
               2;
    });

    // Alice's reads keep both sessions from going offline, and still get their callbacks.
    EXPECT_EQ(velda5_client_get_connection_state(bob), DISCONNECTING);
    for (auto& read : reads)
        read.Release();
    PumpUntilState(bob, OFFLINE);
    EXPECT_THAT(results, AllOf(SizeIs(ORDINARY_SLOTS), Each(FieldsAre(VELDA5_SUCCESS, ""))));
}

TEST_F(CallsInFlight, ACallThatTheTableAcceptsIsAlwaysSent)
{
    auto* alice = SignIn("alice");
    for (std::size_t index = 0; index < ORDINARY_SLOTS; ++index)
        ReadBoard(alice);
    // Waits without updating: the transfers are over, but no callback has run yet.
    WaitUntil([] { return !velda5_is_executing_requests(); });
    EXPECT_THAT(results, IsEmpty());

    // One frame finishes them all, and their slots are taken again at once.
    velda5_update();
    // A slot that the update had failed to free would turn one of these reads into an error.
    for (std::size_t index = 0; index < ORDINARY_SLOTS; ++index)
        ReadBoard(alice);
    Settle();

    EXPECT_THAT(results, AllOf(SizeIs(2 * ORDINARY_SLOTS), Each(FieldsAre(VELDA5_SUCCESS, ""))));
}

TEST_F(CallsInFlight, ACallIsPendingUntilItsRoutineHasReturnedOrThrown)
{
    // Captured by reference, since the tag is known only when StartCall returns, before the
    // routine runs. The routine collects 0 if its own tag is pending and the next one is not,
    // otherwise 1.
    CallTag tag = -1;
    const auto on_success = [&](const Message&) {
        Collect(RequestTable::IsPending(tag) && !RequestTable::IsPending(tag + 1) ? 0 : 1, "");
        // Thrown after the result is collected, so the last check shows that an exception frees
        // the slot as well.
        throw std::runtime_error("from the game");
    };
    tag = StartCall(Channel(EndpointConfig{"", "localhost", backend.Port()}), EndpointDispatcherApi::GetEnvironmentInfo,
                    {}, {on_success, nullptr}, {}, {});

    EXPECT_EQ(Await().code, 0u);
    EXPECT_FALSE(RequestTable::IsPending(tag));
}

TEST_F(CallsInFlight, TheEndDropsThemAtEveryStageWithoutACallback)
{
    for (int round = 0; round < 3; ++round)
    {
        auto* alice = SignIn("alice");
        // This read gets its answer but no callback; the next three are held by the backend, and
        // the one after them has only just been started when the library ends.
        ReadBoard(alice);
        WaitUntil([] { return !velda5_is_executing_requests(); });
        HoldReads(alice, 3);
        EXPECT_TRUE(velda5_is_executing_requests());
        ReadBoard(alice);

        velda5_term();

        EXPECT_THAT(results, IsEmpty());
        EXPECT_THAT(TakeChanges(alice), IsEmpty());
        EXPECT_EQ(heap.LiveBlocks(), 0u);
        Restart();
    }
}

TEST_F(CallsInFlight, ACallbackMayStartTheNextCallAndEndTheLibrary)
{
    auto* alice = SignIn("alice");
    on_result = [&] {
        // The read started in the third callback is in flight when velda5_term runs, so it is
        // dropped and the count stays at three.
        EXPECT_EQ(ReadBoard(alice), VELDA5_SUCCESS);
        if (results.size() == 3)
            velda5_term();
    };

    ReadBoard(alice);
    PumpUntil([] { return !velda5_is_initialized(); });

    EXPECT_THAT(results, AllOf(SizeIs(3), Each(FieldsAre(VELDA5_SUCCESS, ""))));
}

} // namespace
} // namespace Quill::Testing
