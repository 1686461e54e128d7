// The client's data centres, its game sessions, and the polls of their servers.

#include "quill_session/component_session_control/quill_session_component_session_control.h"

#include "SessionControl/SessionControlClientService.stub.h"
#include "http_client/http_request_grpc.h"
#include "quill_os/quill_clock.h"
#include "quill_utility/quill_udp_echo.h"

#include <algorithm>
#include <utility>

namespace Quill {

using namespace Velda::Api::SessionControl;

namespace {

constexpr std::string_view POLL_TAG = "QUILL/SESSION_CONTROL/INTERNAL/SERVER_POLL/";
/// In a row; the next one ends the poll.
constexpr int32_t MAX_COUNTED_TIMEOUTS = 5;
/// What the creation callback is told for the game session's id when the creation fails. Games test for it.
constexpr const char* NO_GAME_SESSION_ID = "Iron Mem";

/// The refusal of a request that found no channel.
Error NoChannel()
{
    return {SDK_NO_SERVICE_ENDPOINT, ""};
}

int64_t UtcSeconds()
{
    return OsGetUtcTimeMs() / 1000;
}

AcceptClientResultRecord ToAcceptClientResultRecord(const AcceptClientResult& result)
{
    const KeyContainer& key_info = result.data().key_info();
    return {.status = result.status(),
            .key = key_info.key(),
            .hash_key = key_info.hash_key(),
            .init_vector_value = key_info.init_vector_value(),
            .nonce = key_info.nonce(),
            .connection_info = result.server_info().connection_info(),
            .server_property = result.server_info().server_property()};
}

EchoEndpointRecord ToEchoEndpointRecord(const EchoEndpoint& endpoint)
{
    return {endpoint.ip(), endpoint.port(), endpoint.scheme()};
}

DataCenterRecord ToDataCenterRecord(const DataCenterEchoEndpoints& data_center)
{
    return {data_center.data_center_id(), ToVector(data_center.endpoints(), ToEchoEndpointRecord)};
}

} // namespace

SessionControlService::SessionControlService(AuthSessionUser& owner)
    : ServiceClient(owner, SessionControlClientApi::SERVICE_NAME)
{}

void SessionControlService::Initialize()
{
    Reset();
    session.AddStateListener(std::string(serviceName),
                             [this](VELDA5_SERVICE_STATE state) { OnSessionStateChanged(state); });
}

void SessionControlService::Terminate()
{
    session.RemoveStateListener(std::string(serviceName));
    Disconnect();
}

// The connection

uint32_t SessionControlService::Connect(ConnectionStateCallback changed)
{
    if (_connected)
        return SDK_INVALID_STATE;
    Reset();
    _connected = true;
    _state_callback = std::move(changed);
    if (IsSessionOnline() && _state != VELDA5_SERVICE_STATE::ONLINE)
        SetState(VELDA5_SERVICE_STATE::ONLINE);
    return SUCCESS;
}

void SessionControlService::Disconnect()
{
    _connected = false;
    Reset();
    // The game, told OFFLINE, may have connected again with a callback of its own.
    if (!_connected)
        _state_callback = nullptr;
}

void SessionControlService::OnSessionStateChanged(VELDA5_SERVICE_STATE state)
{
    if (!_connected)
        return;
    if (state != VELDA5_SERVICE_STATE::ONLINE)
        Reset();
    else if (_state != VELDA5_SERVICE_STATE::ONLINE)
        SetState(VELDA5_SERVICE_STATE::ONLINE);
}

void SessionControlService::SetState(VELDA5_SERVICE_STATE state)
{
    _state = state;
    if (const ConnectionStateCallback changed = _state_callback)
        changed(static_cast<uint32_t>(state));
}

void SessionControlService::Reset()
{
    _polls.clear();
    _finished.clear();
    if (_state != VELDA5_SERVICE_STATE::OFFLINE)
        SetState(VELDA5_SERVICE_STATE::OFFLINE);
}

// Game sessions

Error SessionControlService::TryToCreateSession(const std::string& data_center_id, const std::string& server_data,
                                                CreateSessionCallback done, bool auto_poll, PollCallback polled)
{
    const std::string text = std::string(serviceName) + "/tryToCreateSession";
    if (_state != VELDA5_SERVICE_STATE::ONLINE)
        return Error(SDK_NOT_INITIALIZED, text).LogCritical();

    CreateSessionRequest request;
    *request.mutable_user_context() = GetUserContext();
    request.set_data_center_id(data_center_id);
    request.set_client_version(session.GetIdentity().build_version);
    request.set_server_data(server_data);

    auto on_success = [this, done, auto_poll, polled, text](const CreateSessionResponse& response) {
        if (done)
            done(response.game_session_id(), Error());
        if (!auto_poll || StartPollingServer(response.game_session_id(), polled).IsSuccess())
            return;
        const Error refused = Error(SDK_INVALID_STATE, text + "onResponseCallback").LogCritical();
        if (polled)
            polled({}, {}, refused);
    };
    auto on_failure = [done, text](const dsDEFER_ERROR& error) {
        if (done)
            done(NO_GAME_SESSION_ID, Error(error.code, text + "onErrorCallback").LogCritical());
    };
    if (!CallOnChannel(SessionControlClientApi::CreateSession, request, {std::move(on_success), std::move(on_failure)},
                       {.force = false}))
        return NoChannel();
    return {};
}

// Polls

// The misspelling is the one that studios search their logs for.
Error SessionControlService::StartPollingServer(const std::string& game_session_id, PollCallback polled)
{
    const auto refuse = [&](uint32_t code) {
        return Error(code, std::string(serviceName) + "/startPolishingServer").LogCritical();
    };
    if (_state != VELDA5_SERVICE_STATE::ONLINE)
        return refuse(SDK_NOT_INITIALIZED);
    if (_polls.size() >= MAX_POLLS || FindPoll(game_session_id))
        return refuse(SDK_INVALID_PARAMETER);

    _polls.push_back({.id = ++_next_poll_id, .name = game_session_id, .callback = std::move(polled)});
    return {};
}

Error SessionControlService::StopPollingServer(const std::string& game_session_id)
{
    const ServerPoll* poll = FindPoll(game_session_id);
    if (!poll)
        return Error(SDK_INVALID_PARAMETER, std::string(serviceName) + "/stopPollingServer").LogCritical();
    // The poll's callback may be running: it runs as a copy.
    std::erase_if(_polls, [&](const ServerPoll& each) { return &each == poll; });
    return {};
}

AcceptClientResultRecord SessionControlService::GetCachedPollingServerResult(const std::string& game_session_id) const
{
    if (const auto poll = std::ranges::find(_polls, game_session_id, &ServerPoll::name); poll != _polls.end())
        return poll->result;
    if (const auto kept = std::ranges::find(_finished, game_session_id, &FinishedPoll::name); kept != _finished.end())
        return kept->result;
    return {};
}

SessionControlService::ServerPoll* SessionControlService::FindPoll(uint64_t id)
{
    const auto found = std::ranges::find(_polls, id, &ServerPoll::id);
    return found != _polls.end() ? &*found : nullptr;
}

SessionControlService::ServerPoll* SessionControlService::FindPoll(const std::string& name)
{
    const auto found = std::ranges::find(_polls, name, &ServerPoll::name);
    return found != _polls.end() ? &*found : nullptr;
}

void SessionControlService::Update()
{
    // By id, and each afresh, because a callback that runs on the way may stop, start or end polls.
    Vector<uint64_t> ids;
    for (const ServerPoll& poll : _polls)
        ids.push_back(poll.id);

    for (const uint64_t id : ids)
    {
        ServerPoll* poll = FindPoll(id);
        if (!poll)
            continue;
        if (poll->state == PollState::WAITING && UtcSeconds() > poll->next_poll_time)
        {
            poll->state = PollState::IN_FLIGHT;
            MakeRequest(id);
        }
        else if (poll->state == PollState::DONE)
        {
            if (!poll->failed)
                KeepResult(*poll);
            std::erase_if(_polls, [&](const ServerPoll& each) { return each.id == id; });
        }
    }
}

void SessionControlService::KeepResult(const ServerPoll& poll)
{
    const auto kept = std::ranges::find(_finished, poll.name, &FinishedPoll::name);
    if (kept != _finished.end())
        kept->result = poll.result;
    else
    {
        if (_finished.size() >= MAX_POLLS)
            _finished.erase(_finished.begin());
        _finished.push_back({poll.name, poll.result});
    }
}

void SessionControlService::MakeRequest(uint64_t id)
{
    GetServerInfoRequest request;
    *request.mutable_user_context() = GetUserContext();
    request.set_game_session_id(FindPoll(id)->name);
    if (!CallOnChannel(SessionControlClientApi::GetServerInfo, request,
                       {[this, id](const GetServerInfoResponse& response) { OnPollAnswer(id, response); },
                        [this, id](const dsDEFER_ERROR& error) { OnPollFailure(id, error.code); }},
                       {.force = false}))
        OnPollFailure(id, SDK_NO_SERVICE_ENDPOINT);
}

void SessionControlService::OnPollAnswer(uint64_t id, const GetServerInfoResponse& response)
{
    ServerPoll* poll = FindPoll(id);
    if (!poll || poll->state != PollState::IN_FLIGHT)
        return;

    poll->timeout_count = 0;
    poll->result = ToAcceptClientResultRecord(response.accept_client_result());
    if (response.has_accept_client_result() && response.accept_client_result().has_data())
        poll->state = PollState::DONE;
    else
    {
        poll->state = PollState::WAITING;
        poll->next_poll_time = UtcSeconds() + response.refresh_after_seconds();
    }

    if (const PollCallback polled = poll->callback)
        polled(std::string(poll->name), AcceptClientResultRecord(poll->result), Error());
}

void SessionControlService::OnPollFailure(uint64_t id, uint32_t code)
{
    ServerPoll* poll = FindPoll(id);
    if (!poll || poll->state != PollState::IN_FLIGHT)
        return;

    // A counted time-out goes out again in the next frame.
    if (code == DEADLINE_EXCEEDED && poll->timeout_count < MAX_COUNTED_TIMEOUTS)
    {
        ++poll->timeout_count;
        poll->state = PollState::WAITING;
        poll->next_poll_time = 0;
        return;
    }

    poll->state = PollState::DONE;
    poll->failed = true;
    if (const PollCallback polled = poll->callback)
    {
        const std::string tag = std::string(POLL_TAG) + poll->name;
        polled(std::string(poll->name), AcceptClientResultRecord(poll->result),
               Error(code, tag + "/makeRequest/onErrorCallback").LogCritical());
    }
}

// Data centres

Error SessionControlService::GetAvailableDataCenters(DataCentersCallback done)
{
    return GetDataCenters(_available_data_centers_tag, "/getAvailableDataCenters", true, std::move(done));
}

Error SessionControlService::GetAllDataCenters(DataCentersCallback done)
{
    return GetDataCenters(_all_data_centers_tag, "/getAllDataCenters", false, std::move(done));
}

Error SessionControlService::GetDataCenters(std::optional<CallTag>& last_tag, const char* operation, bool with_version,
                                            DataCentersCallback done)
{
    const std::string text = std::string(serviceName) + operation;
    if (!done)
        return Error(SDK_INVALID_PARAMETER, text).LogCritical();
    if (RequestTable::IsPending(last_tag))
        return Error(SDK_BUSY, text).LogCritical();

    GetDataCenterEchoEndpointsV2Request request;
    *request.mutable_user_context() = GetUserContext();
    if (with_version)
        request.set_client_version(session.GetIdentity().build_version);

    auto on_success = [done](const GetDataCenterEchoEndpointsResponse& response) {
        // The probe may measure a data centre whether or not the game hears of it.
        UdpEcho::UpdateEchoEndpoints(response.endpoints());
        std::optional<Vector<DataCenterRecord>> data_centers;
        BestEffort([&] { data_centers = ToVector(response.endpoints(), ToDataCenterRecord); });
        data_centers ? done(*data_centers, Error()) : done({}, OutOfMemory());
    };
    auto on_failure = [done, text](const dsDEFER_ERROR& error) {
        done({}, Error(error.code, text + "/onErrorCallback"));
    };
    const std::optional<CallTag> sent = CallOnChannel(SessionControlClientApi::GetDataCenterEchoEndpointsV2, request,
                                                      {std::move(on_success), std::move(on_failure)}, {.force = false});
    if (!sent)
        return NoChannel();
    last_tag = sent;
    return {};
}

} // namespace Quill
