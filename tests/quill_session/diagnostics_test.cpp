// Crash dumps, through whichever session can take them or with a crash reporter token, and the token itself.

#include "CrashDumperArguments.pb.h"
#include "Diagnostics/DiagnosticsService.stub.h"
#include "quill_data_types/quill_base64.h"
#include "support/server_test.h"

#include <random>

namespace Quill::Testing {
namespace {

using Quill::Api::CrashDumperArguments;
using Velda::Api::Diagnostics::DiagnosticsApi;

constexpr std::size_t SIXTEEN_MIB = std::size_t{16} * 1024 * 1024;

/// Every byte value, NUL included, in no order that a transport could mistake for text.
std::string Bytes(std::size_t size)
{
    std::mt19937 random(static_cast<std::mt19937::result_type>(size));
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

CrashDumperArguments Decode(const std::string& token)
{
    CrashDumperArguments arguments;
    EXPECT_TRUE(arguments.ParseFromString(Base64Decode(token)));
    return arguments;
}

std::string Encode(const CrashDumperArguments& arguments)
{
    return Base64Encode(arguments.SerializeAsString());
}

class Diagnostics : public ServerTest
{
protected:
    /// A dump of these bytes, with two properties, whose records last as long as the test.
    const velda5_diagnostics_crash_dump& Dump(const std::string& data, const char* hash = "hash-1")
    {
        dump = {reinterpret_cast<const uint8_t*>(data.data()), data.size(), hash, properties, 2};
        return dump;
    }

    /// The token that the first session able to give one gives, or the code of the refusal.
    static std::pair<uint32_t, std::string> TakeToken()
    {
        char* token = nullptr;
        const uint32_t code = velda5_diagnostics_get_crash_reporter_user_token(&token);
        std::string text = token ? token : "";
        velda5_diagnostics_release_crash_reporter_user_token(&token);
        EXPECT_EQ(token, nullptr);
        return {code, std::move(text)};
    }

    std::string TokenOf(const char* expected_user_id)
    {
        const auto [code, token] = TakeToken();
        EXPECT_EQ(code, VELDA5_SUCCESS);
        // A credential, which no line may hold.
        secrets.push_back(token);
        EXPECT_EQ(Decode(token).user_context().data().user_identity(), expected_user_id);
        return token;
    }

    velda5_diagnostics_property properties[2] = {{"build", "nightly"}, {nullptr, "no name"}};
    velda5_diagnostics_crash_dump dump{};
};

TEST_F(Diagnostics, ClientAndServerUploadSixteenMebibytesByteForByte)
{
    auto* alice = SignIn("alice");
    ActivateServer();
    const std::string data = Bytes(SIXTEEN_MIB);

    // The client's session was made first, and serves while it is online; then the server's does.
    EXPECT_THAT(Await(velda5_diagnostics_crash_dump_upload(&Dump(data), Collect)), FieldsAre(VELDA5_SUCCESS, ""));
    velda5_client_disconnect(alice);
    AwaitEnd(alice);
    EXPECT_THAT(Await(velda5_diagnostics_crash_dump_upload(&Dump(data, nullptr), Collect)),
                FieldsAre(VELDA5_SUCCESS, ""));

    const auto dumps = backend.Dumps();
    ASSERT_EQ(dumps.size(), 2u);
    const auto both = ElementsAre(Pair("build", "nightly"), Pair("", "no name"));
    EXPECT_THAT(dumps[0], FieldsAre("user-alice", false, "hash-1", _, both, "1.2.3"));
    EXPECT_THAT(dumps[1], FieldsAre(activations.at(0).kernel_session_id, true, "", _, both, "1.2.3"));
    EXPECT_TRUE(dumps[0].data == data);
    EXPECT_TRUE(dumps[1].data == data);

    const auto user_request = backend.Requests(DiagnosticsApi::WriteCrashDumpUser).at(0).message;
    EXPECT_EQ(user_request.provider(), "velda");
    EXPECT_EQ(user_request.sdk_version(), "light-5.9.0.155-default");
    EXPECT_EQ(backend.Requests(DiagnosticsApi::WriteCrashDumpServer).at(0).message.sdk_version(),
              "light-5.9.0.155-default");
    // Of a request, only its type is traced.
    EXPECT_THAT(TakeLines("Velda/Api/Diagnostics/WriteCrashDump"),
                ElementsAre("Velda/Api/Diagnostics/WriteCrashDumpUserRequest:log_empty",
                            "Velda/Api/Diagnostics/WriteCrashDumpUserResponse:",
                            "Velda/Api/Diagnostics/WriteCrashDumpServerRequest:log_empty",
                            "Velda/Api/Diagnostics/WriteCrashDumpServerResponse:"));
}

TEST_F(Diagnostics, ACallbackToldBeforeTheStartMayStartTheLibraryWithHooksOfItsOwn)
{
    SignIn("alice");
    const std::string token = TokenOf("user-alice");
    velda5_term();

    // Nothing is started, so the end does nothing, and the start stays. What the upload made before it goes back to
    // the heap that made it, which the hooks of the start never saw.
    on_result = [this] {
        velda5_term();
        EXPECT_EQ(Start(), VELDA5_SUCCESS);
    };
    EXPECT_EQ(velda5_diagnostics_crash_dump_upload_user_token(token.c_str(), &Dump("early"), Collect), VELDA5_SUCCESS);
    on_result = nullptr;

    EXPECT_THAT(results, ElementsAre(FieldsAre(VELDA5_SDK_INTERNAL_ERROR, "request failed to start")));
    EXPECT_TRUE(velda5_is_initialized());
}

TEST_F(Diagnostics, ATokenTakenBeforeTheEndUploadsAfterANewStartWithoutASession)
{
    auto* alice = SignIn("alice");
    ActivateServer();
    const std::string client_token = TokenOf("user-alice");
    velda5_client_disconnect(alice);
    AwaitEnd(alice);
    const std::string server_token = TokenOf("");
    EXPECT_EQ(Decode(server_token).server_context().data().kernel_session_id(), activations.at(0).kernel_session_id);

    // Before the library starts again, the call cannot start.
    velda5_term();
    EXPECT_EQ(velda5_diagnostics_crash_dump_upload_user_token(client_token.c_str(), &Dump("early"), Collect),
              VELDA5_SUCCESS);
    EXPECT_THAT(results, ElementsAre(FieldsAre(VELDA5_SDK_INTERNAL_ERROR, "request failed to start")));
    results.clear();

    application_version = "2.0";
    Restart();
    EXPECT_EQ(velda5_diagnostics_crash_dump_upload(&Dump("lost"), Collect), VELDA5_SDK_NOT_FOUND);
    EXPECT_EQ(TakeToken().first, VELDA5_SDK_NOT_FOUND);

    const std::string data = Bytes(SIXTEEN_MIB);
    for (const std::string& token : {client_token, server_token})
    {
        EXPECT_THAT(Await(velda5_diagnostics_crash_dump_upload_user_token(token.c_str(), &Dump(data), Collect)),
                    FieldsAre(VELDA5_SUCCESS, ""));
    }

    // Each as the session that made its token, with the version that it had.
    const auto dumps = backend.Dumps();
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_THAT(dumps[0], FieldsAre("user-alice", false, "hash-1", _, SizeIs(2), "1.2.3"));
    EXPECT_THAT(dumps[1], FieldsAre(activations.at(0).kernel_session_id, true, "hash-1", _, SizeIs(2), "1.2.3"));
    EXPECT_TRUE(dumps[0].data == data && dumps[1].data == data);
    EXPECT_EQ(backend.Requests(DiagnosticsApi::WriteCrashDumpUser).at(0).message.provider(), "velda");
    EXPECT_THAT(TakeLines("Velda/Api/Diagnostics/WriteCrashDump"),
                ElementsAre("Velda/Api/Diagnostics/WriteCrashDumpUserRequest:log_empty",
                            "Velda/Api/Diagnostics/WriteCrashDumpUserResponse:log_empty",
                            "Velda/Api/Diagnostics/WriteCrashDumpServerRequest:log_empty",
                            "Velda/Api/Diagnostics/WriteCrashDumpServerResponse:log_empty"));
}

TEST_F(Diagnostics, RefusalsComeBeforeAnythingIsSentAndFailuresReachTheCallback)
{
    EXPECT_EQ(velda5_diagnostics_crash_dump_upload(&Dump("x"), Collect), VELDA5_SDK_NOT_FOUND);
    EXPECT_EQ(TakeToken().first, VELDA5_SDK_NOT_FOUND);

    auto* alice = CreateClient();
    EXPECT_EQ(velda5_diagnostics_crash_dump_upload(&Dump("x"), Collect), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    EXPECT_EQ(TakeToken().first, VELDA5_SDK_INVALID_STATE);
    EXPECT_EQ(velda5_diagnostics_crash_dump_upload(nullptr, Collect), VELDA5_SDK_INVALID_PARAMETER);

    SignIn(alice, "alice");
    char kept[] = "kept";
    char* token = kept;
    EXPECT_EQ(velda5_diagnostics_get_crash_reporter_user_token(&token), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(token, kept);
    EXPECT_EQ(velda5_diagnostics_get_crash_reporter_user_token(nullptr), VELDA5_SDK_INVALID_PARAMETER);
    velda5_diagnostics_release_crash_reporter_user_token(nullptr);
    const velda5_diagnostics_crash_dump no_bytes{nullptr, 1, "hash", nullptr, 3};
    EXPECT_EQ(velda5_diagnostics_crash_dump_upload(&no_bytes, Collect), VELDA5_SDK_INVALID_PARAMETER);

    // Nothing at all, and no callback: the dump is sent all the same.
    const velda5_diagnostics_crash_dump empty{nullptr, 0, nullptr, nullptr, 3};
    EXPECT_EQ(velda5_diagnostics_crash_dump_upload(&empty, nullptr), VELDA5_SUCCESS);
    Settle();
    EXPECT_THAT(backend.Dumps(), ElementsAre(FieldsAre("user-alice", false, "", "", IsEmpty(), "1.2.3")));

    // The session hears of a failure first, and a session's failure names its response.
    on_result = [&] { EXPECT_THAT(TakeLines("disconnect queued"), SizeIs(1)); };
    backend.Next(DiagnosticsApi::WriteCrashDumpUser).Fail(VELDA5_AUTHORIZATION_DOUBLE_SIGN_IN, "elsewhere");
    EXPECT_THAT(
        Await(velda5_diagnostics_crash_dump_upload(&Dump("x"), Collect)),
        FieldsAre(VELDA5_AUTHORIZATION_DOUBLE_SIGN_IN, "Velda.Api.Diagnostics.WriteCrashDumpUserResponse elsewhere"));
    EXPECT_THAT(TakeLines(",ERROR:Failed"), ElementsAre("Velda/Api/Diagnostics/WriteCrashDumpUserResponse,ERROR:Failed "
                                                        "with internal error (427). Error message (elsewhere)"));
    on_result = nullptr;
    EXPECT_EQ(AwaitEnd(alice).code, VELDA5_AUTHORIZATION_DOUBLE_SIGN_IN);
}

TEST_F(Diagnostics, ASessionThatKnowsNoCrashDumpServiceGivesATokenThatContactsNobody)
{
    DropEndpointOfNextSignIn(DiagnosticsApi::SERVICE_NAME);
    SignIn("alice");

    EXPECT_EQ(velda5_diagnostics_crash_dump_upload(&Dump("x"), Collect), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    const std::string token = TokenOf("user-alice");
    EXPECT_EQ(Decode(token).diagnostics().ip(), "");
    EXPECT_THAT(Await(velda5_diagnostics_crash_dump_upload_user_token(token.c_str(), &Dump("x"), Collect)),
                FieldsAre(VELDA5_INTERNAL_ERROR, HasSubstr("no host")));
    EXPECT_EQ(backend.CountRequests(DiagnosticsApi::WriteCrashDumpUser), 0u);
}

TEST_F(Diagnostics, AnEndingSessionThatHasGivenUpItsTokenHidesNoSignedInOne)
{
    auto* alice = SignIn("alice");
    auto* bob = SignIn("bob");

    // Until its sign-in is told of the end, an ending session still has its token.
    std::string told;
    on_change = [&](velda5_session* client, const Change& change) {
        if (client == alice && change.state == DISCONNECTING)
            told = TakeToken().second;
    };
    const auto alices_sign_out = backend.Next(AuthorizationApi::SignOutUser).Hold();
    velda5_client_disconnect(alice);
    PumpUntil([&] { return alices_sign_out.HasArrived(); });
    on_change = nullptr;
    EXPECT_EQ(velda5_client_get_connection_state(alice), DISCONNECTING);
    EXPECT_FALSE(Decode(told).token().empty());
    EXPECT_EQ(Decode(told).user_context().data().user_identity(), "user-alice");

    // Once it has given the token up, the next session gives one; only when none can is the answer a refusal.
    TokenOf("user-bob");
    const auto bobs_sign_out = backend.Next(AuthorizationApi::SignOutUser).Hold();
    velda5_client_disconnect(bob);
    PumpUntil([&] { return bobs_sign_out.HasArrived(); });
    EXPECT_EQ(TakeToken().first, VELDA5_SDK_INVALID_STATE);
    // Nor does an ending session upload.
    EXPECT_EQ(velda5_diagnostics_crash_dump_upload(&Dump("x"), Collect), VELDA5_SDK_NO_SERVICE_ENDPOINT);

    alices_sign_out.Release();
    bobs_sign_out.Release();
    AwaitEnd(alice);
    AwaitEnd(bob);
}

TEST_F(Diagnostics, AnOnlineSessionGivesATokenEvenWithoutItsRequestToken)
{
    // Only an ending session is refused for lack of one: an online session gives what it has.
    auto* alice = SignIn("alice");
    backend.Next(AuthorizationApi::RefreshUser).Edit([](auto& response) { response.clear_request_context(); });
    // The backend's tokens last an hour.
    clock.Advance(3600'000);
    Settle();
    ASSERT_EQ(backend.CountRequests(AuthorizationApi::RefreshUser), 1u);
    ASSERT_EQ(velda5_client_get_connection_state(alice), ONLINE);

    const auto [code, token] = TakeToken();
    ASSERT_EQ(code, VELDA5_SUCCESS);
    EXPECT_EQ(Decode(token).token(), "");
    EXPECT_EQ(Decode(token).user_context().data().user_identity(), "user-alice");
}

TEST_F(Diagnostics, WithTheRequestTableFullAnUploadEndsBeforeItReturns)
{
    auto* alice = SignIn("alice");
    const std::string token = TokenOf("user-alice");
    const auto reads = HoldReads(alice);

    // A session's failure names its response, and a token's does not.
    EXPECT_EQ(velda5_diagnostics_crash_dump_upload(&Dump("x"), Collect), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_diagnostics_crash_dump_upload_user_token(token.c_str(), &Dump("x"), Collect), VELDA5_SUCCESS);
    EXPECT_THAT(results,
                ElementsAre(FieldsAre(VELDA5_SDK_INTERNAL_ERROR,
                                      "Velda.Api.Diagnostics.WriteCrashDumpUserResponse request failed to start."),
                            FieldsAre(VELDA5_SDK_INTERNAL_ERROR, "request failed to start")));
    results.clear();

    for (const auto& read : reads)
        read.Release();
    Settle();
    EXPECT_EQ(backend.CountRequests(DiagnosticsApi::WriteCrashDumpUser), 0u);
    EXPECT_EQ(velda5_client_get_connection_state(alice), ONLINE);
}

TEST_F(Diagnostics, ATokenIsCheckedBeforeItsTextsEnterTheRequest)
{
    SignIn("alice");
    const CrashDumperArguments made = Decode(TakeToken().second);
    const auto with = [&](const std::function<void(CrashDumperArguments&)>& change) {
        CrashDumperArguments arguments = made;
        change(arguments);
        return Encode(arguments);
    };
    const auto upload = [&](const std::string& token) {
        return velda5_diagnostics_crash_dump_upload_user_token(token.c_str(), &Dump("x"), Collect);
    };

    const std::string whole = Base64Decode(Encode(made));
    const std::string refused[] = {
        Base64Encode(whole.substr(0, whole.size() - 1)),
        // A version of one byte that is no UTF-8.
        Base64Encode(whole + "\x22\x01\xff"),
        with([](auto& arguments) { arguments.set_token(arguments.token() + "\x01"); }),
        with([](auto& arguments) { arguments.set_token("a\tb"); }),
        with([](auto& arguments) { arguments.set_token("a\rX-Admin: 1"); }),
        with([](auto& arguments) { arguments.mutable_diagnostics()->set_ip("localhost/evil?"); }),
        with([](auto& arguments) { arguments.mutable_diagnostics()->set_ip("user@localhost"); }),
        with([](auto& arguments) { arguments.mutable_diagnostics()->set_ip("localhost\r\nHost: evil"); }),
    };
    for (const std::string& token : refused)
        EXPECT_EQ(upload(token), VELDA5_SDK_INVALID_PARAMETER) << token;
    EXPECT_EQ(velda5_diagnostics_crash_dump_upload_user_token(Encode(made).c_str(), nullptr, Collect),
              VELDA5_SDK_INVALID_PARAMETER);

    // Without a host nobody is asked. An empty token, or one that is no base64 at all, has none.
    const std::string unanswered[] = {with([](auto& arguments) { arguments.mutable_diagnostics()->clear_ip(); }), "",
                                      "*not base64*"};
    for (const std::string& token : unanswered)
        EXPECT_EQ(Await(upload(token)).code, VELDA5_INTERNAL_ERROR) << token;
    EXPECT_EQ(Await(velda5_diagnostics_crash_dump_upload_user_token(nullptr, &Dump("x"), Collect)).code,
              VELDA5_INTERNAL_ERROR);
    Settle();
    EXPECT_THAT(results, IsEmpty());
    EXPECT_EQ(backend.CountRequests(DiagnosticsApi::WriteCrashDumpUser), 0u);

    // The backend's refusal reaches the callback as it came, and no session hears of it.
    backend.Next(DiagnosticsApi::WriteCrashDumpUser).Fail(VELDA5_RESOURCE_EXHAUSTED, "busy");
    EXPECT_THAT(Await(upload(Encode(made))), FieldsAre(VELDA5_RESOURCE_EXHAUSTED, "busy"));
    EXPECT_THAT(TakeLines(",ERROR:Failed"), Contains(HasSubstr("Error message (busy)")));
}

} // namespace
} // namespace Quill::Testing
