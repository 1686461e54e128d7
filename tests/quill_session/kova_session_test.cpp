// The studio's session: its sign-in at the studio's dispatcher and authorization service, apart from the platform's,
// its refresh and sign-out, and what its exports answer while there is no session.

#include "support/kova_test.h"

#include <array>

namespace Quill::Testing {
namespace {

using namespace Velda::Api::Auth;

const std::string SIGN_IN_FAILED = "[Holmvik.Api.Auth.AuthorizationApi]->[Velda.Api.Auth.";
const Change ASKED_TO_DISCONNECT{DISCONNECTING, VELDA5_SUCCESS, "Disconnect called"};
constexpr uint64_t TOKEN_LIFETIME_MS = 3600'000;

class KovaSession : public KovaTest
{
protected:
    /// Has the session carry out a disconnect, which the calls in flight keep from ending.
    static void StartToDisconnect()
    {
        velda5_kova_disconnect();
        velda5_update();
        EXPECT_EQ(velda5_kova_get_connection_state(), DISCONNECTING);
    }
};

TEST_F(KovaSession, ADeveloperSignsInAtTheStudioAndNotAtThePlatform)
{
    EXPECT_EQ(velda5_kova_connect_developer("alice"), VELDA5_SDK_NOT_INITIALIZED);
    ASSERT_EQ(CreateKova(), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_kova_get_connection_state(), OFFLINE);

    ASSERT_EQ(velda5_kova_connect_developer("alice"), VELDA5_SUCCESS);
    EXPECT_THAT(TakeKovaChanges(), ElementsAre(Change{CONNECTING}));
    EXPECT_EQ(velda5_kova_connect_developer("bob"), VELDA5_SDK_INVALID_STATE);
    PumpUntil([] { return velda5_kova_get_connection_state() == ONLINE; });
    EXPECT_THAT(TakeKovaChanges(), ElementsAre(Change{ONLINE}));

    EXPECT_STREQ(velda5_kova_get_velda_user_id(), "user-alice");
    const std::string kernel_session_id = velda5_kova_get_kernel_session_id_string();
    const std::string alias = velda5_kova_get_kernel_session_id_visual_alias();
    EXPECT_EQ(alias.size(), 5u);
    EXPECT_THAT(kernel_session_id, AllOf(StartsWith(alias), Not(Eq(alias))));
    EXPECT_THAT(TakeLines("GLOBAL_CONTEXT"),
                IsSupersetOf(Texts{
                    "ADF/GLOBAL_CONTEXT/UPDATE:'ENVIRONMENT_ID' local", "ADF/GLOBAL_CONTEXT/UPDATE:'ROLE' GAME_CLIENT",
                    "ADF/GLOBAL_CONTEXT/UPDATE:'ACCOUNT_NAME' alice", "ADF/GLOBAL_CONTEXT/UPDATE:'USER_ID' user-alice",
                    "ADF/GLOBAL_CONTEXT/UPDATE:'KERNEL_SESSION_ID' " + kernel_session_id,
                    "ADF/GLOBAL_CONTEXT/UPDATE:'KSIVA' " + alias}));
    EXPECT_EQ(backend.CountRequests(EndpointDispatcherApi::GetEnvironmentInfo), 0u);
    EXPECT_EQ(backend.CountRequests(AuthorizationApi::SignInVelda), 0u);

    const std::string title = R"(title { title_id: "kova-title-id" title_secret: "the-title-secret" })";
    const std::string authorization = R"({ name: "Holmvik.Api.Auth.AuthorizationApi" version { major: 1 minor: 1 } })";
    EXPECT_EQ(backend.Requests(KovaDispatcherApi::GetEnvironmentInfo).at(0).message.ShortDebugString(),
              "authorization " + authorization + " " + title);
    EXPECT_THAT(backend.Requests(KovaAuthorizationApi::SignInVelda).at(0).message.data().ShortDebugString(),
                AllOf(StartsWith(title + " versions "), HasSubstr(" versions " + authorization),
                      EndsWith(R"( build_version: "1.2.3" build_platform: PLATFORM_WIN64 runtime_platform { })")));
    Settle();
    TakeLines();

    velda5_kova_disconnect();
    EXPECT_EQ(AwaitKovaEnd(), ASKED_TO_DISCONNECT);
    EXPECT_THAT(TakeLines("QUILL/CORE: disconnect"), ElementsAre("QUILL/CORE: disconnect client called"));
    EXPECT_THAT(TakeLines("REMOVE"),
                ElementsAre(EndsWith("'USER_ID'"), EndsWith("'ENVIRONMENT_ID'"), EndsWith("'ACCOUNT_NAME'")));
    const SignOutUserRequest sign_out = backend.Requests(KovaAuthorizationApi::SignOutUser).at(0).message;
    EXPECT_EQ(sign_out.request_context().token(), LastBearerToken(KovaAuthorizationApi::SignOutUser));
    EXPECT_EQ(sign_out.user_context().data().kernel_session_id(), kernel_session_id);
    EXPECT_STREQ(velda5_kova_get_velda_user_id(), "");
    EXPECT_EQ(velda5_kova_get_kernel_session_id_string(), kernel_session_id);
}

TEST_F(KovaSession, EachOfTheNineProvidersSendsItsCredentialAndRefusesAnEmptyOne)
{
    using Api = KovaAuthorizationApi;
    using Text = const char*;
    const struct
    {
        uint32_t (*connect)(Text);
        std::function<std::string()> sent;
        std::string credentials;
        std::string refusal;
    } providers[] = {
        {velda5_kova_connect_epic_online_services, CredentialsOf(Api::SignInEpicOnlineServices),
         R"(auth_access_token: "hush")", "Auth token is empty."},
        {velda5_kova_connect_xbox, CredentialsOf(Api::SignInXbox), R"(xsts_client_token: "hush")",
         "User token is empty."},
        {[](Text token) { return velda5_kova_connect_xbox_xstore(token, "hush2"); }, CredentialsOf(Api::SignInMsStore),
         R"(xsts_client_token: "hush" xstore_client_token: "hush2")", "User token is empty."},
        {[](Text token) { return velda5_kova_connect_xbox_xstore(token, nullptr); }, CredentialsOf(Api::SignInMsStore),
         R"(xsts_client_token: "hush")", "User token is empty."},
        {[](Text code) { return velda5_kova_connect_psn_code(code, 256); }, CredentialsOf(Api::SignInPsn),
         R"(auth_code: "hush" issuer_id: 256)", "User code is empty."},
        {[](Text code) { return velda5_kova_connect_psn_code(code, 0); }, CredentialsOf(Api::SignInPsn),
         R"(auth_code: "hush")", "User code is empty."},
        {velda5_kova_connect_psn_token, CredentialsOf(Api::SignInPsnToken), R"(id_token: "hush")",
         "User token is empty."},
        {velda5_kova_connect_nintendo, CredentialsOf(Api::SignInNintendo), R"(identity_token: "hush")",
         "User token is empty."},
        {velda5_kova_connect_stadia, CredentialsOf(Api::SignInStadia), R"(auth_access_token: "hush")",
         "Player jwt is empty."},
        // An empty ticket is sent as "[]".
        {[](Text any) {
             return velda5_kova_connect_steam(std::array<uint8_t, 3>{20, 0, 255}.data(), any ? 3 : 0);
         },
         CredentialsOf(Api::SignInSteam), R"(auth_session_ticket: "[20,0,255]")", ""},
        // A developer's login is the account's name, and no secret.
        {[](Text any) { return velda5_kova_connect_developer(any ? "alice" : nullptr); },
         CredentialsOf(Api::SignInVelda), R"(login: "alice")", "Internal login is empty."},
    };
    secrets.insert(secrets.end(), {"hush", "20,0,255"});
    CreateKova();

    for (const auto& provider : providers)
    {
        SCOPED_TRACE(provider.credentials);
        ASSERT_EQ(provider.connect("hush"), VELDA5_SUCCESS);
        PumpUntil([] { return velda5_kova_get_connection_state() == ONLINE; });
        EXPECT_EQ(provider.sent(), provider.credentials);
        velda5_kova_disconnect();
        AwaitKovaEnd();

        ASSERT_EQ(provider.connect(nullptr), VELDA5_SUCCESS);
        if (provider.refusal.empty())
        {
            PumpUntil([] { return velda5_kova_get_connection_state() == ONLINE; });
            EXPECT_EQ(provider.sent(), R"(auth_session_ticket: "[]")");
            velda5_kova_disconnect();
            AwaitKovaEnd();
            continue;
        }
        EXPECT_EQ(AwaitKovaEnd(), (Change{DISCONNECTING, VELDA5_SDK_INVALID_PARAMETER, provider.refusal}));
        EXPECT_EQ(provider.sent(), provider.credentials);
    }
    EXPECT_EQ(velda5_kova_connect_steam(nullptr, 1), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_kova_get_connection_state(), OFFLINE);
    EXPECT_THAT(TakeLines("SignInVeldaRequest"), ElementsAre(Not(HasSubstr("alice"))));
}

TEST_F(KovaSession, TheKindOfTheEnvironmentSelectsTheDispatcher)
{
    const ScopedVariable studio_setting{"VELDA5_KOVA_STUDIO_HOST", ""};
    const ScopedVariable staging_setting{"VELDA5_KOVA_STAGING_HOST", ""};
    const struct
    {
        uint32_t kind;
        const ScopedVariable& selected;
    } kinds[] = {
        {VELDA5_KOVA_ENVIRONMENT_DEFAULT, kova_dispatcher_setting},
        {VELDA5_KOVA_ENVIRONMENT_STUDIO, studio_setting},
        {VELDA5_KOVA_ENVIRONMENT_STAGING, staging_setting},
        {7, kova_dispatcher_setting},
    };
    for (const auto& each : kinds)
    {
        SCOPED_TRACE(each.kind);
        // Only the selected setting is a dispatcher; with the others the session could not be made.
        for (const ScopedVariable* setting : {&kova_dispatcher_setting, &studio_setting, &staging_setting})
            setting->Set(setting == &each.selected ? backend.Address() : "");
        kova_environment.kind = each.kind;
        Restart();

        SignInKova("alice");
        EXPECT_STREQ(velda5_kova_get_velda_user_id(), "user-alice");
    }
    EXPECT_EQ(backend.CountRequests(KovaDispatcherApi::GetEnvironmentInfo), 4u);

    kova_environment.kind = VELDA5_KOVA_ENVIRONMENT_STUDIO;
    studio_setting.Set("localhost:0");
    Restart();
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_EQ(CreateKova(), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_kova_xbox_xstore_custom_dev_string_create_once(nullptr, nullptr), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_THAT(TakeLines("ERROR"), AllOf(SizeIs(2), Each("QUILL/CORE,ERROR: authorization init failed!")));
    }
    EXPECT_EQ(velda5_kova_connect_developer("alice"), VELDA5_SDK_NOT_INITIALIZED);
}

TEST_F(KovaSession, WithoutASessionEveryExportGivesItsEmptyResult)
{
    const auto try_everything = [](uint32_t created) {
        EXPECT_EQ(velda5_kova_connect_developer("alice"), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_kova_connect_steam(nullptr, 1), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_kova_connect_epic_online_services("t"), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_kova_connect_xbox("t"), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_kova_connect_xbox_xstore("t", "s"), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_kova_connect_psn_token("t"), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_kova_connect_psn_code("t", 1), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_kova_connect_nintendo("t"), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_kova_connect_stadia("t"), VELDA5_SDK_NOT_INITIALIZED);
        velda5_kova_disconnect();
        EXPECT_EQ(velda5_kova_get_connection_state(), OFFLINE);
        EXPECT_STREQ(velda5_kova_get_velda_user_id(), "");
        EXPECT_STREQ(velda5_kova_get_kernel_session_id_string(), "");
        EXPECT_STREQ(velda5_kova_get_kernel_session_id_visual_alias(), "");
        EXPECT_EQ(velda5_kova_xbox_xstore_custom_dev_string_request("t", nullptr), VELDA5_SDK_NOT_INITIALIZED);
        velda5_kova_xbox_xstore_custom_dev_string_disconnect();
        EXPECT_EQ(velda5_kova_xbox_xstore_custom_dev_string_get_connection_state(), OFFLINE);
        EXPECT_EQ(CreateKova(), created);
    };

    velda5_term();
    try_everything(VELDA5_SDK_NOT_INITIALIZED);
    Restart();
    // The platform's session of one kind takes nothing from the studio's.
    ASSERT_EQ(velda5_xbox_xstore_custom_dev_string_create_once(nullptr, nullptr), VELDA5_SUCCESS);
    TakeLines();
    try_everything(VELDA5_SUCCESS);

    velda5_kova_disconnect();
    EXPECT_THAT(TakeLines("QUILL/"), ElementsAre("QUILL/CORE: disconnect client called"));
    EXPECT_EQ(backend.CountRequests(), 0u);
}

TEST_F(KovaSession, ANullSecretIsEmptyAndTheCallbackIsKept)
{
    ASSERT_EQ(velda5_kova_create_once(nullptr, nullptr), VELDA5_SUCCESS);
    EXPECT_EQ(CreateKova(), VELDA5_SDK_BUSY);
    ASSERT_EQ(velda5_kova_connect_developer("alice"), VELDA5_SUCCESS);
    PumpUntil([] { return velda5_kova_get_connection_state() == ONLINE; });

    EXPECT_THAT(TakeKovaChanges(), IsEmpty());
    EXPECT_EQ(backend.Requests(KovaDispatcherApi::GetEnvironmentInfo).at(0).message.title().title_secret(), "");
}

TEST_F(KovaSession, TheStateCallbackMayDisconnectAndConnectAgain)
{
    CreateKova();
    on_kova_change = [](const Change& change) {
        if (change.state == ONLINE)
            velda5_kova_disconnect();
        else if (change.state == OFFLINE && velda5_kova_get_kernel_session_id_string()[0] != '\0')
        {
            on_kova_change = nullptr;
            EXPECT_EQ(velda5_kova_connect_developer("bob"), VELDA5_SUCCESS);
        }
    };

    velda5_kova_connect_developer("alice");
    PumpUntil([] { return velda5_kova_get_connection_state() == ONLINE; });

    EXPECT_THAT(TakeKovaChanges(), ElementsAre(Change{CONNECTING}, Change{ONLINE}, ASKED_TO_DISCONNECT, Change{OFFLINE},
                                               Change{CONNECTING}, Change{ONLINE}));
    EXPECT_STREQ(velda5_kova_get_velda_user_id(), "user-bob");
    EXPECT_EQ(backend.CountRequests(KovaAuthorizationApi::SignOutUser), 1u);
    Settle();
}

TEST_F(KovaSession, TheTokenIsRefreshedWhenTheBackendHasSaidAndAFailedRefreshEndsTheSession)
{
    // More milliseconds than 32 bits hold.
    constexpr int32_t THIRTY_DAYS = 30 * 24 * 3600;
    SignInKova("alice");
    const auto refreshes_after = [&](uint64_t ms) {
        clock.Advance(ms);
        Settle();
        return backend.CountRequests(KovaAuthorizationApi::RefreshUser);
    };
    std::string new_token;
    backend.Next(KovaAuthorizationApi::RefreshUser).Edit([&](auto& response) {
        new_token = response.request_context().token();
        response.set_refresh_after_seconds(THIRTY_DAYS);
    });

    EXPECT_EQ(refreshes_after(TOKEN_LIFETIME_MS - 1), 0u);
    EXPECT_EQ(refreshes_after(1), 1u);
    const RefreshUserRequest refresh = backend.Requests(KovaAuthorizationApi::RefreshUser).at(0).message;
    EXPECT_EQ(refresh.request_context().token(), LastBearerToken(KovaAuthorizationApi::RefreshUser));
    EXPECT_EQ(refresh.user_context().data().user_identity(), "user-alice");

    backend.Next(KovaAuthorizationApi::RefreshUser).Fail(VELDA5_UNAUTHENTICATED, "expired");
    EXPECT_EQ(refreshes_after(THIRTY_DAYS * 1000ull - 1), 1u);
    EXPECT_EQ(refreshes_after(1), 2u);
    EXPECT_EQ(LastBearerToken(KovaAuthorizationApi::RefreshUser), new_token);
    EXPECT_EQ(AwaitKovaEnd(),
              (Change{DISCONNECTING, VELDA5_UNAUTHENTICATED, SIGN_IN_FAILED + "RefreshUserResponse expired]"}));
    EXPECT_EQ(backend.CountRequests(KovaAuthorizationApi::SignOutUser), 1u);
    EXPECT_EQ(backend.CountRequests(AuthorizationApi::RefreshUser), 0u);
}

TEST_F(KovaSession, ASignInThatFailsEndsTheSessionWithItsReasonAndSendsNoSignOut)
{
    const struct
    {
        std::function<void()> spoil;
        uint32_t code;
        std::string message;
    } cases[] = {
        {[&] {
             backend.Next(KovaDispatcherApi::GetEnvironmentInfo).Edit([](auto& response) {
                 response.mutable_environment()->set_status(
                     Velda::Api::EndpointDispatcher::ENVIRONMENT_STATUS_MAINTENANCE);
             });
         },
         122, ""},
        {[&] {
             backend.Next(KovaDispatcherApi::GetEnvironmentInfo).Edit([](auto& response) {
                 response.mutable_environment()->mutable_endpoint()->set_name("Velda.Api.Auth.AuthorizationApi");
             });
         },
         122, ""},
        {[&] { backend.Next(KovaAuthorizationApi::SignInVelda).Fail(403, "no"); }, 403,
         SIGN_IN_FAILED + "SignInVeldaResponse no]"},
        {[&] {
             backend.Next(KovaAuthorizationApi::SignInVelda).Edit([](auto& response) {
                 response.mutable_data()->clear_endpoints();
             });
         },
         121, "No available Endpoints."},
    };
    CreateKova();
    for (const auto& each : cases)
    {
        each.spoil();
        velda5_kova_connect_developer("alice");
        PumpUntil([] { return velda5_kova_get_connection_state() == OFFLINE; });

        EXPECT_THAT(TakeKovaChanges(),
                    ElementsAre(Change{CONNECTING}, Change{DISCONNECTING, each.code, each.message}, Change{OFFLINE}));
        EXPECT_STREQ(velda5_kova_get_velda_user_id(), "");
    }
    EXPECT_EQ(backend.CountRequests(KovaAuthorizationApi::SignInVelda), 2u);
    EXPECT_EQ(backend.CountRequests(KovaAuthorizationApi::SignOutUser), 0u);
}

TEST_F(KovaSession, ALateAnswerForOnePlayerChangesNothingForTheNext)
{
    CreateKova();
    auto dispatchers_answer = backend.Next(KovaDispatcherApi::GetEnvironmentInfo).Hold();
    auto alices_answer = backend.Next(KovaAuthorizationApi::SignInVelda).Hold();
    auto bobs_answer = backend.Next(KovaAuthorizationApi::SignInVelda).Hold();

    // A dispatcher's answer after its connection has ended signs nobody in, and ends nothing.
    velda5_kova_connect_developer("nobody");
    PumpUntil([&] { return dispatchers_answer.HasArrived(); });
    StartToDisconnect();
    dispatchers_answer.Edit([](auto& response) { response.clear_environment(); }).Release();
    AwaitKovaEnd();

    velda5_kova_connect_developer("alice");
    PumpUntil([&] { return alices_answer.HasArrived(); });
    StartToDisconnect();
    ASSERT_EQ(velda5_kova_connect_developer("bob"), VELDA5_SUCCESS);
    PumpUntil([&] { return bobs_answer.HasArrived(); });

    alices_answer.Release();
    PumpUntil([&] { return !TakeLines("SignInVeldaResponse").empty(); });
    velda5_update();
    EXPECT_EQ(velda5_kova_get_connection_state(), CONNECTING);
    EXPECT_STREQ(velda5_kova_get_velda_user_id(), "");

    bobs_answer.Release();
    PumpUntil([] { return velda5_kova_get_connection_state() == ONLINE; });
    EXPECT_STREQ(velda5_kova_get_velda_user_id(), "user-bob");
    EXPECT_THAT(TakeKovaChanges(), ElementsAre(Change{CONNECTING}, ASKED_TO_DISCONNECT, Change{OFFLINE},
                                               Change{CONNECTING}, Change{ONLINE}));
}

} // namespace
} // namespace Quill::Testing
