// Creating sessions, the registry of their handles, and what the exports make of a handle that is none.

#include "support/backend_test.h"
#include "velda5/party.h"
#include "velda5/signaling.h"

namespace Quill::Testing {
namespace {

using Handles = BackendTest;

// Creation order decides the index: the first client gets 0, the tenth gets 9, and the lookup by
// index must return the same pointer. The second round expects 0 to 9 again, so a restart has to
// empty the registry instead of carrying on at 10.
TEST_F(Handles, ThereAreTenClientsForEachStartInTheOrderOfTheirCreation)
{
    for (int round = 0; round < 2; ++round)
    {
        for (int32_t index = 0; index < 10; ++index)
        {
            auto* client = CreateClient();
            EXPECT_EQ(velda5_client_get_authorization_index(client), index);
            EXPECT_EQ(velda5_client_get_authorization_by_index(index), client);
        }
        // An eleventh client is refused with null, and the refusal must leave the count at 10. The
        // two lookups below probe just outside the valid range of 0 to 9.
        EXPECT_EQ(CreateClient(), nullptr);
        EXPECT_EQ(velda5_client_get_authorization_size(), 10u);
        EXPECT_EQ(velda5_client_get_authorization_by_index(-1), nullptr);
        EXPECT_EQ(velda5_client_get_authorization_by_index(10), nullptr);
        Restart();
    }
}

TEST_F(Handles, ABadPluginOrDispatcherCreatesNothing)
{
    EXPECT_EQ(velda5_client_create(nullptr), nullptr);
    // The bad name comes second, behind another plugin, so a single bad entry must refuse the
    // whole client. The prefix with nothing after it, the prefix in mid-name and a null name are
    // each tried.
    for (const char* name : {"Velda.Plugins.Api", "My.Velda.Plugins.Api.Chat", static_cast<const char*>(nullptr)})
    {
        EXPECT_EQ(CreateClient({{"Velda.Plugins.Api.Chat", 1, 0}, {name, 1, 0}}), nullptr);
        // Exactly one line is expected in every pass, so lines taken in one pass must not turn up
        // in the next.
        EXPECT_THAT(TakeLines("ERROR"), ElementsAre("QUILL/CORE,ERROR: invlid plugin specification!"));
    }
    EXPECT_EQ(velda5_client_get_authorization_size(), 0u);

    // Ports 0 and 65536 lie just outside the range of 1 to 65535.
    for (const char* dispatcher : {"", "localhost:0", "localhost:65536", "localhost/path"})
    {
        // The setting is changed before the restart, so that the new start runs with it.
        dispatcher_setting.Set(dispatcher);
        Restart();
        EXPECT_EQ(CreateClient(), nullptr);
        EXPECT_EQ(velda5_xbox_xstore_custom_dev_string_create_once(nullptr, nullptr), VELDA5_SDK_NOT_INITIALIZED);
        // The two refused calls above must leave two lines between them.
        EXPECT_THAT(TakeLines("ERROR"), AllOf(SizeIs(2), Each("QUILL/CORE,ERROR: authorization init failed!")));
    }
}

TEST_F(Handles, AClientRefusedForItsDispatcherKeepsNothing)
{
    dispatcher_setting.Set("localhost:0");
    Restart();
    EXPECT_EQ(CreateClient(), nullptr);
    // Measured after a first refusal, so that memory set aside once does not count as a leak. The
    // hundred refusals that follow must then add nothing.
    const std::size_t bytes = heap.LiveBytes();
    for (int attempt = 0; attempt < 100; ++attempt)
        EXPECT_EQ(CreateClient(), nullptr);
    EXPECT_EQ(heap.LiveBytes(), bytes);
    // 101 lines are the first refusal plus the hundred in the loop.
    EXPECT_THAT(TakeLines("ERROR"), AllOf(SizeIs(101), Each("QUILL/CORE,ERROR: authorization init failed!")));
}

TEST_F(Handles, AHandleThatIsNoClientsIsNeverReadAndGetsTheEmptyResult)
{
    // Run below for null, for an address that was never a client and for a client that the end has
    // made stale. Each must give the same answers.
    const auto try_everything = [](velda5_session* handle) {
        EXPECT_EQ(velda5_client_connect_developer(handle, "alice"), VELDA5_SDK_NOT_FOUND);
        EXPECT_EQ(velda5_client_connect_steam(handle, nullptr, 1), VELDA5_SDK_NOT_FOUND);
        EXPECT_EQ(velda5_leaderboards_get(handle, nullptr, 0, nullptr), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_leaderboards_filtered_get(handle, nullptr, nullptr, 0, nullptr), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_leaderboards_update(handle, nullptr, nullptr, 0, nullptr), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_send_user_report(handle, nullptr, nullptr, nullptr), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_game_configuration_initialize_layers(handle, nullptr, nullptr), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_challenges_get(handle, nullptr, nullptr), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_get_game_configuration(handle, nullptr, 0, nullptr, nullptr), VELDA5_SDK_NOT_INITIALIZED);
        // Even without a client the result is an array, not null: it holds no items, a count of 0,
        // and is still released by the caller.
        velda5_layers_info_array* layers = velda5_game_configuration_get_layers_info(handle);
        EXPECT_THAT(layers, Pointee(FieldsAre(nullptr, 0u)));
        velda5_release_layers_info_array(layers);
        velda5_client_disconnect(handle);
        EXPECT_EQ(velda5_client_get_connection_state(handle), OFFLINE);
        EXPECT_EQ(velda5_client_get_authorization_index(handle), -1);
        EXPECT_EQ(velda5_client_get_plugin_endpoint(handle, "Velda.Plugins.Api.Chat"), nullptr);
        EXPECT_STREQ(velda5_client_get_velda_user_id(handle), "");

        // The token is an empty string instead of null, and goes through the normal release. The
        // release functions after it must accept null.
        char* token = velda5_client_create_primary_token(handle);
        EXPECT_STREQ(token, "");
        velda5_client_primary_token_release(token);
        velda5_client_primary_token_release(nullptr);
        velda5_release_plugin_endpoint(nullptr);
        velda5_leaderboards_release_leaderboard_board(nullptr, 1);
        velda5_release_layers_data_array(nullptr, 1);
        velda5_release_layers_info_array(nullptr);
        velda5_challenges_client_status_release(nullptr);

        velda5_xbox_xstore_custom_dev_string_disconnect();
        EXPECT_EQ(velda5_xbox_xstore_custom_dev_string_get_connection_state(), OFFLINE);
    };
    auto* client = CreateClient();

    try_everything(nullptr);
    // Address 8 is not null, so a null check alone does not catch it, and reading through it would
    // normally crash.
    try_everything(reinterpret_cast<velda5_session*>(uintptr_t{8}));
    velda5_term();
    // The pointer was a real client until the end, so it has to be turned away without reading
    // what it points to.
    try_everything(client);

    EXPECT_EQ(CreateClient(), nullptr);
    EXPECT_EQ(velda5_client_get_authorization_size(), 0u);
    EXPECT_EQ(velda5_client_get_authorization_by_index(0), nullptr);
    EXPECT_EQ(velda5_xbox_xstore_custom_dev_string_create_once(nullptr, nullptr), VELDA5_SDK_NOT_INITIALIZED);
}

TEST_F(Handles, AfterTheEndIsAskedForInACallbackNothingStartsThatCouldNeverEnd)
{
    auto* alice = SignIn("alice");
    const velda5_session_config config{};
    const velda5_diagnostics_crash_dump dump{};
    std::vector<uint32_t> after_the_end;
    // The end is asked for while the library is still delivering a result, and the calls after it
    // run inside that same callback.
    on_result = [&] {
        velda5_term();
        EXPECT_FALSE(velda5_is_initialized());
        // A braced list is evaluated from left to right, so the codes stand in the order of the
        // calls, as the check below needs.
        after_the_end = {ReadBoard(alice),
                         velda5_session_control_connect(alice, nullptr),
                         velda5_client_connect_developer(alice, "alice"),
                         velda5_disconnect_everything(),
                         velda5_server_create_once(&config),
                         velda5_diagnostics_crash_dump_upload(&dump, nullptr)};
        EXPECT_EQ(velda5_client_create(&config), nullptr);
        EXPECT_EQ(velda5_client_get_connection_state(alice), OFFLINE);
    };
    ReadBoard(alice);
    PumpUntil([&] { return !after_the_end.empty(); });

    EXPECT_THAT(after_the_end, ElementsAre(VELDA5_SDK_NOT_INITIALIZED, VELDA5_SDK_NOT_INITIALIZED, VELDA5_SDK_NOT_FOUND,
                                           VELDA5_SDK_INVALID_STATE, VELDA5_SDK_NOT_INITIALIZED, VELDA5_SDK_NOT_FOUND));
    EXPECT_FALSE(velda5_is_initialized());
    // Only the first read delivers a result. The one tried inside the callback was refused by its
    // return code and must not call back later.
    EXPECT_THAT(results, SizeIs(1));
}

TEST_F(Handles, WhatTheGameIsGivenOnceItHasAskedForTheEndMayBeReleasedAfterTheEnd)
{
    auto* alice = SignIn("alice");
    // Null doubles as the sign that the callback has not run yet, which the pump below waits on.
    velda5_string_array* invited = nullptr;
    velda5_signaling_send_result* sent = nullptr;
    on_result = [&] {
        velda5_term();
        invited = velda5_party_get_invited_users(alice);
        sent = velda5_signaling_send(alice, "user-bob", 1, nullptr, 0);
    };
    ReadBoard(alice);
    PumpUntil([&] { return invited != nullptr; });

    // None of it is the hooks' any more: the library has ended, and every block of the start has come back.
    EXPECT_FALSE(velda5_is_initialized());
    // Both results are still held here, yet no block of the hooks is live, so they must not have
    // been allocated through them.
    EXPECT_EQ(heap.LiveBlocks(), 0u);
    EXPECT_EQ(invited->count, 0u);
    EXPECT_EQ(sent->code, VELDA5_SDK_NOT_INITIALIZED);
    velda5_release_string_array(&invited);
    velda5_release_signaling_send_result(sent);
}

TEST_F(Handles, ASignInThatRunsOutOfMemoryEndsAndMayBeTriedAgain)
{
    const velda5_session_config without_callback{};
    auto* client = velda5_client_create(&without_callback);
    velda5_client_connect_developer(client, "alice");
    // Set after the connect call, so that memory runs out while the sign-in is under way and not
    // at its start.
    heap.FailAfter(0);
    PumpUntilState(client, OFFLINE);
    EXPECT_THAT(TakeLines("disconnect queued"), ElementsAre(EndsWith("(103) and error message (Out of memory.)")));

    // The same client is used again without being recreated, so the failure must leave it fit for
    // a new sign-in.
    velda5_client_connect_developer(client, "alice");
    PumpUntilState(client, ONLINE);
}

} // namespace
} // namespace Quill::Testing
