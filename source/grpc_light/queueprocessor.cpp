// Turns a call into an HTTP query, and the query's outcome into the call's status.

#include "grpc_light/queueprocessor.h"

#include "grpc_light/grpc_frame.h"
#include "grpc_light/http_agent.h"
#include "quill_data_types/quill_error.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace Quill {

namespace {

constexpr std::string_view REQUEST_HEADERS = "Content-Type: application/grpc\r\n"
                                             "TE: trailers\r\n"
                                             "grpc-accept-encoding: identity,gzip\r\n";

constexpr uint32_t STATUS_OK = 200;
constexpr uint32_t STATUS_UNAUTHORIZED = 401;
constexpr uint32_t STATUS_FORBIDDEN = 403;
constexpr uint32_t STATUS_REQUEST_TIMEOUT = 408;
constexpr uint32_t STATUS_SERVICE_UNAVAILABLE = 503;

/// The value is one word that begins with a signed number. Nothing else may read as 0, which is success.
uint32_t ParseGrpcStatus(std::string_view value)
{
    constexpr std::string_view BLANKS = " \t";
    value = value.substr(0, value.find_last_not_of(BLANKS) + 1);
    if (value.starts_with('+') && !value.starts_with("+-"))
        value.remove_prefix(1);

    int32_t code = UNKNOWN_ERROR;
    if (value.find_first_of(BLANKS) == std::string_view::npos)
        std::from_chars(value.data(), value.data() + value.size(), code);
    return static_cast<uint32_t>(code);
}

/// The call completes even if there is no memory to work out its status, or it would hold its slot for ever.
template <class GetStatus>
void Complete(CallState& call, GetStatus get_status) noexcept
{
    call.status.code = SDK_INTERNAL_ERROR;
    BestEffort([&] { call.status = get_status(); });
    call.cq.Insert(call.tag);
}

void RefuseUnsent(CallState& call, ErrorCode code, const char* reason)
{
    Complete(call, [&] { return CallStatus{static_cast<uint32_t>(code), std::string(call.path) + " : " + reason}; });
}

void OnCallResponse(CallState& call, const HttpResponse& response)
{
    Complete(call, [&] { return ReadReply(response, call.response); });
}

void OnCallFailure(CallState& call, const dsDEFER_ERROR& error)
{
    const ErrorCode code = error.code == HTTP_TIMED_OUT         ? DEADLINE_EXCEEDED
                           : error.code == HTTP_FAILED_TO_START ? RESOURCE_EXHAUSTED
                                                                : INTERNAL_ERROR;
    Complete(call, [&] { return CallStatus{static_cast<uint32_t>(code), error.text}; });
}

} // namespace

bool IsValidBearerToken(std::string_view token)
{
    return std::ranges::none_of(token,
                                [](char character) { return std::iscntrl(static_cast<unsigned char>(character)); });
}

void SendUnaryCall(CallState& call)
{
    // With no host there is nobody to ask: the call fails as a transfer that reaches no server does.
    if (!call.channel.HasHost())
        return RefuseUnsent(call, INTERNAL_ERROR, "no host");
    if (!call.channel.HasValidHost())
        return RefuseUnsent(call, SDK_NO_SERVICE_ENDPOINT, "invalid host");

    const std::string& token = call.context.credentials.token;
    if (!IsValidBearerToken(token))
        return RefuseUnsent(call, SDK_INVALID_PARAMETER, "invalid token");

    std::string headers(REQUEST_HEADERS);
    if (!token.empty())
        headers += "Authorization: Bearer " + token + "\r\n";

    // Made first, so that nothing can fail once the query is on its way.
    auto routines =
        MakeDeferredRoutines<HttpResponse>([&call](const HttpResponse& response) { OnCallResponse(call, response); },
                                           [&call](const dsDEFER_ERROR& error) { OnCallFailure(call, error); });
    HttpAgent::Post({call.channel, call.path, call.context.timeout_ms}, std::move(headers), std::move(call.request))
        ->Then(std::move(routines));
}

CallStatus MapHttpStatus(uint32_t http_status, const ResponseHeaders& headers)
{
    switch (http_status)
    {
    case STATUS_OK:
        if (const uint32_t code = ParseGrpcStatus(headers.FindValue("grpc-status")); code != SUCCESS)
            return {code};
        // A trailer can take back the success that a header has announced.
        return {ParseGrpcStatus(headers.FindLastValue("grpc-status"))};
    case STATUS_REQUEST_TIMEOUT:
        return {DEADLINE_EXCEEDED};
    case STATUS_SERVICE_UNAVAILABLE:
        // Not gRPC's UNAVAILABLE: games expect this code.
        return {RESOURCE_EXHAUSTED};
    case STATUS_UNAUTHORIZED:
        return {UNAUTHENTICATED, std::string(headers.FindValue("WWW-Authenticate"))};
    default:
        break;
    }

    const std::string status_line(headers.GetStatusLine());
    if (status_line.empty())
        return {UNKNOWN_ERROR, "(hstatus:" + std::to_string(http_status) + ")"};
    if (http_status == STATUS_FORBIDDEN)
        return {UNAUTHENTICATED, status_line};
    return {UNKNOWN_ERROR, status_line};
}

CallStatus ReadReply(const HttpResponse& reply, google::protobuf::Message& message)
{
    const ResponseHeaders headers(reply.headers);
    CallStatus status = MapHttpStatus(reply.status, headers);
    if (status.code == SUCCESS && !GrpcFrame::Read(reply.body, message))
        status = {SDK_PARSE_ERROR, "damaged reply."};

    // Joined without separators: studios match these texts as they are.
    status.message += headers.FindValue("grpc-message");
    status.message += headers.FindLine("x-error-correlation-id");
    return status;
}

} // namespace Quill
