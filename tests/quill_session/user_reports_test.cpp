// Reports of one player about another, and the backend's limits on them.

#include "UserReports/UserReportsService.stub.h"
#include "support/backend_test.h"

#include <tuple>

namespace Quill::Testing {
namespace {

using Velda::Api::UserReports::UserReportsApi;

class UserReports : public BackendTest
{
protected:
    ~UserReports() override { verdicts.clear(); }

    /// What the report's callback was told, with the handle and the user data.
    using Verdict = std::tuple<velda5_session*, void*, uint32_t, uint32_t>;

    static void Keep(velda5_session* client, void* user_data, uint32_t code, uint32_t result)
    {
        verdicts.emplace_back(client, user_data, code, result);
    }

    /// Sends the report and waits for its verdict.
    static Verdict Report(velda5_session* client, const velda5_user_report& report, void* user_data = nullptr)
    {
        EXPECT_EQ(velda5_send_user_report(client, user_data, &report, Keep), VELDA5_SUCCESS);
        PumpUntil([] { return !verdicts.empty(); });
        const Verdict verdict = verdicts.front();
        verdicts.erase(verdicts.begin());
        return verdict;
    }

    static uint32_t ResultOf(velda5_session* client, const char* to_user_id)
    {
        return std::get<3>(Report(client, {to_user_id, "cheating", "", nullptr, 0}));
    }

    static inline std::vector<Verdict> verdicts;
};

TEST_F(UserReports, AReportArrivesAsTheGameWroteIt)
{
    auto* alice = SignIn("alice");
    int user_data = 0;
    const velda5_user_report_property properties[] = {{"match", "m-7"}, {"round", nullptr}};

    EXPECT_THAT(Report(alice, {"user-bob", "r2", "m3", properties, 2}, &user_data),
                FieldsAre(alice, &user_data, VELDA5_SUCCESS, VELDA5_SEND_USER_REPORT_RESULT_SUCCESS));
    // Null texts are empty, and properties without a count or a count without properties are none.
    Report(alice, {nullptr, nullptr, nullptr, nullptr, 2});
    Report(alice, {"user-carol", "", "", properties, 0});

    const auto requests = backend.Requests(UserReportsApi::SendUserReport);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].message.user_context().data().user_identity(), "user-alice");
    EXPECT_THAT(requests[0].message.ShortDebugString(),
                EndsWith(R"(to_user_id: "user-bob" report_reason_id: "r2" user_message: "m3" )"
                         R"(user_reports_properties { name: "match" value: "m-7" } )"
                         R"(user_reports_properties { name: "round" })"));
    EXPECT_THAT(requests[1].message.ShortDebugString(), Not(HasSubstr("to_user_id")));
    EXPECT_EQ(requests[1].message.user_reports_properties_size(), 0);
    EXPECT_EQ(requests[2].message.user_reports_properties_size(), 0);
}

TEST_F(UserReports, TheBackendsLimitsArriveAsItsResults)
{
    auto* alice = SignIn("alice");

    // Three reports about one player a day, and ten in all.
    for (const uint32_t expected : {1u, 1u, 1u, 3u})
        EXPECT_EQ(ResultOf(alice, "user-bob"), expected);
    for (const char* other : {"user-1", "user-2", "user-3", "user-4", "user-5", "user-6", "user-7"})
        EXPECT_EQ(ResultOf(alice, other), VELDA5_SEND_USER_REPORT_RESULT_SUCCESS);
    EXPECT_EQ(ResultOf(alice, "user-8"), VELDA5_SEND_USER_REPORT_RESULT_DAILY_LIMIT_REACHED);
    EXPECT_EQ(ResultOf(SignIn("carol"), "user-bob"), VELDA5_SEND_USER_REPORT_RESULT_SUCCESS);

    // A number that no result has is passed on as it came, and a failure has none.
    backend.Next(UserReportsApi::SendUserReport).Edit([](auto& response) {
        response.set_result(static_cast<Velda::Api::UserReports::SendUserReportResult>(77));
    });
    EXPECT_EQ(ResultOf(alice, "user-9"), 77u);
    backend.Next(UserReportsApi::SendUserReport).Fail(VELDA5_RESOURCE_EXHAUSTED, "later");
    EXPECT_THAT(Report(alice, {"user-9", "", "", nullptr, 0}),
                FieldsAre(alice, nullptr, VELDA5_RESOURCE_EXHAUSTED, 0u));
    EXPECT_EQ(velda5_client_get_connection_state(alice), ONLINE);
}

TEST_F(UserReports, WithTheRequestTableFullAReportEndsBeforeItReturns)
{
    auto* alice = SignIn("alice");
    const auto reads = HoldReads(alice);
    int user_data = 0;

    const velda5_user_report report{"user-bob", "cheating", "", nullptr, 0};
    EXPECT_EQ(velda5_send_user_report(alice, &user_data, &report, Keep), VELDA5_SUCCESS);
    EXPECT_THAT(verdicts, ElementsAre(FieldsAre(alice, &user_data, VELDA5_SDK_INTERNAL_ERROR, 0u)));

    for (const auto& read : reads)
        read.Release();
    Settle();
    EXPECT_EQ(backend.CountRequests(UserReportsApi::SendUserReport), 0u);
}

TEST_F(UserReports, RefusalsComeInOrderAndNothingIsSent)
{
    const velda5_user_report report{"user-bob", "cheating", "", nullptr, 0};
    auto* alice = CreateClient();

    EXPECT_EQ(velda5_send_user_report(alice, nullptr, nullptr, Keep), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_send_user_report(alice, nullptr, &report, Keep), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    ASSERT_EQ(velda5_client_connect_developer(alice, "alice"), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_send_user_report(alice, nullptr, &report, Keep), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    PumpUntilState(alice, ONLINE);

    // Without a callback the report is sent all the same.
    EXPECT_EQ(velda5_send_user_report(alice, nullptr, &report, nullptr), VELDA5_SUCCESS);
    Settle();
    EXPECT_EQ(backend.CountRequests(UserReportsApi::SendUserReport), 1u);
    EXPECT_THAT(verdicts, IsEmpty());

    velda5_term();
    EXPECT_EQ(velda5_send_user_report(alice, nullptr, &report, Keep), VELDA5_SDK_NOT_INITIALIZED);
}

} // namespace
} // namespace Quill::Testing
