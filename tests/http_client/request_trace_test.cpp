// The traces of requests and responses, and what they leave out.

#include "ServerManagerConfiguration/DevDSMConfigurationContracts.pb.h"
#include "http_client/credential_fields.h"
#include "http_client/request_trace.h"
#include "support/backend_test.h"
#include "support/packs.h"

#include <google/protobuf/text_format.h>

#include <filesystem>

namespace Quill::Testing {
namespace {

using google::protobuf::DescriptorPool;

using Traces = BackendTest;

// Compares what a message becomes on its way out: a line in the log, read with TakeLines, and a
// fact, read from the packs that a TestFactsSender receives. Credentials are dropped by a list of
// full field names, so the last tests hold that list against the generated descriptors in both
// directions: each entry must exist, and each text field with a telling name must be listed.
TEST_F(Traces, ACallLogsItsRequestAndThenItsResponseOrItsFailure)
{
    auto* alice = SignIn("alice");
    // The percent signs here and in the backend's message must come out unchanged, which they
    // would not if the text were used as a format.
    const velda5_leaderboard_update_entry entry{"bob", 1.5, "100%s"};
    backend.Next(LeaderboardsApi::GetLeaderboards).Fail(VELDA5_NOT_FOUND, "no %s");
    // Discards the lines of the sign-in, so that the list below holds the two calls alone.
    TakeLines();

    Await(velda5_leaderboards_update(alice, "weekly", &entry, 1, Collect));
    Await(ReadBoard(alice));

    EXPECT_THAT(
        TakeLines(),
        ElementsAre(
            R"(Velda/Api/Leaderboards/UpdateLeaderboardUserRequest:leaderboard_id: "weekly" entries { user_id: "bob" value: 1.5 custom_data: "100%s" })",
            "Velda/Api/Leaderboards/UpdateLeaderboardUserResponse:",
            R"(Velda/Api/Leaderboards/GetLeaderboardsRequest:requests { leaderboard_id: "weekly" start_position: 1 results_count: 10 })",
            "Velda/Api/Leaderboards/GetLeaderboardsResponse,ERROR:Failed with internal error (5). Error message (no %s)"));
}

TEST_F(Traces, CredentialsAndUnknownFieldsAreLeftOutAtAnyDepth)
{
    // The first session has nothing but a credential and prints as empty braces. The second loses
    // its server_token but keeps the port one level further down.
    Velda::Api::ServerManagerConfiguration::GetPendingSessionsResponse message;
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
        R"(sessions { velda_auth_ticket: "a" } sessions { auth_endpoint { port: 1 } server_token: "b" })", &message));
    // An unknown field has a number but no name to look up in the list, so it must not be printed
    // at all.
    message.GetReflection()->MutableUnknownFields(&message)->AddLengthDelimited(99, "a token of tomorrow");

    LogProtoMessage(message);

    EXPECT_THAT(TakeLines("GetPendingSessionsResponse"),
                ElementsAre(EndsWith("Response:sessions { } sessions { auth_endpoint { port: 1 } }")));
    // Leaving a field out of the trace must not clear it in the caller's message.
    EXPECT_EQ(message.sessions(0).velda_auth_ticket(), "a");
}

TEST_F(Traces, ALineTooLargeForAFactReachesTheLogAndIsStoredAsWithheld)
{
    TestFactsSender sender;
    Velda::Api::EndpointDispatcher::EndpointInfo message;
    message.set_name(std::string(40'000, 'x'));

    LogProtoMessage(message);
    // The flush hands the pack to the sender now, so that packs.at(0) exists below.
    velda5_fact_flush("test");

    EXPECT_THAT(TakeLines("EndpointInfo"), ElementsAre(HasSubstr("EndpointInfo:name: \"xxx")));
    // The fact keeps the name of the message and has log_empty where the 40'000 characters would
    // be.
    EXPECT_THAT(TextsOf(sender.packs.at(0), "Velda"),
                ElementsAre("Velda/Api/EndpointDispatcher/EndpointInfo:log_empty"));
}

TEST(CredentialFields, AreFieldsOfTheContracts)
{
    // A misspelt or outdated name would match no field and silently protect nothing.
    for (const std::string_view name : GetCredentialFields())
        EXPECT_TRUE(DescriptorPool::generated_pool()->FindFieldByName(std::string(name))) << name;
}

// A net under the list, for the day on which a contract gains a field.
TEST(CredentialFields, IncludeEveryTextThatIsNamedLikeOne)
{
    // The whole name has to match: token and server_token do, token_count does not. The two
    // exceptions end in code without being secret.
    const auto is_named_like_one =
        Matches(AllOf(MatchesRegex("(.*_)?(secret|login|ticket|token|code|nonce|signature|password)|.*_key"),
                      Not(AnyOf("language_code", "country_code"))));
    int found = 0;

    for (const auto& path : std::filesystem::recursive_directory_iterator(VELDA5_CONTRACT_DIR))
    {
        // Gives null for a folder or for a contract that is not linked in, and the loop below then
        // does nothing.
        const auto* file = DescriptorPool::generated_pool()->FindFileByName(
            relative(path.path(), VELDA5_CONTRACT_DIR).generic_string());
        for (int type = 0; file && type < file->message_type_count(); ++type)
        {
            for (int index = 0; index < file->message_type(type)->field_count(); ++index)
            {
                const auto& field = *file->message_type(type)->field(index);
                // CPPTYPE_STRING covers both string and bytes fields.
                if (field.cpp_type() != field.CPPTYPE_STRING || !is_named_like_one(field.name()))
                    continue;
                EXPECT_THAT(GetCredentialFields(), Contains(field.full_name()));
                ++found;
            }
        }
    }
    // With a wrong folder or no linked contracts the loops would check nothing and pass; this
    // lower bound catches that.
    EXPECT_GT(found, 30);
}

} // namespace
} // namespace Quill::Testing
