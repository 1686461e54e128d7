// The dedicated server's session: its activation with a ticket, its sign-in, and what it writes once activated.

#include "support/server_test.h"

namespace Quill::Testing {
namespace {

using ServerSession = ServerTest;

TEST_F(ServerSession, ActivatesWithItsTicketAndThenWritesInItsOwnName)
{
    ActivateServer("map=desert");

    EXPECT_THAT(server_changes, ElementsAre(Change{CONNECTING}, Change{ONLINE}));
    ASSERT_THAT(activations, SizeIs(1));
    const std::string kernel_session_id = velda5_server_get_kernel_session_id_string();
    EXPECT_THAT(activations[0], FieldsAre(kernel_session_id, "map=desert", VELDA5_SUCCESS, ""));
    EXPECT_THAT(kernel_session_id, SizeIs(16));
    EXPECT_EQ(velda5_server_get_kernel_session_id_visual_alias(), kernel_session_id.substr(0, 5));
    // The sign-in has no id of its own to tell: the facts hear only of the activation's.
    EXPECT_THAT(TakeLines("GLOBAL_CONTEXT/UPDATE:'K"),
                ElementsAre("ADF/GLOBAL_CONTEXT/UPDATE:'KERNEL_SESSION_ID' " + kernel_session_id,
                            "ADF/GLOBAL_CONTEXT/UPDATE:'KSIVA' " + kernel_session_id.substr(0, 5)));

    const velda5_leaderboard_update_entry entry{"user-alice", 42, "from the server"};
    EXPECT_THAT(Await(velda5_server_leaderboards_update("weekly", &entry, 1, Collect)), FieldsAre(VELDA5_SUCCESS, ""));
    velda5_fact("GAME:round over");
    velda5_fact_flush("test");

    const auto facts = backend.Facts();
    EXPECT_TRUE(std::ranges::any_of(
        facts, [&](const auto& fact) { return fact.user_id == kernel_session_id && fact.text == "GAME:round over"; }));
    EXPECT_THAT(TakeLines("WriteBinaryPackServerRequest"), Each(EndsWith(":log_empty")));

    auto* alice = SignIn("alice");
    EXPECT_EQ(Await(ReadBoard(alice)).code, VELDA5_SUCCESS);
    EXPECT_EQ(
        backend.Requests(LeaderboardsApi::UpdateLeaderboardServer).at(0).message.context().data().kernel_session_id(),
        kernel_session_id);

    EndServer();
    EXPECT_THAT(TakeLines("QUILL/CORE: disconnect server called"), SizeIs(1));
}

TEST_F(ServerSession, RefusesWhatCannotSignIn)
{
    const PendingSession pending = backend.OpenGameSession();
    const velda5_session_config config{TITLE_SECRET, {.session = CollectChange}, nullptr, 0};

    EXPECT_EQ(Activate(pending), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_EQ(velda5_server_leaderboards_update("weekly", nullptr, 0, Collect), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_EQ(velda5_server_create_once(nullptr), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_server_create_once(&config), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_server_create_once(&config), VELDA5_SDK_BUSY);

    EXPECT_EQ(velda5_server_simple_activate_ticket(&info, nullptr), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_server_simple_activate_ticket(nullptr, &ticket), VELDA5_SDK_INVALID_PARAMETER);
    ticket = {"ticket", "token", "localhost", 0, 1};
    EXPECT_EQ(velda5_server_simple_activate_ticket(&info, &ticket), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    ticket = {"ticket", "token", nullptr, 443, 1};
    EXPECT_EQ(velda5_server_simple_activate_ticket(&info, &ticket), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    EXPECT_EQ(velda5_server_get_connection_state(), OFFLINE);
    EXPECT_EQ(velda5_server_leaderboards_update("weekly", nullptr, 0, Collect), VELDA5_SDK_INVALID_PARAMETER);

    // An empty ticket is sent nowhere.
    ticket = {nullptr, "token", "localhost", backend.Port(), 1};
    EXPECT_EQ(velda5_server_simple_activate_ticket(&info, &ticket), VELDA5_SUCCESS);
    PumpUntil([] { return velda5_server_get_connection_state() == OFFLINE; });
    EXPECT_THAT(server_changes, Contains(Change{DISCONNECTING, VELDA5_SDK_INVALID_PARAMETER, "Ticket is empty."}));
    EXPECT_EQ(backend.CountRequests(AuthorizationApi::SignInVeldaAuthTicket), 0u);

    // A ticket that the backend does not know.
    ticket = {"ticket-forged", "token", "localhost", backend.Port(), 1};
    EXPECT_EQ(velda5_server_simple_activate_ticket(&info, &ticket), VELDA5_SUCCESS);
    PumpUntil([] { return velda5_server_get_connection_state() == OFFLINE; });
    EXPECT_EQ(server_changes.back().code, VELDA5_SUCCESS);
    EXPECT_THAT(server_changes, Contains(Field(&Change::code, VELDA5_UNAUTHENTICATED)));

    // An answer that names no endpoint.
    backend.Next(AuthorizationApi::SignInVeldaAuthTicket).Edit([](auto& response) { response.clear_endpoints(); });
    EXPECT_EQ(Activate(pending), VELDA5_SUCCESS);
    PumpUntil([] { return velda5_server_get_connection_state() == OFFLINE; });
    EXPECT_THAT(server_changes,
                Contains(Change{DISCONNECTING, VELDA5_SDK_NO_SERVICE_ENDPOINT, "No available Endpoints."}));
    EXPECT_THAT(activations, IsEmpty());
}

TEST_F(ServerSession, ASecondActivationWhileSigningInKeepsTheFirstTicketWithItsEndpoint)
{
    ASSERT_EQ(CreateServer(), VELDA5_SUCCESS);
    const PendingSession first = backend.OpenGameSession("first");
    const PendingSession second = backend.OpenGameSession("second");
    auto sign_in = backend.Next(AuthorizationApi::SignInVeldaAuthTicket).Hold();

    ASSERT_EQ(Activate(first), VELDA5_SUCCESS);
    EXPECT_EQ(Activate(second, 0), VELDA5_SDK_INVALID_STATE);
    PumpUntil([&] { return sign_in.HasArrived(); });
    sign_in.Release();
    PumpUntil([] { return !activations.empty(); });

    EXPECT_EQ(activations[0].server_data, "first");
    const auto sign_ins = backend.Requests(AuthorizationApi::SignInVeldaAuthTicket);
    ASSERT_THAT(sign_ins, SizeIs(1));
    EXPECT_TRUE(sign_ins[0].http.secured);
    EXPECT_EQ(sign_ins[0].message.velda_auth_ticket(), first.velda_auth_ticket());
    EXPECT_EQ(backend.Requests(SessionControlServerApi::ActivateSession).at(0).message.server_token(),
              first.server_token());
}

TEST_F(ServerSession, GivesThePluginsEndpointOnceSignedInAndAnEmptyOneForAnUnknownPlugin)
{
    EXPECT_EQ(velda5_server_get_plugin_endpoint("Velda.Plugins.Api.Chat"), nullptr);
    const velda5_plugin_version plugin{"Velda.Plugins.Api.Chat", 1, 0};
    const velda5_session_config config{TITLE_SECRET, {.session = CollectChange}, &plugin, 1};
    ASSERT_EQ(velda5_server_create_once(&config), VELDA5_SUCCESS);
    ASSERT_EQ(Activate(backend.OpenGameSession()), VELDA5_SUCCESS);
    PumpUntil([] { return !activations.empty(); });

    auto* known = velda5_server_get_plugin_endpoint("Velda.Plugins.Api.Chat");
    auto* unknown = velda5_server_get_plugin_endpoint("Velda.Plugins.Api.Voice");
    auto* unnamed = velda5_server_get_plugin_endpoint(nullptr);
    EXPECT_THAT(known, Pointee(FieldsAre(StrEq("localhost"), backend.Port(), 1)));
    EXPECT_THAT(unknown, Pointee(FieldsAre(StrEq(""), 0, 1)));
    EXPECT_THAT(unnamed, Pointee(FieldsAre(StrEq(""), 0, 1)));
    for (auto* endpoint : {known, unknown, unnamed})
        velda5_release_plugin_endpoint(endpoint);
    EndServer();
}

TEST_F(ServerSession, AnyFlagButZeroSignsInOverTls)
{
    ASSERT_EQ(CreateServer(), VELDA5_SUCCESS);
    for (const uint8_t secured : {uint8_t{0}, uint8_t{2}, uint8_t{1}})
    {
        activations.clear();
        ticket = {};
        const PendingSession pending = backend.OpenGameSession();
        ticket = {pending.velda_auth_ticket().c_str(), pending.server_token().c_str(), "localhost",
                  secured == 0 ? backend.PlainPort() : backend.Port(), secured};
        ASSERT_EQ(velda5_server_simple_activate_ticket(&info, &ticket), VELDA5_SUCCESS);
        PumpUntil([] { return !activations.empty(); });
        EXPECT_EQ(backend.Requests(AuthorizationApi::SignInVeldaAuthTicket).back().http.secured, secured != 0);
        EndServer();
    }
}

TEST_F(ServerSession, AnActivationWithoutASessionControlEndpointIsToldSo)
{
    ASSERT_EQ(CreateServer(), VELDA5_SUCCESS);
    backend.Next(AuthorizationApi::SignInVeldaAuthTicket).Edit([](auto& response) {
        DropEndpoint(*response.mutable_endpoints(), SessionControlServerApi::SERVICE_NAME);
    });
    ASSERT_EQ(Activate(backend.OpenGameSession()), VELDA5_SUCCESS);
    PumpUntil([] { return !activations.empty(); });

    EXPECT_THAT(activations, ElementsAre(FieldsAre("", "", VELDA5_SDK_NO_SERVICE_ENDPOINT, "")));
    // Asked for again while online, it is told so at once.
    const velda5_server_simple_ticket_info same{"another ticket", "another token", "localhost", backend.Port(), 1};
    EXPECT_EQ(velda5_server_simple_activate_ticket(&info, &same), VELDA5_SDK_INVALID_STATE);
    EXPECT_THAT(activations, SizeIs(2));
    EXPECT_EQ(velda5_server_get_connection_state(), ONLINE);
    EXPECT_EQ(backend.CountRequests(SessionControlServerApi::ActivateSession), 0u);
    velda5_server_disconnect();
    PumpUntil([] { return velda5_server_get_connection_state() == OFFLINE; });
}

} // namespace
} // namespace Quill::Testing
