// The transitions of a pushed connection, and what the game is told at each.

#include "quill_session/quill_push_connection.h"

#include "quill_os/quill_log.h"
#include "quill_session/quill_session_component_push.h"

namespace Quill {

PushConnection::PushConnection(PushComponent& stream, std::string_view service_name, Steps component_steps)
    : push(stream), serviceName(service_name), steps(std::move(component_steps))
{}

void PushConnection::Want()
{
    wanted = true;
    // Without a Connect in flight nothing would ever leave this state.
    if (state == State::DISCONNECT_PENDING && !connectInFlight)
        Reset();
}

SessionComponentState PushConnection::GetComponentState() const
{
    switch (state)
    {
    case State::WAITING_FOR_READY:
    case State::WAITING_FOR_PUSH:
    case State::CONNECT_SENT:
        return SessionComponentState::BUSY;
    case State::CONNECTED:
        return SessionComponentState::ONLINE;
    case State::DISCONNECT_SENT:
    case State::DISCONNECT_PENDING:
        return SessionComponentState::DISCONNECTING;
    default:
        return SessionComponentState::OFFLINE;
    }
}

void PushConnection::OnComponentConnect()
{
    CheckAssertion(state == State::DISCONNECTED, steps.idle_assertion, nullptr, __FILE__, __LINE__);
    if (!wanted)
        return;

    // A reconnection with a new token leaves the name registered.
    if (!registered)
    {
        registered = true;
        push.RegisterService(std::string(serviceName));
    }
    state = steps.wait_ready ? State::WAITING_FOR_READY : State::WAITING_FOR_PUSH;
    Report(VELDA5_SERVICE_STATE::CONNECTING, SUCCESS, {});
}

void PushConnection::Update()
{
    if (state == State::WAITING_FOR_READY && steps.wait_ready())
    {
        state = State::WAITING_FOR_PUSH;
        Report(VELDA5_SERVICE_STATE::CONNECTING, SUCCESS, {});
    }
    if (state == State::WAITING_FOR_PUSH && push.IsConnected() && (!steps.is_ready || steps.is_ready()))
        SendConnect();
}

void PushConnection::SendConnect()
{
    const uint64_t current = generation;
    state = State::CONNECT_SENT;
    Report(VELDA5_SERVICE_STATE::CONNECTING, SUCCESS, {});
    if (state != State::CONNECT_SENT || generation != current)
        return;
    // A call that fails at once has answered by the time send_connect returns.
    connectInFlight = true;
    if (!steps.send_connect())
        connectInFlight = false;
}

bool PushConnection::ConnectAnswered(uint64_t sent)
{
    if (sent != generation)
        return false;
    connectInFlight = false;
    return true;
}

void PushConnection::OnConnectResponse()
{
    const uint64_t current = generation;
    switch (state)
    {
    case State::CONNECT_SENT:
        state = State::CONNECTED;
        Report(VELDA5_SERVICE_STATE::ONLINE, SUCCESS, {});
        if (state == State::CONNECTED && generation == current && steps.connected)
            steps.connected();
        return;
    case State::DISCONNECT_PENDING:
        state = State::CONNECTED;
        Report(VELDA5_SERVICE_STATE::ONLINE, SUCCESS, {});
        // The game may have disconnected from its callback.
        if (state == State::CONNECTED && generation == current)
            Disconnect(SUCCESS, "SHOULD_BE_DISCONNECTING");
        return;
    default:
        return;
    }
}

void PushConnection::Disconnect(uint32_t code, const std::string& message)
{
    const uint64_t current = generation;
    switch (state)
    {
    case State::WAITING_FOR_READY:
    case State::WAITING_FOR_PUSH:
    case State::CONNECT_SENT:
        // A Connect in flight finishes the job when it is answered.
        state = State::DISCONNECT_PENDING;
        return Report(VELDA5_SERVICE_STATE::OFFLINE, code, message);
    case State::CONNECTED:
        state = State::DISCONNECT_SENT;
        Report(VELDA5_SERVICE_STATE::DISCONNECTING, code, message);
        if (state == State::DISCONNECT_SENT && generation == current)
            steps.send_disconnect();
        return;
    default:
        return Reset();
    }
}

void PushConnection::DisconnectWithReason(uint32_t code, const std::string& message)
{
    registered = false;
    push.UnregisterService(std::string(serviceName));
    Disconnect(code, message);
}

void PushConnection::OnDisconnectResponse()
{
    if (state == State::DISCONNECT_SENT)
        Reset();
}

void PushConnection::OnPushConnectFailed(uint32_t code)
{
    wanted = false;
    DisconnectWithReason(code, "push connect failed");
}

void PushConnection::OnPushReconnected()
{
    // One that is still waiting for the stream will send the new token. An idle one resets, silently: what was pushed
    // under the old token is forgotten.
    if (state != State::WAITING_FOR_READY && state != State::WAITING_FOR_PUSH)
        Disconnect(SUCCESS, "push reconnect");
}

void PushConnection::Reset()
{
    ++generation;
    connectInFlight = false;
    if (steps.forget)
        steps.forget();
    state = State::DISCONNECTED;
    Report(VELDA5_SERVICE_STATE::OFFLINE, SUCCESS, "service reset");
    if (steps.reset)
        steps.reset();
}

void PushConnection::Report(VELDA5_SERVICE_STATE to, uint32_t code, const std::string& message)
{
    const auto value = static_cast<uint32_t>(to);
    if (value == publicState)
        return;
    publicState = value;
    // The callback may replace or drop the one that runs.
    if (const StateCallback callback = stateCallback)
        callback(value, code, message);
}

} // namespace Quill
