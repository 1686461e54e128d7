// The call object, and what a finished call leaves behind: its trace, the session's error report, and its result.

#include "http_client/unary_call.h"

#include "grpc_light/grpc_frame.h"
#include "http_client/http_request_grpc.h"
#include "http_client/request_trace.h"
#include "quill_data_types/quill_error.h"

namespace Quill {

namespace {

CallTag g_next_tag = 0;

void Trace(const Message& message, bool quiet)
{
    quiet ? LogProtoMessageQuiet(message) : LogProtoMessage(message);
}

class UnaryCall final : public UnaryCallBase
{
public:
    UnaryCall(const Channel& channel, std::string_view path, const Message& request, std::unique_ptr<Message> response,
              CallOrigin origin, const CallOptions& options)
        : m_response(std::move(response)),
          m_onError(std::move(origin.report_error)),
          _options(options),
          _state{.channel = channel,
                 .path = path,
                 .context = {std::move(origin.credentials), options.timeout_ms},
                 .request = GrpcFrame::Write(request),
                 .response = *m_response,
                 .tag = g_next_tag++}
    {}

    void Bind(CallRoutines<Message> routines)
    {
        m_deferred->Then(MakeDeferredRoutines<const Message*>(
            [on_success = std::move(routines.on_success)](const Message* response) { on_success(*response); },
            std::move(routines.on_failure)));
    }

    CallTag GetTag() const override { return _state.tag; }
    CompletionQueue& GetCompletionQueue() override { return _state.cq; }
    bool IsFinishedByFlush() const override { return _options.finished_by_flush; }

    void Start() override { SendUnaryCall(_state); }

    void OnTagCompleted() override
    {
        if (_state.status.code == SUCCESS)
            Trace(*m_response, _options.quiet_response);
        else
            LogCallFailure(_state.status, *m_response);
    }

    void Finish(bool started) override
    {
        if (!started)
            Fail(SDK_INTERNAL_ERROR,
                 _options.plain_error_text ? "request failed to start" : "request failed to start.");
        else if (_state.status.code != SUCCESS)
            Fail(_state.status.code, _state.status.message);
        else
            m_deferred->Resolve(m_response.get());
    }

private:
    /// The caller is told even when there is no memory for the text or the report.
    void Fail(uint32_t code, std::string_view reason)
    {
        dsDEFER_ERROR error{code, {}};
        BestEffort([&] {
            error.text =
                _options.plain_error_text ? std::string(reason) : m_response->GetTypeName().append(" ").append(reason);
            if (m_onError)
                m_onError(error);
        });
        m_deferred->Reject(std::move(error));
    }

    const std::unique_ptr<Message> m_response;
    const std::shared_ptr<Deferred<const Message*>> m_deferred = MakeDeferred<const Message*>();
    const std::function<void(const dsDEFER_ERROR&)> m_onError;
    const CallOptions _options;
    CallState _state;
};

} // namespace

void TraceRequest(const Message& request, const CallOptions& options)
{
    Trace(options.traced_request ? *options.traced_request : request, options.quiet_request);
}

CallTag StartUntypedCall(const Channel& channel, std::string_view path, const Message& request,
                         std::unique_ptr<Message> response, CallRoutines<Message> routines, CallOrigin origin,
                         const CallOptions& options)
{
    TraceRequest(request, options);

    auto call = MakeOwned<UnaryCall>(channel, path, request, std::move(response), std::move(origin), options);
    call->Bind(std::move(routines));
    const CallTag tag = call->GetTag();
    if (options.fail_at_once)
        call->Finish(false);
    else if (options.priority)
        RequestTable::SubmitPriority(std::move(call));
    else
        RequestTable::Submit(std::move(call));
    return tag;
}

} // namespace Quill
