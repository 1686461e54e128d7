// A stand-in for the backend services, in memory and on the loopback address, over real HTTP/1.1 and TLS. A test can
// see each request and steer any answer.

#pragma once

#include "local_backend/answer.h"
#include "local_backend/echo_responder.h"
#include "local_backend/push_service.h"
#include "local_backend/uploads.h"

#include "ServerManagerScheduler/PendingSession.pb.h"
#include "SessionControl/SessionControlContracts.pb.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace LocalBackend {

struct Certificates;
class TemporaryFile;
struct World;

struct Options
{
    /// For TLS; 0 picks a free one.
    uint16_t port = 0;
    /// How long a server's poll for member events waits for one before it is answered with none.
    std::chrono::milliseconds long_poll_hold{5000};
};

template <class Request>
struct Received
{
    /// As much as could be read of it.
    Request message;
    HttpRequest http;
};

/// Serves, on a thread of its own, for as long as it exists. Any thread may use it.
class Backend
{
public:
    /// Throws if it cannot start.
    explicit Backend(const Options& options = {});
    ~Backend();

    uint16_t Port() const;
    /// Leads to the same services without TLS.
    uint16_t PlainPort() const;
    /// "localhost:" and Port().
    std::string Address() const;
    /// The path of the certificate that a client must trust.
    std::string CaFile() const;

    /// Every request that has arrived for a method, in order, also those that are held or have failed.
    template <class Request, class Response>
    std::vector<Received<Request>> Requests(Quill::Method<Request, Response> method) const
    {
        std::vector<Received<Request>> requests;
        for (HttpRequest& http : RequestsTo(method.path))
        {
            Received<Request>& received = requests.emplace_back();
            ParseFrame(http.body, received.message);
            received.http = std::move(http);
        }
        return requests;
    }

    template <class Request, class Response>
    std::size_t CountRequests(Quill::Method<Request, Response> method) const
    {
        return CountRequestsTo(method.path);
    }

    /// To any path.
    std::size_t CountRequests() const;
    /// The connections that the TLS port has accepted since the backend (re)started.
    std::size_t CountConnections() const;

    /// Claims the answer to the first request for this method that is yet to arrive and not claimed already.
    template <class Request, class Response>
    Answer<Response> Next(Quill::Method<Request, Response> method)
    {
        return Answer<Response>(Claim(method.path));
    }

    /// The UDP echo endpoint that the data centres name.
    EchoResponder& Echo();

    /// Every token, signature and custom developer string that has been issued. No log may hold any of them.
    std::vector<std::string> Secrets() const;

    /// Opens a game session without a member, as a server manager would for a server that is to wait for players, and
    /// gives what its server needs.
    Velda::Api::SessionControl::PendingSession OpenGameSession(const std::string& server_data = {});

    /// What a dedicated server needs to host each game session that clients have created and no server has finished,
    /// in the order of creation.
    std::vector<Velda::Api::SessionControl::PendingSession> PendingSessions() const;

    /// What has been uploaded, in the order of arrival.
    std::vector<ReceivedFact> Facts() const;
    std::vector<ReceivedEvent> Events() const;
    /// The studio's telemetry events, whose user ids are the studio's.
    std::vector<ReceivedEvent> StudioEvents() const;
    std::vector<ReceivedDump> Dumps() const;

    /// The push streams, in the order in which they were opened.
    std::vector<PushStreamRecord> PushStreams() const;
    /// Sends an update to the user's latest stream, under its token or the one given. False without such a stream.
    bool Push(const std::string& user_id, PushMessageType type, const google::protobuf::MessageLite& payload,
              const std::optional<PushToken>& token = std::nullopt);
    /// The next version of the user's updates of a versioned type, as the services take them.
    int32_t TakePushVersion(const std::string& user_id, PushMessageType type);
    /// A frame as it is, such as a damaged one.
    bool PushFrame(const std::string& user_id, std::string frame);
    /// Bytes as they are, prefix and all.
    bool PushRaw(const std::string& user_id, std::string bytes);
    /// Ends the user's latest stream.
    bool CutPush(const std::string& user_id);
    /// Streams that come back are given new tokens.
    void RenewPushTokens();
    /// The next streams are cut before they get a token.
    void RefusePushStreams(std::size_t count);
    /// The next streams are accepted and then sent nothing, not even a token, for as long as they last.
    void SilencePushStreams(std::size_t count);

    /// Changes the services' state, between two calls.
    void EditWorld(const std::function<void(World& world)>& edit);

    /// From now on the answers that no test has claimed meet faults, which the seed chooses.
    void StartFaults(uint64_t seed);
    /// Ends the faults, and lets go of every answer that they hold.
    void StopFaults();

    /// As a backend that goes down and comes back: it forgets all that it knows and drops every connection and claim,
    /// then serves again on the same port, with the same certificates. What it issued before stays among Secrets(). No
    /// other thread may use the backend meanwhile.
    void Restart();

private:
    struct State;

    std::vector<HttpRequest> RequestsTo(std::string_view path) const;
    std::size_t CountRequestsTo(std::string_view path) const;
    std::shared_ptr<Exchange> Claim(std::string_view path);

    const Options _options;
    const std::unique_ptr<const Certificates> _certificates;
    const std::unique_ptr<const TemporaryFile> _ca_file;
    std::vector<std::string> _former_secrets;
    std::unique_ptr<State> _state;
};

} // namespace LocalBackend
