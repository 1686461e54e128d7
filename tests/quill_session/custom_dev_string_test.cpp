// The session that fetches the custom developer string.

#include "support/kova_test.h"

#include <ostream>
#include <utility>

namespace Quill::Testing {
namespace {

/// The platform's session or the studio's: the same exchange on other paths, through exports of their own.
struct Kind
{
    const char* name;
    const char* title_id;
    uint32_t (*create)(const char* title_secret, velda5_session_state_callback state_callback);
    uint32_t (*request)(const char* xsts_token, velda5_custom_dev_string_callback callback);
    void (*disconnect)();
    uint32_t (*get_connection_state)();
    Method<Velda::Api::Auth::GetCustomDeveloperStringMsStoreRequest,
           Velda::Api::Auth::GetCustomDeveloperStringMsStoreResponse>
        method;
    Method<Velda::Api::EndpointDispatcher::GetEnvironmentInfoRequest,
           Velda::Api::EndpointDispatcher::GetEnvironmentInfoResponse>
        dispatcher;

    friend void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }
};

const Kind PLATFORM{"Platform",
                    "title-id",
                    velda5_xbox_xstore_custom_dev_string_create_once,
                    velda5_xbox_xstore_custom_dev_string_request,
                    velda5_xbox_xstore_custom_dev_string_disconnect,
                    velda5_xbox_xstore_custom_dev_string_get_connection_state,
                    AuthorizationApi::GetCustomDeveloperStringMsStore,
                    EndpointDispatcherApi::GetEnvironmentInfo};
const Kind STUDIO{"Studio",
                  "kova-title-id",
                  velda5_kova_xbox_xstore_custom_dev_string_create_once,
                  velda5_kova_xbox_xstore_custom_dev_string_request,
                  velda5_kova_xbox_xstore_custom_dev_string_disconnect,
                  velda5_kova_xbox_xstore_custom_dev_string_get_connection_state,
                  KovaAuthorizationApi::GetCustomDeveloperStringMsStore,
                  KovaDispatcherApi::GetEnvironmentInfo};

class CustomDevString : public KovaTest, public WithParamInterface<Kind>
{
protected:
    static void CollectText(const char* text) { Collect(VELDA5_SUCCESS, text); }
    static void MustNotRun(const char* /*text*/) { ADD_FAILURE() << "the wrong callback has run"; }

    static uint32_t Create()
    {
        changes.clear();
        return GetParam().create(TITLE_SECRET, [](uint32_t state, uint32_t code, const char* message) {
            changes.push_back({state, code, message});
        });
    }

    static uint32_t Request(const char* xsts_token, velda5_custom_dev_string_callback callback)
    {
        return GetParam().request(xsts_token, callback);
    }

    static Changes AwaitOffline()
    {
        PumpUntil([] { return GetParam().get_connection_state() == OFFLINE; });
        return std::exchange(changes, {});
    }

    static const Kind& Other() { return GetParam().name == PLATFORM.name ? STUDIO : PLATFORM; }

    const decltype(Kind::method) method = GetParam().method;

    static inline Changes changes;
};

INSTANTIATE_TEST_SUITE_P(, CustomDevString, Values(PLATFORM, STUDIO),
                         [](const auto& kind) { return std::string(kind.param.name); });

TEST_P(CustomDevString, ARequestGetsItsStringAndARefusedOneChangesNothing)
{
    secrets.push_back("xsts-of");
    EXPECT_EQ(Request("xsts-of-alice", MustNotRun), VELDA5_SDK_NOT_INITIALIZED);
    ASSERT_EQ(Create(), VELDA5_SUCCESS);
    EXPECT_EQ(Create(), VELDA5_SDK_BUSY);
    // The other kind has a session of its own.
    EXPECT_EQ(Other().create(nullptr, nullptr), VELDA5_SUCCESS);

    ASSERT_EQ(Request("xsts-of-alice", CollectText), VELDA5_SUCCESS);
    EXPECT_EQ(Request("xsts-of-bob", MustNotRun), VELDA5_SDK_INVALID_STATE);

    EXPECT_THAT(AwaitOffline(), ElementsAre(Change{CONNECTING}, Change{DISCONNECTING}, Change{OFFLINE}));
    EXPECT_THAT(backend.Secrets(), Contains(Await().message));
    const auto request = backend.Requests(method).at(0).message;
    EXPECT_EQ(request.xsts_client_token(), "xsts-of-alice");
    EXPECT_EQ(request.data().title().title_id(), GetParam().title_id);
    EXPECT_EQ(request.data().title().title_secret(), TITLE_SECRET);
    EXPECT_EQ(request.data().versions_size(), 1);
    EXPECT_EQ(backend.CountRequests(Other().method), 0u);
    EXPECT_EQ(Other().get_connection_state(), OFFLINE);

    ASSERT_EQ(Request("xsts-of-bob", nullptr), VELDA5_SUCCESS);
    EXPECT_THAT(AwaitOffline(), Contains(Change{DISCONNECTING}));
}

TEST_P(CustomDevString, AFailureIsToldByTheStateAlone)
{
    Create();

    Request(nullptr, MustNotRun);
    EXPECT_THAT(AwaitOffline(), Contains(Change{DISCONNECTING, VELDA5_SDK_INVALID_PARAMETER, "Token is empty."}));

    backend.Next(method).Fail(VELDA5_NOT_FOUND, "who");
    Request("token", MustNotRun);
    EXPECT_THAT(AwaitOffline(), Contains(FieldsAre(DISCONNECTING, VELDA5_NOT_FOUND, EndsWith("MsStoreResponse who]"))));

    const auto dispatchers_answer = backend.Next(GetParam().dispatcher).Hold();
    Request("token", MustNotRun);
    velda5_update();
    GetParam().disconnect();
    dispatchers_answer.Release();
    EXPECT_THAT(AwaitOffline(), Contains(Change{DISCONNECTING, VELDA5_SUCCESS, "Disconnect called"}));
    EXPECT_THAT(TakeLines("QUILL/CORE: disconnect"), ElementsAre("QUILL/CORE: disconnect custom dev string called"));
    EXPECT_THAT(TakeAssertions(), ElementsAre("auth_state.get_state() == _authorization_state_waiting_for_eds"));
}

TEST_P(CustomDevString, OneUsersLateStringNeverReachesTheNextUsersCallback)
{
    const auto answer_with = [&](const char* text) {
        return backend.Next(method).Hold().Edit([=](auto& response) { response.set_custom_developer_string(text); });
    };
    auto alices = answer_with("of Alice");
    auto bobs = answer_with("of Bob");
    Create();
    Request("alice", MustNotRun);
    PumpUntil([&] { return alices.HasArrived(); });
    GetParam().disconnect();
    velda5_update();
    ASSERT_EQ(Request("bob", CollectText), VELDA5_SUCCESS);
    PumpUntil([&] { return bobs.HasArrived(); });

    alices.Release();
    PumpUntil([&] { return !TakeLines("MsStoreResponse").empty(); });
    bobs.Release();
    AwaitOffline();

    EXPECT_THAT(results, ElementsAre(FieldsAre(VELDA5_SUCCESS, "of Bob")));
}

} // namespace
} // namespace Quill::Testing
