// The server's activation, its member-event long poll, and the batches of verdicts.

#include "quill_session/component_session_control/quill_session_component_session_control_server.h"

#include "SessionControl/SessionControlServerService.stub.h"
#include "quill_os/quill_clock.h"
#include "quill_session/quill_pending_session_pipe.h"

#include <utility>

namespace Quill {

using namespace Velda::Api::SessionControl;
using namespace Velda::Api::Infrastructure::Errors;

namespace {

constexpr int64_t MEMBER_EVENT_INTERVAL_MS = 100;
constexpr int64_t VERDICT_INTERVAL_MS = 1000;
/// The backend may hold the poll open until an event arrives.
constexpr uint32_t MEMBER_EVENT_TIMEOUT_MS = 120000;

/// A time-out, a damaged reply, a transport error or a full request table is tried again; a refusal is not.
bool StopsTimer(uint32_t code)
{
    if (code == DEADLINE_EXCEEDED || code == SDK_PARSE_ERROR)
        return false;
    const ErrorCategory category = GetErrorCategory(code);
    return category == ERROR_CATEGORY_FATAL || category == ERROR_CATEGORY_TERMINAL;
}

KeyContainerRecord ToKeyContainerRecord(const KeyContainer& key_info)
{
    return {key_info.key(), key_info.hash_key(), key_info.init_vector_value(), key_info.nonce()};
}

} // namespace

SessionControlServerService::SessionControlServerService(AuthSessionServer& owner)
    : ServerServiceClient(owner, SessionControlServerApi::SERVICE_NAME),
      _member_timer{MEMBER_EVENT_INTERVAL_MS, &SessionControlServerService::PollMemberEvents},
      _result_timer{VERDICT_INTERVAL_MS, &SessionControlServerService::SendVerdicts}
{}

void SessionControlServerService::Initialize()
{
    session.AddStateListener(std::string(serviceName),
                             [this](VELDA5_SERVICE_STATE state) { OnSessionStateChanged(state); });
}

void SessionControlServerService::Terminate()
{
    session.RemoveStateListener(std::string(serviceName));
}

void SessionControlServerService::Update()
{
    for (PollTimer* timer : {&_member_timer, &_result_timer})
    {
        if (timer->busy || timer->interval_ms < 1 || timer->last_tick < 1 ||
            timer->last_tick + timer->interval_ms >= OsGetSignedTickCount())
            continue;
        // Busy before the work, so that a request that fails at once frees the timer again.
        timer->busy = true;
        if (!(this->*timer->work)())
            timer->busy = false;
    }
    q3lPIPEC_Poll();
}

// Activation

void SessionControlServerService::Activate(ActivateCallback activated, MemberEventCallback member_event,
                                           std::string connection_info, std::string server_property)
{
    _activation_requested = true;
    _connection_info = std::move(connection_info);
    _server_property = std::move(server_property);
    _activate_callback = std::move(activated);
    _member_event_callback = std::move(member_event);
    if (IsSessionOnline())
        SendActivateSession();
}

void SessionControlServerService::Reset()
{
    _activation_requested = false;
    _connection_info.clear();
    _server_property.clear();
    _activate_callback = nullptr;
    _member_event_callback = nullptr;
    StopPolling();
}

void SessionControlServerService::OnSessionStateChanged(VELDA5_SERVICE_STATE state)
{
    if (state == VELDA5_SERVICE_STATE::ONLINE)
        SendActivateSession();
    else if (state != VELDA5_SERVICE_STATE::CONNECTING)
        StopPolling();
}

void SessionControlServerService::SendActivateSession()
{
    if (!_activation_requested)
        return;
    _last_event_id = 0;

    const auto channel = GetChannel();
    if (!channel)
    {
        if (const ActivateCallback activated = _activate_callback)
            activated({}, {}, {SDK_NO_SERVICE_ENDPOINT, ""});
        return;
    }

    ActivateSessionRequest request;
    request.set_server_token(_server_token);
    request.mutable_server_info()->set_connection_info(_connection_info);
    request.mutable_server_info()->set_server_property(_server_property);

    const auto on_failure = [this](const dsDEFER_ERROR& error) {
        if (const ActivateCallback activated = _activate_callback)
            activated({}, {}, {error.code, error.text});
    };
    Call(*channel, SessionControlServerApi::ActivateSession, request,
         {[this](const ActivateSessionResponse& response) { OnActivated(response); }, on_failure});
}

void SessionControlServerService::OnActivated(const ActivateSessionResponse& response)
{
    server.SetServerContext(response.server_context());
    if (const ActivateCallback activated = _activate_callback)
        activated(response.server_context().data().kernel_session_id(), response.server_data(), {SUCCESS, ""});

    // Also drops the verdicts given so far, those of the callback included.
    StopPolling();
    if (!IsSessionOnline())
        return;
    _member_timer.last_tick = _result_timer.last_tick = OsGetSignedTickCount();
}

void SessionControlServerService::StopPolling()
{
    ++_generation;
    for (PollTimer* timer : {&_member_timer, &_result_timer})
    {
        timer->last_tick = 0;
        timer->busy = false;
    }
    _accept_states.clear();
}

bool SessionControlServerService::OnTimerAnswer(PollTimer& timer, uint64_t generation) const
{
    if (generation != _generation)
        return false;
    timer.busy = false;
    if (timer.last_tick != 0)
        timer.last_tick = OsGetSignedTickCount();
    return true;
}

bool SessionControlServerService::OnTimerFailure(PollTimer& timer, uint64_t generation, uint32_t code) const
{
    if (generation != _generation)
        return false;
    timer.busy = false;
    if (StopsTimer(code))
        timer.last_tick = 0;
    return true;
}

// Member events

bool SessionControlServerService::PollMemberEvents()
{
    const auto channel = GetChannel();
    if (!channel)
        return false;

    GetSessionMemberEventsRequest request;
    *request.mutable_server_context() = GetServerContext();
    request.set_last_event_id(_last_event_id);

    const uint64_t generation = _generation;
    Call(*channel, SessionControlServerApi::GetSessionMemberEvents, request,
         {[this, generation](const GetSessionMemberEventsResponse& response) { OnMemberEvents(response, generation); },
          [this, generation](const dsDEFER_ERROR& error) { OnTimerFailure(_member_timer, generation, error.code); }},
         {.timeout_ms = MEMBER_EVENT_TIMEOUT_MS});
    return true;
}

void SessionControlServerService::OnMemberEvents(const GetSessionMemberEventsResponse& response, uint64_t generation)
{
    if (!OnTimerAnswer(_member_timer, generation))
        return;
    _last_event_id = response.last_event_id();

    for (const SessionMemberEvent& event : response.events())
    {
        // Afresh for each event: a game that activates again from inside the callback hears the rest of the answer
        // at the listener that it gave then, or not at all.
        const MemberEventCallback member_event = _member_event_callback;
        if (!member_event)
            continue;
        const SessionMemberEventData& data = event.data();
        member_event(data.server_user_context().user_context().data().user_identity(), event.key(),
                     ToKeyContainerRecord(data.backend_data().key_info()), static_cast<uint32_t>(data.event_type()));
        // The game has stopped or restarted the polling, which forgets the rest of this answer.
        if (generation != _generation)
            return;
    }
}

// Verdicts

void SessionControlServerService::AcceptClient(const std::string& key)
{
    SetVerdict(key, ACCEPT_STATUS_ACCEPTED);
}

void SessionControlServerService::RejectClient(const std::string& key)
{
    SetVerdict(key, ACCEPT_STATUS_REJECTED);
}

void SessionControlServerService::SetVerdict(const std::string& key, uint32_t status)
{
    _accept_states.insert_or_assign(key, status);
}

bool SessionControlServerService::SendVerdicts()
{
    if (_accept_states.empty())
        return false;
    const auto channel = GetChannel();
    if (!channel)
        return false;

    ProcessSessionMemberEventsRequest request;
    *request.mutable_server_context() = GetServerContext();
    for (const auto& [key, status] : _accept_states)
    {
        SessionMemberEventResult& result = *request.add_list();
        result.set_key(key);
        result.mutable_data()->set_status(static_cast<AcceptStatus>(status));
    }

    // The verdicts leave with the request, and come back only if it never went out: then each one is put back,
    // unless its key has been given a newer verdict meanwhile.
    const auto put_back = [this](const std::map<std::string, uint32_t>& verdicts) {
        for (const auto& [key, status] : verdicts)
            _accept_states.try_emplace(key, status);
    };
    auto on_failure = [this, put_back, sent = _accept_states, generation = _generation](const dsDEFER_ERROR& error) {
        if (OnTimerFailure(_result_timer, generation, error.code) && error.code == SDK_INTERNAL_ERROR)
            put_back(sent);
    };
    const auto sent = std::exchange(_accept_states, {});
    try
    {
        Call(*channel, SessionControlServerApi::ProcessSessionMemberEvents, request,
             {[this, generation = _generation](const ProcessSessionMemberEventsResponse&) {
                  OnTimerAnswer(_result_timer, generation);
              },
              std::move(on_failure)});
    }
    catch (...)
    {
        put_back(sent);
        throw;
    }
    return true;
}

// Finishing

ErrorCode SessionControlServerService::FinishSession(ErrorCallback done)
{
    const auto channel = GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;

    FinishSessionRequest request;
    *request.mutable_server_context() = GetServerContext();

    const auto on_success = [done](const FinishSessionResponse&) {
        if (done)
            done(Error());
    };
    const auto on_failure = [done](const dsDEFER_ERROR& error) {
        if (done)
            done(Error(error.code, "QUILL/SESSION_CONTROL_SERVER/FinishSession/on_error_callback").LogCritical());
    };
    Call(*channel, SessionControlServerApi::FinishSession, request, {on_success, on_failure});
    return SUCCESS;
}

} // namespace Quill
