// A player's session from end to end: the providers, the refresh, the sign-out, and the ways in which each goes wrong.

#include "support/backend_test.h"

#include <algorithm>

namespace Quill::Testing {
namespace {

using namespace Velda::Api::Auth;
using namespace Velda::Api::EndpointDispatcher;

const std::string SIGN_IN_FAILED = "[Velda.Api.Auth.AuthorizationApi]->[Velda.Api.";
const Change ASKED_TO_DISCONNECT{DISCONNECTING, VELDA5_SUCCESS, "Disconnect called"};
constexpr uint64_t TOKEN_LIFETIME_MS = 3600'000;

class Sessions : public BackendTest
{
protected:
    /// Has the client carry out a disconnect, which the calls in flight keep from ending.
    void StartToDisconnect(velda5_session* client)
    {
        velda5_client_disconnect(client);
        velda5_update();
        EXPECT_EQ(velda5_client_get_connection_state(client), DISCONNECTING);
    }
};

TEST_F(Sessions, APlayerSignsInAndOut)
{
    EditNextSignIn([&](auto& answer) { answer.set_date(clock.UtcTimeMs() + 5000); });
    auto* alice = CreateClient();

    ASSERT_EQ(velda5_client_connect_developer(alice, "alice"), VELDA5_SUCCESS);
    EXPECT_THAT(TakeChanges(alice), ElementsAre(Change{CONNECTING}));
    EXPECT_EQ(velda5_client_connect_developer(alice, "bob"), VELDA5_SDK_INVALID_STATE);
    PumpUntilState(alice, ONLINE);
    EXPECT_EQ(velda5_client_connect_developer(alice, "bob"), VELDA5_SDK_INVALID_STATE);

    const std::string kernel_session_id = velda5_client_get_kernel_session_id_string(alice);
    const std::string external_token = velda5_client_get_velda_user_external_identity_token(alice);
    EXPECT_STREQ(velda5_client_get_velda_user_id(alice), "user-alice");
    EXPECT_EQ(velda5_client_get_kernel_session_id_visual_alias(alice), kernel_session_id.substr(0, 5));
    EXPECT_THAT(backend.Secrets(), Contains(external_token));
    EXPECT_EQ(velda5_get_velda_backend_time_offset(), 5000);
    EXPECT_THAT(TakeLines("GLOBAL_CONTEXT"),
                IsSupersetOf(Texts{
                    "ADF/GLOBAL_CONTEXT/UPDATE:'ENVIRONMENT_ID' local", "ADF/GLOBAL_CONTEXT/UPDATE:'ROLE' GAME_CLIENT",
                    "ADF/GLOBAL_CONTEXT/UPDATE:'ACCOUNT_NAME' alice", "ADF/GLOBAL_CONTEXT/UPDATE:'USER_ID' user-alice",
                    "ADF/GLOBAL_CONTEXT/UPDATE:'KERNEL_SESSION_ID' " + kernel_session_id,
                    "ADF/GLOBAL_CONTEXT/UPDATE:'KSIVA' " + kernel_session_id.substr(0, 5)}));
    Settle();
    TakeLines();

    velda5_client_disconnect(alice);
    PumpUntilState(alice, OFFLINE);

    EXPECT_THAT(TakeChanges(alice), ElementsAre(Change{ONLINE}, ASKED_TO_DISCONNECT, Change{OFFLINE}));
    EXPECT_THAT(TakeLines("QUILL/"),
                ElementsAre("QUILL/CORE: disconnect client called",
                            "QUILL/SESSION:session disconnect queued. Message (Disconnect called)",
                            "QUILL/SESSION:session disconnected with message (Disconnect called)",
                            "QUILL/SESSION:SESSION_SHUTDOWN", "QUILL/ADF:ADF_FORCE_DUMP",
                            "QUILL/CORE:Backend session disconnected with code (0) and message (Disconnect called)"));
    EXPECT_THAT(TakeLines("REMOVE"),
                ElementsAre(EndsWith("'USER_ID'"), EndsWith("'ENVIRONMENT_ID'"), EndsWith("'ACCOUNT_NAME'")));
    const SignOutUserRequest sign_out = backend.Requests(AuthorizationApi::SignOutUser).at(0).message;
    EXPECT_EQ(sign_out.request_context().token(), LastBearerToken(AuthorizationApi::SignOutUser));
    EXPECT_EQ(sign_out.user_context().data().kernel_session_id(), kernel_session_id);
    EXPECT_STREQ(velda5_client_get_velda_user_id(alice), "");
    EXPECT_EQ(velda5_client_get_kernel_session_id_string(alice), kernel_session_id);
    EXPECT_EQ(velda5_client_get_velda_user_external_identity_token(alice), external_token);
}

TEST_F(Sessions, TheSignInTellsTheTitleTheBuildAndTheVersions)
{
    SignIn(CreateClient({{"Velda.Plugins.Api.Z", 1, 1}, {"Velda.Plugins.Api.", 2, 0}, {"Velda.Plugins.Api.Z", 3, 4}}),
           "alice");

    const std::string title = R"(title { title_id: "title-id" title_secret: "the-title-secret" })";
    const std::string authorization = R"({ name: "Velda.Api.Auth.AuthorizationApi" version { major: 5 minor: 4 } })";
    EXPECT_EQ(backend.Requests(EndpointDispatcherApi::GetEnvironmentInfo).at(0).message.ShortDebugString(),
              "authorization " + authorization + " " + title);
    EXPECT_EQ(
        backend.Requests(AuthorizationApi::SignInVelda).at(0).message.data().ShortDebugString(),
        title + R"( versions { name: "Velda.Api.AbstractData.AbstractDataApi" version { major: 6 } })" + " versions " +
            authorization +
            R"( versions { name: "Velda.Api.Challenges.ChallengesApi" version { major: 1 } })"
            R"( versions { name: "Velda.Api.Diagnostics.DiagnosticsApi" version { major: 5 } })"
            R"( versions { name: "Velda.Api.Facts.FactsApi" version { major: 5 minor: 1 } })"
            R"( versions { name: "Velda.Api.GameConfiguration.GameConfigurationApi" version { major: 1 minor: 1 } })"
            R"( versions { name: "Velda.Api.Leaderboards.LeaderboardsApi" version { major: 1 minor: 2 } })"
            R"( versions { name: "Velda.Api.Presence.PresenceApi" version { major: 5 } })"
            R"( versions { name: "Velda.Api.Push.PushServiceStub" version { major: 5 } })"
            R"( versions { name: "Velda.Api.Rating.RatingApi" version { major: 1 minor: 1 } })"
            R"( versions { name: "Velda.Api.SessionControl.SessionControlClientApi" version { major: 5 } })"
            R"( versions { name: "Velda.Api.Telemetry.TelemetryApi" version { major: 5 minor: 1 } })"
            R"( versions { name: "Velda.Api.User.EconomyApi" version { major: 5 minor: 3 } })"
            R"( versions { name: "Velda.Api.User.UserApi" version { major: 5 } })"
            R"( versions { name: "Velda.Api.User.Vix.VixEconomyApi" version { major: 1 minor: 2 } })"
            R"( versions { name: "Velda.Api.UserReports.UserReportsApi" version { major: 5 } })"
            R"( versions { name: "Velda.Api.Vix.VixTournaments.VixTournamentsApi" version { major: 1 } })"
            R"( versions { name: "Velda.Plugins.Api." version { major: 2 } })"
            R"( versions { name: "Velda.Plugins.Api.Z" version { major: 3 minor: 4 } })"
            R"( build_version: "1.2.3" build_platform: PLATFORM_WIN64 runtime_platform { })");
}

TEST_F(Sessions, EachProviderSendsItsCredentialAndRefusesAnEmptyOne)
{
    using Api = AuthorizationApi;
    using Client = velda5_session*;
    using Text = const char*;
    const struct
    {
        uint32_t (*connect)(Client, Text);
        std::function<std::string()> sent;
        std::string credentials;
        std::string refusal;
    } providers[] = {
        {velda5_client_connect_epic_online_services, CredentialsOf(Api::SignInEpicOnlineServices),
         R"(auth_access_token: "hush")", "Auth token is empty."},
        {[](Client client, Text token) { return velda5_client_connect_xbox(client, token, "unread"); },
         CredentialsOf(Api::SignInXbox), R"(xsts_client_token: "hush")", "User token is empty."},
        {[](Client client, Text token) { return velda5_client_connect_xbox_xstore(client, token, "unread", "hush2"); },
         CredentialsOf(Api::SignInMsStore), R"(xsts_client_token: "hush" xstore_client_token: "hush2")",
         "User token is empty."},
        {[](Client client, Text code) { return velda5_client_connect_psn_code(client, code, 256); },
         CredentialsOf(Api::SignInPsn), R"(auth_code: "hush" issuer_id: 256)", "User code is empty."},
        {velda5_client_connect_psn_token, CredentialsOf(Api::SignInPsnToken), R"(id_token: "hush")",
         "User token is empty."},
        {velda5_client_connect_nintendo, CredentialsOf(Api::SignInNintendo), R"(identity_token: "hush")",
         "User token is empty."},
        {velda5_client_connect_stadia, CredentialsOf(Api::SignInStadia), R"(auth_access_token: "hush")",
         "Player jwt is empty."},
        {[](Client client, Text nonce) { return velda5_client_connect_oculus(client, nonce, 12'345'678'901'234); },
         CredentialsOf(Api::SignInOculus), R"(nonce: "hush" user_id: 12345678901234)", ""},
        {[](Client client, Text any) {
             return velda5_client_connect_steam(client, std::array<uint8_t, 3>{20, 0, 255}.data(), any ? 3 : 0);
         },
         CredentialsOf(Api::SignInSteam), R"(auth_session_ticket: "[20,0,255]")", ""},
        // A developer's login is the account's name, and no secret.
        {[](Client client, Text any) { return velda5_client_connect_developer(client, any ? "alice" : nullptr); },
         CredentialsOf(Api::SignInVelda), R"(login: "alice")", "Internal login is empty."},
    };
    secrets.insert(secrets.end(), {"hush", "20,0,255"});
    auto* client = CreateClient();

    for (const auto& provider : providers)
    {
        SCOPED_TRACE(provider.credentials);
        ASSERT_EQ(provider.connect(client, "hush"), VELDA5_SUCCESS);
        PumpUntilState(client, ONLINE);
        EXPECT_EQ(provider.sent(), provider.credentials);
        velda5_client_disconnect(client);
        AwaitEnd(client);

        if (provider.refusal.empty())
            continue;
        ASSERT_EQ(provider.connect(client, nullptr), VELDA5_SUCCESS);
        EXPECT_EQ(AwaitEnd(client), (Change{DISCONNECTING, VELDA5_SDK_INVALID_PARAMETER, provider.refusal}));
        EXPECT_EQ(provider.sent(), provider.credentials);
    }
    EXPECT_THAT(TakeLines("SignInVeldaRequest"), ElementsAre(Not(HasSubstr("alice"))));
}

TEST_F(Sessions, AnEmptySteamTicketAndAnEmptyNonceAreSent)
{
    auto* client = CreateClient();
    EXPECT_EQ(velda5_client_connect_steam(client, nullptr, 1), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_client_connect_steam(client, nullptr, 0), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_client_connect_oculus(CreateClient(), nullptr, 0xFFFF'FFFF), VELDA5_SUCCESS);
    Settle();

    EXPECT_EQ(CredentialsOf(AuthorizationApi::SignInSteam)(), R"(auth_session_ticket: "[]")");
    EXPECT_EQ(CredentialsOf(AuthorizationApi::SignInOculus)(), "user_id: 4294967295");
}

TEST_F(Sessions, APrimaryTokenSignsASecondSessionIn)
{
    auto* second = CreateClient();
    char* token = velda5_client_create_primary_token(second);
    EXPECT_STREQ(token, "");
    velda5_client_primary_token_release(token);

    velda5_client_connect_secondary(second, "////");
    EXPECT_EQ(AwaitEnd(second), (Change{DISCONNECTING, VELDA5_SDK_INVALID_PARAMETER, "Invalid primary token."}));
    EXPECT_EQ(backend.CountRequests(AuthorizationApi::SignInSecondary), 0u);

    token = velda5_client_create_primary_token(SignIn("alice"));
    secrets.push_back(token);
    velda5_client_connect_secondary(second, token);
    velda5_client_primary_token_release(token);
    PumpUntilState(second, ONLINE);

    EXPECT_STREQ(velda5_client_get_velda_user_id(second), "user-alice");
    EXPECT_THAT(TakeLines("SignInSecondaryRequest"), ElementsAre(Not(HasSubstr("user_context"))));
}

TEST_F(Sessions, ASignInThatTheBackendSpoilsEndsWithItsReason)
{
    const auto dispatcher = [&](void (*edit)(EnvironmentInfo&)) {
        return [=, this] {
            backend.Next(EndpointDispatcherApi::GetEnvironmentInfo).Edit([=](auto& response) {
                edit(*response.mutable_environment());
            });
        };
    };
    const struct
    {
        std::function<void()> spoil;
        uint32_t code;
        std::string message;
    } cases[] = {
        {dispatcher([](auto& info) { info.set_status(ENVIRONMENT_STATUS_MAINTENANCE); }), 122, ""},
        {dispatcher([](auto& info) { info.mutable_endpoint()->set_name("Other"); }), 122, ""},
        {dispatcher([](auto& info) { info.mutable_endpoint()->set_port(65536); }), 121, "invalid auth endpoint."},
        {dispatcher([](auto& info) { info.mutable_endpoint()->set_ip("evil.test/?localhost"); }), 121,
         "invalid auth endpoint."},
        {[&] { backend.Next(EndpointDispatcherApi::GetEnvironmentInfo).Fail(14, "down"); }, 14,
         SIGN_IN_FAILED + "EndpointDispatcher.GetEnvironmentInfoResponse down]"},
        {[&] { backend.Next(AuthorizationApi::SignInVelda).Fail(403, ""); }, 403,
         SIGN_IN_FAILED + "Auth.SignInVeldaResponse ]"},
        {[&] { backend.Next(AuthorizationApi::SignInVelda).Truncate(); }, 105,
         SIGN_IN_FAILED + "Auth.SignInVeldaResponse damaged reply.]"},
        {[&] { EditNextSignIn([](auto& answer) { answer.clear_endpoints(); }); }, 121, "No available Endpoints."},
    };
    for (const auto& each : cases)
    {
        auto* client = CreateClient();
        each.spoil();

        velda5_client_connect_developer(client, "alice");
        PumpUntilState(client, OFFLINE);

        EXPECT_THAT(TakeChanges(client),
                    ElementsAre(Change{CONNECTING}, Change{DISCONNECTING, each.code, each.message}, Change{OFFLINE}));
        EXPECT_STREQ(velda5_client_get_velda_user_id(client), "");
    }
    EXPECT_EQ(backend.CountRequests(AuthorizationApi::SignInVelda), 3u);
    EXPECT_EQ(backend.CountRequests(AuthorizationApi::SignOutUser), 0u);
}

TEST_F(Sessions, ABadEndpointCostsItsServiceButAPluginsGoesToTheGameAsWritten)
{
    EditNextSignIn([](auto& answer) {
        for (EndpointInfo& endpoint : *answer.mutable_endpoints())
        {
            endpoint.set_ip("host/path");
            endpoint.set_scheme(ENDPOINT_SCHEME_UDP);
        }
    });
    auto* alice = SignIn(CreateClient({{"Velda.Plugins.Api.Chat", 1, 0}}), "alice");

    EXPECT_EQ(ReadBoard(alice), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    auto* known = velda5_client_get_plugin_endpoint(alice, "Velda.Plugins.Api.Chat");
    auto* unknown = velda5_client_get_plugin_endpoint(alice, nullptr);
    EXPECT_THAT(known, Pointee(FieldsAre(StrEq("host/path"), backend.Port(), 0)));
    EXPECT_THAT(unknown, Pointee(FieldsAre(StrEq(""), 0, 1)));
    velda5_release_plugin_endpoint(known);
    velda5_release_plugin_endpoint(unknown);
}

TEST_F(Sessions, TheTokenIsRefreshedWhenTheBackendHasSaid)
{
    // More milliseconds than 32 bits hold.
    constexpr int32_t THIRTY_DAYS = 30 * 24 * 3600;
    auto* alice = SignIn("alice");
    const auto refreshes_after = [&](uint64_t ms) {
        clock.Advance(ms);
        Settle();
        return backend.CountRequests(AuthorizationApi::RefreshUser);
    };
    std::string new_token;
    backend.Next(AuthorizationApi::RefreshUser).Edit([&](auto& response) {
        new_token = response.request_context().token();
        response.set_refresh_after_seconds(THIRTY_DAYS);
    });

    EXPECT_EQ(refreshes_after(TOKEN_LIFETIME_MS - 1), 0u);
    EXPECT_EQ(refreshes_after(1), 1u);
    EXPECT_EQ(Await(ReadBoard(alice)).code, VELDA5_SUCCESS);
    EXPECT_EQ(LastBearerToken(LeaderboardsApi::GetLeaderboards), new_token);
    EXPECT_NE(LastBearerToken(AuthorizationApi::RefreshUser), new_token);

    backend.Next(AuthorizationApi::RefreshUser).Fail(VELDA5_UNAUTHENTICATED, "expired");
    EXPECT_EQ(refreshes_after(THIRTY_DAYS * 1000ull - 1), 1u);
    EXPECT_EQ(refreshes_after(1), 2u);
    EXPECT_EQ(AwaitEnd(alice),
              (Change{DISCONNECTING, VELDA5_UNAUTHENTICATED, SIGN_IN_FAILED + "Auth.RefreshUserResponse expired]"}));
}

TEST_F(Sessions, WithoutATokenOrASignatureThereIsNoRefreshAndNoSignOut)
{
    EditNextSignIn([](auto& answer) { answer.clear_request_context(); });
    SignIn("alice");
    EXPECT_THAT(TakeAssertions(), ElementsAre("!response.request_context().token().empty()"));
    EditNextSignIn([](auto& answer) { answer.mutable_user_context()->clear_signature(); });
    auto* bob = SignIn("bob");

    UpdateAfter(TOKEN_LIFETIME_MS);
    EXPECT_EQ(velda5_disconnect_everything(), VELDA5_SUCCESS);

    EXPECT_EQ(AwaitEnd(bob), (Change{DISCONNECTING, VELDA5_SUCCESS, "Shutdown called"}));
    EXPECT_EQ(backend.CountRequests(AuthorizationApi::RefreshUser), 0u);
    EXPECT_EQ(backend.CountRequests(AuthorizationApi::SignOutUser), 0u);
}

TEST_F(Sessions, ADisconnectBeforeTheFirstFrameOrFromACallbackKeepsItsReason)
{
    auto* client = CreateClient();
    velda5_client_disconnect(client);
    velda5_update();
    EXPECT_THAT(TakeChanges(client), IsEmpty());

    velda5_client_connect_developer(client, "alice");
    velda5_client_disconnect(client);
    EXPECT_EQ(AwaitEnd(client), ASKED_TO_DISCONNECT);

    for (const uint32_t state : {CONNECTING, ONLINE})
    {
        on_change = [&](auto*, const Change& change) {
            if (change.state == state)
                velda5_client_disconnect(client);
        };
        velda5_client_connect_developer(client, "alice");
        EXPECT_EQ(AwaitEnd(client), ASKED_TO_DISCONNECT);
    }
    EXPECT_EQ(backend.CountRequests(EndpointDispatcherApi::GetEnvironmentInfo), 1u);
    EXPECT_EQ(backend.CountRequests(AuthorizationApi::SignOutUser), 1u);
}

TEST_F(Sessions, ACallbackMayConnectAgainAndCreateSessions)
{
    for (const uint32_t state : {DISCONNECTING, OFFLINE})
    {
        auto* client = CreateClient();
        velda5_client_connect_developer(client, "alice");
        velda5_client_disconnect(client);
        on_change = [&](auto*, const Change& change) {
            if (change.state != state)
                return;
            on_change = nullptr;
            EXPECT_TRUE(CreateClient() && CreateClient());
            EXPECT_EQ(velda5_client_connect_developer(client, "bob"), VELDA5_SUCCESS);
        };

        PumpUntilState(client, ONLINE);

        EXPECT_THAT(TakeChanges(client), ElementsAre(Change{CONNECTING}, ASKED_TO_DISCONNECT, FieldsAre(OFFLINE, 0, _),
                                                     Change{CONNECTING}, Change{ONLINE}));
        EXPECT_STREQ(velda5_client_get_velda_user_id(client), "user-bob");
        Settle();
    }
}

TEST_F(Sessions, APlayerWhoIsThrownOutCanReconnectWhenToldOfflineButNoEarlier)
{
    auto* alice = SignIn("alice");
    std::vector<uint32_t> answers;
    on_change = [&](auto*, const Change& change) {
        if (change.state == DISCONNECTING || change.state == OFFLINE)
            answers.push_back(velda5_client_connect_developer(alice, "alice"));
    };

    backend.Next(LeaderboardsApi::GetLeaderboards).Fail(VELDA5_AUTHORIZATION_DOUBLE_SIGN_IN);
    Await(ReadBoard(alice));
    PumpUntilState(alice, CONNECTING);
    PumpUntilState(alice, ONLINE);

    EXPECT_THAT(answers, ElementsAre(VELDA5_SDK_INVALID_STATE, VELDA5_SUCCESS));
}

TEST_F(Sessions, ALateAnswerOfTheDispatcherDoesNotEndTheNextConnection)
{
    const auto first = backend.Next(EndpointDispatcherApi::GetEnvironmentInfo).Hold();
    const auto second = backend.Next(EndpointDispatcherApi::GetEnvironmentInfo).Hold();
    auto* client = CreateClient();
    velda5_client_connect_developer(client, "alice");
    PumpUntil([&] { return first.HasArrived(); });
    StartToDisconnect(client);
    velda5_client_connect_developer(client, "bob");
    PumpUntil([&] { return second.HasArrived(); });

    first.Edit([](auto& response) { response.clear_environment(); }).Release();
    PumpUntil([&] { return !TakeLines("GetEnvironmentInfoResponse").empty(); });
    second.Release();
    PumpUntil([&] { return velda5_client_get_connection_state(client) != CONNECTING; });

    EXPECT_STREQ(velda5_client_get_velda_user_id(client), "user-bob");
}

TEST_F(Sessions, ALateSignInAnswerDoesNotSignInThePreviousPlayer)
{
    auto alices_answer = backend.Next(AuthorizationApi::SignInVelda).Hold();
    auto bobs_answer = backend.Next(AuthorizationApi::SignInVelda).Hold();
    auto* client = CreateClient();
    velda5_client_connect_developer(client, "alice");
    PumpUntil([&] { return alices_answer.HasArrived(); });
    StartToDisconnect(client);
    ASSERT_EQ(velda5_client_connect_developer(client, "bob"), VELDA5_SUCCESS);
    PumpUntil([&] { return bobs_answer.HasArrived(); });

    alices_answer.Release();
    PumpUntil([&] { return !TakeLines("SignInVeldaResponse").empty(); });
    velda5_update();
    EXPECT_EQ(velda5_client_get_connection_state(client), CONNECTING);

    bobs_answer.Release();
    PumpUntilState(client, ONLINE);
    EXPECT_STREQ(velda5_client_get_velda_user_id(client), "user-bob");
}

TEST_F(Sessions, NoOutcomeOfAnEarlierConnectionTouchesTheNextOne)
{
    auto* client = SignIn("alice");
    auto refresh = backend.Next(AuthorizationApi::RefreshUser).Hold();
    auto read = backend.Next(LeaderboardsApi::GetLeaderboards).Hold().Fail(VELDA5_AUTHORIZATION_DOUBLE_SIGN_IN, "");
    auto sign_out = backend.Next(AuthorizationApi::SignOutUser).Hold().Fail(VELDA5_UNAUTHENTICATED, "");
    ReadBoard(client);
    UpdateAfter(TOKEN_LIFETIME_MS);
    WaitUntil([&] { return refresh.HasArrived() && read.HasArrived(); });
    StartToDisconnect(client);

    // In the very next frame, while all three are on their way.
    ASSERT_EQ(velda5_client_connect_developer(client, "bob"), VELDA5_SUCCESS);
    PumpUntil([&] { return velda5_client_get_connection_state(client) != CONNECTING; });
    refresh.Release();
    read.Release();
    sign_out.Release();
    Settle();

    EXPECT_EQ(Await().code, VELDA5_AUTHORIZATION_DOUBLE_SIGN_IN);
    EXPECT_EQ(Await(ReadBoard(client)).code, VELDA5_SUCCESS) << "the token must be Bob's";
    EXPECT_THAT(TakeChanges(client),
                ElementsAre(ASKED_TO_DISCONNECT, Change{OFFLINE}, Change{CONNECTING}, Change{ONLINE}));
}

} // namespace
} // namespace Quill::Testing
