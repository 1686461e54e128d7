// The call protocol: one framed request as an HTTP POST, one framed reply, and a status read from the reply's headers.
// Everything here runs on the game's thread.
//
// No call is repeated, but for one case: when a kept-alive connection closes before the first byte of a reply, libcurl
// takes it for one that the server had closed while it was idle, and sends the request on a new one.

#pragma once

#include "grpc_light/channel.h"
#include "grpc_light/http_headers.h"
#include "quill_os/quill_memory.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace google::protobuf {
class Message;
}

namespace Quill {

struct HttpResponse;

/// Tells one call from all the others of the process.
using CallTag = int64_t;

constexpr uint32_t DEFAULT_CALL_TIMEOUT_MS = 15'000;

struct CallStatus
{
    /// An ErrorCode, or whatever number the backend has sent.
    uint32_t code = 0;
    std::string message{};
};

/// Where a call's tag waits from the call's completion until the request table finishes it.
class CompletionQueue
{
public:
    void Insert(CallTag tag) { _tag = tag; }
    std::optional<CallTag> Take() { return std::exchange(_tag, std::nullopt); }

private:
    std::optional<CallTag> _tag;
};

struct AccessTokenCredentials
{
    /// While it is empty, the call has no Authorization header.
    std::string token;
};

struct ClientContext
{
    AccessTokenCredentials credentials;
    uint32_t timeout_ms = DEFAULT_CALL_TIMEOUT_MS;
};

/// One call on the wire.
struct CallState
{
    Channel channel;
    /// A constant.
    std::string_view path;
    ClientContext context;
    /// Framed. Sending takes it away.
    Bytes request;
    google::protobuf::Message& response;
    CallTag tag;

    CallStatus status{};
    CompletionQueue cq{};
};

/// True unless a control character in the token, such as a line end, could add header lines of its choosing.
bool IsValidBearerToken(std::string_view token);

/// Sets the status and, if that is 0, the response, and then puts the tag into the queue: at once for a call that
/// cannot be sent, otherwise in a later HttpAgent::Update(). `call` must last until then, or until the agent has ended.
/// When this throws, nothing has been sent.
void SendUnaryCall(CallState& call);

/// What the headers of a reply say of its call.
CallStatus MapHttpStatus(uint32_t http_status, const ResponseHeaders& headers);

/// What a whole reply says of its call: its status, with the texts that the backend adds to it, and on success the
/// response, parsed from the body into `message`.
CallStatus ReadReply(const HttpResponse& reply, google::protobuf::Message& message);

} // namespace Quill
