// How the party and matchmaking operations of presence check their preconditions and hand their requests to the one
// sender of the presence component (PresenceService::SendRequest), and how a call's outcome reaches the operation's
// result pair.

#pragma once

#include "quill_data_types/quill_defer.h"
#include "quill_data_types/quill_error.h"
#include "quill_session/component_presence/quill_session_component_presence_push_behavior.h"

#include <google/protobuf/message.h>

#include <utility>

namespace Quill {

/// The result of one operation; its fallback does nothing.
using ResultPair = CallbackPair<void(const Error&)>;

/// The text of the error that a failed call hands to the operation.
constexpr const char* ON_ERROR_TEXT = "QUILL/PRESENCE/CORE/on_error_callback";
/// That of a request that found no channel to the presence service.
constexpr const char* NO_CHANNEL_TEXT = "QUILL/PRESENCE/presence_request_x";

/// The code of the first check that fails, or SUCCESS. Each check is a callable that gives an ErrorCode; those after
/// the first failure do not run.
template <class... Checks>
ErrorCode FirstFailure(Checks&&... checks)
{
    ErrorCode code = SUCCESS;
    ((code = code == SUCCESS ? static_cast<ErrorCode>(checks()) : code), ...);
    return code;
}

/// An operation's refusal: the code with the operation's tag, under which it is logged once.
inline Error Refused(ErrorCode code, const char* tag)
{
    Error refused{static_cast<uint32_t>(code), tag};
    refused.LogCritical();
    return refused;
}

/// The same as an operation's result: success, or the refusal of the first check that fails.
template <class... Checks>
Error CheckAll(const char* tag, Checks&&... checks)
{
    const ErrorCode code = FirstFailure(std::forward<Checks>(checks)...);
    return code == SUCCESS ? Error() : Refused(code, tag);
}

/// The failure routine of a call: the call's code with ON_ERROR_TEXT, logged, then handed to the pair.
inline std::function<void(const dsDEFER_ERROR&)> MakeOnErrorCallback(ResultPair pair)
{
    return [pair = std::move(pair)](const dsDEFER_ERROR& failure) {
        const Error error{failure.code, ON_ERROR_TEXT};
        error.LogCritical();
        pair.Call(error);
    };
}

/// The success routine of a call whose answer carries nothing: success for the pair.
inline std::function<void(const google::protobuf::Message&)> ReportSuccess(ResultPair pair)
{
    return [pair = std::move(pair)](const google::protobuf::Message& /*response*/) { pair.Call(Error{}); };
}

/// Sends a request whose answer only tells success or failure, which reach `pair`. SUCCESS once the call is on its
/// way, or the sender's refusal (SDK_NO_SERVICE_ENDPOINT), after which `pair` is never called.
template <class Service, class Method, class Request>
Error SendWithResult(Service& service, Method method, Request request, const ResultPair& pair)
{
    return service.SendRequest(method, std::move(request), {ReportSuccess(pair), MakeOnErrorCallback(pair)});
}

} // namespace Quill
