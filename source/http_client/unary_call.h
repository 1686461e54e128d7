// The one typed call that serves every backend method: it traces the request, frames it, binds the caller's routines
// and submits it to the request table. Sessions and components reach it through their own Call().

#pragma once

#include "grpc_light/queueprocessor.h"
#include "quill_data_types/quill_defer.h"
#include "velda_faces/method.h"

#include <google/protobuf/message.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Quill {

using Message = google::protobuf::Message;

struct CallOptions
{
    uint32_t timeout_ms = DEFAULT_CALL_TIMEOUT_MS;
    /// The call may take the slots that the request table keeps in reserve.
    bool priority = false;

    /// The component under whose name a failure reaches the session; by default the one that makes the call.
    std::string_view error_name{};
    /// Whether any failure disconnects that component, or only a fatal one.
    bool force = true;

    /// Only the message's type is traced, and not its contents.
    bool quiet_request = false;
    /// Traced in place of the request, as a copy without what the log must not hold (such as a save's bytes). Read
    /// only while the call starts.
    const Message* traced_request = nullptr;
    bool quiet_response = false;
    /// A failure's text is the status message alone, without the response's type, as a call made for no session tells
    /// it.
    bool plain_error_text = false;

    /// See UnaryCallBase::IsFinishedByFlush().
    bool finished_by_flush = false;
    /// The call does not start: it fails at once, as one that finds no free slot does.
    bool fail_at_once = false;
};

/// What a session gives to the calls that are made for it. A call may do without one.
struct CallOrigin
{
    AccessTokenCredentials credentials;
    /// Hears of a failure before the call's own routine does.
    std::function<void(const dsDEFER_ERROR&)> report_error{};
};

/// Exactly one of the two runs, unless the library ends first: in a later tick or, when the request table is full,
/// before the call is back. Either may be empty.
template <class Response>
struct CallRoutines
{
    using OnSuccess = std::function<void(const Response&)>;
    using OnFailure = std::function<void(const dsDEFER_ERROR&)>;

    CallRoutines() = default;
    CallRoutines(OnSuccess success, OnFailure failure) : on_success(std::move(success)), on_failure(std::move(failure))
    {}

    /// Routines for any Message, which do not look into the response, suit every method.
    template <std::same_as<Message> Any>
    CallRoutines(CallRoutines<Any> any) : CallRoutines(std::move(any.on_success), std::move(any.on_failure))
    {}

    OnSuccess on_success;
    OnFailure on_failure;
};

/// Traces the request as a call with these options does when it starts. For a request that could not start.
void TraceRequest(const Message& request, const CallOptions& options);

/// The part of StartCall() that is the same for every method. `response` is the empty message to parse into.
CallTag StartUntypedCall(const Channel& channel, std::string_view path, const Message& request,
                         std::unique_ptr<Message> response, CallRoutines<Message> routines, CallOrigin origin,
                         const CallOptions& options);

/// Nothing refers to the arguments afterwards. When this throws, nothing has been sent and no routine will run.
template <class Request, class Response>
CallTag StartCall(const Channel& channel, Method<Request, Response> method, const Request& request,
                  std::type_identity_t<CallRoutines<Response>> routines, CallOrigin origin, const CallOptions& options)
{
    auto on_success = [typed = std::move(routines.on_success)](const Message& response) {
        if (typed)
            typed(static_cast<const Response&>(response));
    };
    return StartUntypedCall(channel, method.path, request, std::make_unique<Response>(),
                            {std::move(on_success), std::move(routines.on_failure)}, std::move(origin), options);
}

} // namespace Quill
