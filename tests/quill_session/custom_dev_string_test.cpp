// The session that fetches the custom developer string.

#include "support/backend_test.h"

#include <utility>

namespace Quill::Testing {
namespace {

constexpr auto METHOD = AuthorizationApi::GetCustomDeveloperStringMsStore;
constexpr auto Request = velda5_xbox_xstore_custom_dev_string_request;

class CustomDevString : public BackendTest
{
protected:
    static void CollectText(const char* text) { Collect(VELDA5_SUCCESS, text); }
    static void MustNotRun(const char* /*text*/) { ADD_FAILURE() << "the wrong callback has run"; }

    static uint32_t Create()
    {
        changes.clear();
        return velda5_xbox_xstore_custom_dev_string_create_once(TITLE_SECRET,
                                                                [](uint32_t state, uint32_t code, const char* message) {
                                                                    changes.push_back({state, code, message});
                                                                });
    }

    static Changes AwaitOffline()
    {
        PumpUntil([] { return velda5_xbox_xstore_custom_dev_string_get_connection_state() == OFFLINE; });
        return std::exchange(changes, {});
    }

    static inline Changes changes;
};

TEST_F(CustomDevString, ARequestGetsItsStringAndARefusedOneChangesNothing)
{
    secrets.push_back("xsts-of");
    EXPECT_EQ(Request("xsts-of-alice", MustNotRun), VELDA5_SDK_NOT_INITIALIZED);
    ASSERT_EQ(Create(), VELDA5_SUCCESS);
    EXPECT_EQ(Create(), VELDA5_SDK_BUSY);

    ASSERT_EQ(Request("xsts-of-alice", CollectText), VELDA5_SUCCESS);
    EXPECT_EQ(Request("xsts-of-bob", MustNotRun), VELDA5_SDK_INVALID_STATE);

    EXPECT_THAT(AwaitOffline(), ElementsAre(Change{CONNECTING}, Change{DISCONNECTING}, Change{OFFLINE}));
    EXPECT_THAT(backend.Secrets(), Contains(Await().message));
    const auto request = backend.Requests(METHOD).at(0).message;
    EXPECT_EQ(request.xsts_client_token(), "xsts-of-alice");
    EXPECT_EQ(request.data().title().title_secret(), TITLE_SECRET);
    EXPECT_EQ(request.data().versions_size(), 1);

    ASSERT_EQ(Request("xsts-of-bob", nullptr), VELDA5_SUCCESS);
    EXPECT_THAT(AwaitOffline(), Contains(Change{DISCONNECTING}));
}

TEST_F(CustomDevString, AFailureIsToldByTheStateAlone)
{
    Create();

    Request(nullptr, MustNotRun);
    EXPECT_THAT(AwaitOffline(), Contains(Change{DISCONNECTING, VELDA5_SDK_INVALID_PARAMETER, "Token is empty."}));

    backend.Next(METHOD).Fail(VELDA5_NOT_FOUND, "who");
    Request("token", MustNotRun);
    EXPECT_THAT(AwaitOffline(), Contains(FieldsAre(DISCONNECTING, VELDA5_NOT_FOUND, EndsWith("MsStoreResponse who]"))));

    const auto dispatchers_answer = backend.Next(EndpointDispatcherApi::GetEnvironmentInfo).Hold();
    Request("token", MustNotRun);
    velda5_update();
    velda5_xbox_xstore_custom_dev_string_disconnect();
    dispatchers_answer.Release();
    EXPECT_THAT(AwaitOffline(), Contains(Change{DISCONNECTING, VELDA5_SUCCESS, "Disconnect called"}));
    EXPECT_THAT(TakeLines("QUILL/CORE: disconnect"), ElementsAre("QUILL/CORE: disconnect custom dev string called"));
    EXPECT_THAT(TakeAssertions(), ElementsAre("auth_state.get_state() == _authorization_state_waiting_for_eds"));
}

TEST_F(CustomDevString, OneUsersLateStringNeverReachesTheNextUsersCallback)
{
    const auto answer_with = [&](const char* text) {
        return backend.Next(METHOD).Hold().Edit([=](auto& response) { response.set_custom_developer_string(text); });
    };
    auto alices = answer_with("of Alice");
    auto bobs = answer_with("of Bob");
    Create();
    Request("alice", MustNotRun);
    PumpUntil([&] { return alices.HasArrived(); });
    velda5_xbox_xstore_custom_dev_string_disconnect();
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
