// What goes over the wire, and what the game is told of each kind of reply.

#include "http_client/unary_call.h"
#include "support/backend_test.h"
#include "support/packs.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Quill::Testing {
namespace {

using namespace std::string_literals;
using namespace Velda::Api::EndpointDispatcher;

const std::string READ_PATH(LeaderboardsApi::GetLeaderboards.path);
// The text of a failed read begins with the full name of the response type and a space; the tests
// append what should follow.
const std::string READ_FAILED = "Velda.Api.Leaderboards.GetLeaderboardsResponse ";

// Each header must bring its own line end. No Content-Length is added, so unless the headers
// announce chunks, the body ends where the connection closes.
std::string Reply(const std::string& status, const std::string& headers, const std::string& body = "")
{
    return "HTTP/1.1 " + status + "\r\n" + headers + "Connection: close\r\n\r\n" + body;
}

// Puts the status of the call among the headers, so a body can be cut short or damaged while the
// status still says success.
std::string Succeed(const std::string& body)
{
    return Reply("200 OK", "grpc-status: 0\r\n", body);
}

class CallProtocol : public BackendTest
{
protected:
    std::string SecureUrl() const { return "https://" + backend.Address() + READ_PATH; }
    std::string PlainUrl() const { return "http://localhost:" + std::to_string(backend.PlainPort()) + READ_PATH; }

    // Answers just the next read with a redirect. Calls add up in order, one for each hop, and
    // once they are used up the backend answers by itself.
    void RedirectNextRead(const std::string& url, const std::string& headers = "")
    {
        backend.Next(LeaderboardsApi::GetLeaderboards).Raw(Reply("307 Moved", headers + "Location: " + url + "\r\n"));
    }

    /// A player whose services are reached without TLS.
    velda5_session* SignInUnsecured()
    {
        // Every endpoint in the sign-in's answer is turned to the plain port, so the session's
        // later calls go there, while the sign-in itself is not changed.
        EditNextSignIn([port = backend.PlainPort()](auto& answer) {
            for (EndpointInfo& endpoint : *answer.mutable_endpoints())
            {
                endpoint.set_scheme(ENDPOINT_SCHEME_UNSECURED);
                endpoint.set_port(port);
            }
        });
        return SignIn("plain");
    }

    // The connect call itself is accepted; the failure comes later as a change of the client's
    // state, which is what this returns.
    Change FailToSignIn()
    {
        auto* client = CreateClient();
        EXPECT_EQ(velda5_client_connect_developer(client, "alice"), VELDA5_SUCCESS);
        return AwaitEnd(client);
    }
};

TEST_F(CallProtocol, ACallIsOneFramedPostWithTheSessionsToken)
{
    std::string token;
    // Must be set before the sign-in, since the token is only known when the backend makes its
    // answer.
    EditNextSignIn([&](auto& answer) { token = answer.request_context().token(); });
    auto* alice = SignIn("alice");

    // The name of 300 characters brings the message above 255 bytes, so that its length needs two
    // bytes and a wrong byte order would show. That the board is unknown does not matter: the
    // request has arrived.
    EXPECT_EQ(Await(ReadBoard(alice, std::string(300, 'b').c_str())).code, VELDA5_LEADERBOARD_WRONG_LEADERBOARD_ID);

    const auto [message, http] = backend.Requests(LeaderboardsApi::GetLeaderboards).at(0);
    const std::string bytes = message.SerializeAsString();
    EXPECT_THAT(std::tie(http.secured, http.method, http.target, http.version), FieldsAre(true, "POST", READ_PATH, 11));
    // The three zeros are the flag and the two high bytes of the length. A message of 304 bytes
    // would go on with 1 and 48, as 304 = 1 * 256 + 48.
    EXPECT_EQ(http.body, "\0\0\0"s + char(bytes.size() / 256) + char(bytes.size() % 256) + bytes);
    // ElementsAre takes the whole list in order, so an added, missing or moved header fails the
    // test.
    EXPECT_THAT(http.headers, ElementsAre(Key("Host"), Key("Accept"), Pair("Content-Type", "application/grpc"),
                                          Pair("TE", "trailers"), Pair("grpc-accept-encoding", "identity,gzip"),
                                          Pair("Authorization", "Bearer " + token), Key("Content-Length")));
    // A sign-in has no token yet, so it must not send the header at all.
    EXPECT_THAT(backend.Requests(AuthorizationApi::SignInVelda).at(0).http.headers,
                Not(Contains(Key("Authorization"))));
}

TEST_F(CallProtocol, EachKindOfReplyHasItsCodeAndMessage)
{
    // The damaged bodies below, in order: a prefix of four bytes, a flag of 1, a length of 4 with
    // two bytes behind it, and a field that promises 9 bytes where none follow.
    const std::string damaged = "damaged reply.";
    // Read line by line, and not by a pattern that would recurse for each character.
    const std::string long_message(20'000, 'm');
    // A row without a message expects nothing after the type's name. Among the statuses,
    // 4294967296 is 2 to the power of 32: cut to 32 bits it would be 0, a success. The rows with
    // look-alike names guard against finding "grpc-status" in the middle of a line, and the one
    // with two statuses shows that the trailer wins over the header.
    const struct
    {
        std::string reply;
        uint32_t code;
        std::string message{};
    } cases[] = {
        // The status of the call
        {Succeed(""), VELDA5_SUCCESS},
        {Reply("200 OK", "GRPC-STATUS : 5 \r\nGrpc-Message:\tnot here\r\n"), VELDA5_NOT_FOUND, "not here"},
        {Reply("200 OK", "grpc-status: 14\r\ngrpc-message:\r\nServer: x\r\n"), 14},
        {Reply("200 OK", "Transfer-Encoding: chunked\r\n", "0\r\ngrpc-status: 5\r\ngrpc-message: 100%s\r\n\r\n"),
         VELDA5_NOT_FOUND, "100%s"},
        {Reply("200 OK", "grpc-status: 99999\r\n"), VELDA5_UNKNOWN_ERROR},
        {Reply("200 OK", "grpc-status: 14\r\ngrpc-message: " + long_message + "\r\n"), 14, long_message},
        // None of these is a success
        {Reply("200 OK", ""), VELDA5_UNKNOWN_ERROR},
        {Reply("200 OK", "grpc-status: ok\r\n"), VELDA5_UNKNOWN_ERROR},
        {Reply("200 OK", "grpc-status: 0 or 1\r\n"), VELDA5_UNKNOWN_ERROR},
        {Reply("200 OK", "grpc-status: 4294967296\r\n"), VELDA5_UNKNOWN_ERROR},
        {Reply("200 OK", "x-grpc-status: 0\r\nNote: grpc-status: 0\r\ngrpc-status-bin: 0\r\n"), VELDA5_UNKNOWN_ERROR},
        {Reply("200 OK", "Transfer-Encoding: chunked\r\ngrpc-status: 0\r\n", "0\r\ngrpc-status: 7\r\n\r\n"), 7},
        // The status of HTTP
        {Reply("401 No", "WWW-Authenticate: Bearer realm\r\ngrpc-status: 0\r\n"), VELDA5_UNAUTHENTICATED,
         "Bearer realm"},
        {Reply("403 Forbidden", ""), VELDA5_UNAUTHENTICATED, "HTTP/1.1 403 Forbidden"},
        {Reply("403 No: never", ""), VELDA5_UNKNOWN_ERROR, "(hstatus:403)"},
        {Reply("404 Not Found", "grpc-message: here\r\n"), VELDA5_UNKNOWN_ERROR, "HTTP/1.1 404 Not Foundhere"},
        {Reply("408 Slow", ""), VELDA5_DEADLINE_EXCEEDED},
        {Reply("503 Busy", "X-Error-Correlation-Id:  7\r\ngrpc-message: later\r\n"), VELDA5_RESOURCE_EXHAUSTED,
         "laterX-Error-Correlation-Id:  7"},
        // The body
        {Succeed("\0\0\0\0\0"s), VELDA5_SUCCESS},
        {Succeed("\0\0\0\0"s), VELDA5_SDK_PARSE_ERROR, damaged},
        {Succeed("\1\0\0\0\2\x0A\0"s), VELDA5_SDK_PARSE_ERROR, damaged},
        {Succeed("\0\0\0\0\4\x0A\0"s), VELDA5_SDK_PARSE_ERROR, damaged},
        {Succeed("\0\0\0\0\2\x0A\x09"s), VELDA5_SDK_PARSE_ERROR, damaged},
    };
    auto* alice = SignIn("alice");

    for (const auto& each : cases)
    {
        backend.Next(LeaderboardsApi::GetLeaderboards).Raw(each.reply);
        // A success must come with an empty text, without even the name of the type.
        EXPECT_THAT(Await(ReadBoard(alice)), FieldsAre(each.code, each.code ? READ_FAILED + each.message : ""))
            << each.reply;
    }

    backend.Next(LeaderboardsApi::GetLeaderboards).Cut();
    EXPECT_THAT(Await(ReadBoard(alice)), FieldsAre(VELDA5_INTERNAL_ERROR, StartsWith(READ_FAILED + READ_PATH + " : ")));
    // One request for each call: no failure was tried again behind the game's back.
    EXPECT_EQ(backend.CountRequests(LeaderboardsApi::GetLeaderboards), std::size(cases) + 1);
    // Even the replies that map to an unauthenticated call fail only that call, and the session
    // stays online.
    EXPECT_EQ(velda5_client_get_connection_state(alice), ONLINE);
}

TEST_F(CallProtocol, ARedirectIsFollowedButNotALoopAndItsHeadersDoNotCount)
{
    auto* alice = SignIn("alice");

    // If the headers of the redirect counted, its status 5 would turn this success into a failure.
    RedirectNextRead(SecureUrl(), "grpc-status: 5\r\n");
    EXPECT_EQ(Await(ReadBoard(alice)).code, VELDA5_SUCCESS);

    // The reverse: the redirect says success and the last reply has no status. Neither the 0 nor
    // the text "moved" may reach the result.
    RedirectNextRead(SecureUrl(), "grpc-status: 0\r\ngrpc-message: moved\r\n");
    backend.Next(LeaderboardsApi::GetLeaderboards).Raw(Reply("200 OK", ""));
    EXPECT_THAT(Await(ReadBoard(alice)), FieldsAre(VELDA5_UNKNOWN_ERROR, READ_FAILED));

    // Each hop uses up one queued redirect. The call must give up within these 31, or it would get
    // the backend's ordinary answer and succeed.
    for (int hop = 0; hop < 31; ++hop)
        RedirectNextRead(SecureUrl());
    EXPECT_THAT(Await(ReadBoard(alice)), FieldsAre(VELDA5_INTERNAL_ERROR, HasSubstr("redirects")));
}

TEST_F(CallProtocol, NoRedirectLeadsOutOfTlsOrOutOfHttp)
{
    auto* secured = SignIn("alice");
    auto* unsecured = SignInUnsecured();

    RedirectNextRead(PlainUrl());
    EXPECT_THAT(Await(ReadBoard(secured)), FieldsAre(VELDA5_INTERNAL_ERROR, EndsWith("Unsupported protocol")));

    RedirectNextRead("ftp://localhost/");
    EXPECT_THAT(Await(ReadBoard(unsecured)), FieldsAre(VELDA5_INTERNAL_ERROR, EndsWith("Unsupported protocol")));

    // A call that starts without TLS may move to it, but from there the way back to the plain port
    // is closed.
    RedirectNextRead(SecureUrl());
    RedirectNextRead(PlainUrl());
    EXPECT_EQ(Await(ReadBoard(unsecured)).code, VELDA5_INTERNAL_ERROR);

    std::vector<bool> over_tls;
    for (const auto& request : backend.Requests(LeaderboardsApi::GetLeaderboards))
        over_tls.push_back(request.http.secured);
    // The secured read, the two first requests of the unsecured player, and the hop to TLS. A
    // followed redirect to the plain port or to ftp would have to show as a further request or a
    // success.
    EXPECT_THAT(over_tls, ElementsAre(true, false, false, true));
}

TEST_F(CallProtocol, AnUntrustedCertificateOrAWrongHostNameFailsTheSignIn)
{
    // A second backend, needed only for its certificate authority, which did not sign the first
    // one's certificate.
    const LocalBackend::Backend stranger;
    // The first two rows lack the right authority. The third has it and changes only the host's
    // name, so there the name alone must fail the check.
    const std::pair<std::string, std::string> settings[] = {
        {backend.Address(), ""},
        {backend.Address(), stranger.CaFile()},
        {"127.0.0.1:" + std::to_string(backend.Port()), backend.CaFile()},
    };
    for (const auto& [dispatcher, ca_file] : settings)
    {
        dispatcher_setting.Set(dispatcher);
        ca_file_setting.Set(ca_file);
        // The settings are changed first, so that the library starts again with them in place.
        Restart();

        EXPECT_THAT(FailToSignIn(), FieldsAre(DISCONNECTING, VELDA5_INTERNAL_ERROR, HasSubstr("peer certificate")));
    }
    // The connection has to fail before anything is sent, so no round may leave a request at the
    // backend.
    EXPECT_EQ(backend.CountRequests(EndpointDispatcherApi::GetEnvironmentInfo), 0u);
}

// libcurl keeps its own time, so this takes the five seconds that a connection is given.
TEST_F(CallProtocol, AServerThatNeverSpeaksIsATimeOut)
{
    // The socket listens but nobody accepts. The system still completes the connection from the
    // backlog, so the client connects and then waits for an answer to its TLS greeting.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    // Closes the socket also when one of the assertions below leaves the test early.
    const ScopeExit close_socket([&] { close(silent); });
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(listen(silent, 1), 0);
    // Port 0 lets the system choose a free port, which is only known after the bind and is read
    // back here.
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size), 0);
    dispatcher_setting.Set("127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    Restart();

    EXPECT_THAT(FailToSignIn(), FieldsAre(DISCONNECTING, VELDA5_DEADLINE_EXCEEDED,
                                          EndsWith("/GetEnvironmentInfo : Timeout was reached timeouted]")));
}

TEST_F(CallProtocol, ATokenWithALineEndOrAnyControlCharacterIsNeverSent)
{
    // Line ends would let a token add a header of its own. The last one ends in DEL, 0x7F, which a
    // check for characters below 0x20 alone would let through.
    for (const char* token : {"a\r\nX-Admin: 1", "a\nX-Admin: 1", "a\r", "a\tb", "a\x7f"})
    {
        // The token comes with the backend's answer, so the sign-in still succeeds and it is the
        // read that is refused.
        EditNextSignIn([=](auto& answer) { answer.mutable_request_context()->set_token(token); });
        EXPECT_EQ(Await(ReadBoard(SignIn("alice"))).code, VELDA5_SDK_INVALID_PARAMETER);
    }
    EXPECT_EQ(backend.CountRequests(LeaderboardsApi::GetLeaderboards), 0u);
}

TEST_F(CallProtocol, ACallNeedsNoSessionButAValidHost)
{
    // Starts the call on a channel of its own, with no client. Both callbacks end in Collect, so
    // Await returns whichever comes: 0 and the environment's id, or the error's code and no text.
    const auto call = [&](const std::string& host) {
        StartCall(Channel(EndpointConfig{"", host, backend.Port()}), EndpointDispatcherApi::GetEnvironmentInfo, {},
                  {[](const auto& response) { Collect(0, response.environment().id().c_str()); },
                   [](const dsDEFER_ERROR& error) { Collect(error.code, ""); }},
                  {}, {});
        return Await();
    };

    // In a URL, the part before the @ is a user's name and the host is localhost, where the
    // backend listens. Pasted in unchecked, this would reach the backend and succeed.
    EXPECT_THAT(call("user@localhost"), FieldsAre(VELDA5_SDK_NO_SERVICE_ENDPOINT, ""));
    // Without a host nobody is asked, and the call fails as one that reaches no server.
    EXPECT_THAT(call(""), FieldsAre(VELDA5_INTERNAL_ERROR, ""));
    EXPECT_THAT(call("localhost"), FieldsAre(VELDA5_SUCCESS, "local"));
    // A request without fields is still framed: a zero flag and a length of zero.
    EXPECT_EQ(backend.Requests(EndpointDispatcherApi::GetEnvironmentInfo).at(0).http.body, "\0\0\0\0\0"s);
}

TEST_F(CallProtocol, LargeBodiesArriveByteForByte)
{
    // 3,145,728 bytes, far more than one read or write of a socket carries. The data is passed as
    // C text, so it must hold no NUL.
    const std::string data = Noise(std::size_t{3} * 1024 * 1024, 1);
    const velda5_leaderboard_update_entry entry{"", 1, data.c_str()};

    const Result result = Await(velda5_leaderboards_update(SignIn("alice"), "weekly", &entry, 1, Collect));

    // The backend refuses the size by its own rule, which shows that the request came through and
    // its answer came back.
    EXPECT_EQ(result.code, VELDA5_LEADERBOARD_CUSTOM_DATA_EXCEEDS_1024);
    // Compared inside EXPECT_TRUE, so that a difference does not print megabytes of noise.
    EXPECT_TRUE(backend.Requests(LeaderboardsApi::UpdateLeaderboardUser).at(0).message.entries(0).custom_data() ==
                data);
}

TEST_F(CallProtocol, CallsKeepTheirConnectionsWhenTheLastAnswersOfABurstComeAloneWhateverThePushTransport)
{
    constexpr std::size_t IN_FLIGHT = 20;
    for (const char* transport : {"offline", "stream"})
    {
        SCOPED_TRACE(transport);
        // Set before the restart and kept for one round only, so each transport gets a library
        // started under it.
        const ScopedVariable setting{"VELDA5_PUSH_TRANSPORT", transport};
        Restart();
        auto* alice = SignIn("alice");

        // The first burst opens the connections that a burst needs, and the later ones find them all in place.
        std::size_t connections = 0;
        for (int burst = 0; burst < 4; ++burst)
        {
            const auto reads = HoldReads(alice, IN_FLIGHT);
            // Releases all answers but the last, 19 of the 20.
            for (std::size_t read = 0; read + 1 < IN_FLIGHT; ++read)
                reads[read].Release();
            // Without this wait the last answer could arrive together with the others, and the
            // case that the test is about would not occur.
            PumpUntil([&] { return results.size() == IN_FLIGHT - 1; });
            reads.back().Release();
            PumpUntil([&] { return results.size() == IN_FLIGHT; });
            // The waits above count results from zero, so each burst has to start with none.
            results.clear();
            if (burst == 0)
                connections = backend.CountConnections();
        }
        // The three later bursts opened no connection: the count is still that of the first.
        EXPECT_EQ(backend.CountConnections(), connections);
    }
}

TEST_F(CallProtocol, VerboseModeDescribesTheTransfersAndMasksTheToken)
{
    // The setting cannot be undone.
    InFreshProcess([&] {
        velda5_enable_verbose_logging();
        Restart();

        // The capture starts before the sign-in, so the exchange that brings the token is searched
        // for secrets too.
        internal::CaptureStderr();
        Await(ReadBoard(SignIn("alice")));
        EndBackend();
        const std::string printed = internal::GetCapturedStderr();

        // The header's name must be printed with its value masked, so the output shows that a
        // token was sent but not which.
        EXPECT_THAT(printed, AllOf(HasSubstr("> POST " + READ_PATH), HasSubstr("> Authorization: ***\n"),
                                   HasSubstr("< HTTP/1.1 200")));
        for (const std::string& secret : secrets)
            EXPECT_THAT(printed, Not(HasSubstr(secret)));
    });
}

} // namespace
} // namespace Quill::Testing
