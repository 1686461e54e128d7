// The logical connection of a component whose service pushes its state over the session's push stream: the component
// connects once the stream has its token, which its Connect call carries, and disconnects with a call as well. It tells
// the game each change of its public state. Presence and the economy share it; each brings its own calls.
//
// Everything here runs on the game's thread. The state callback may call back into the component.

#pragma once

#include "http_client/unary_call.h"
#include "quill_session/quill_auth_session_base.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Quill {

class PushComponent;

class PushConnection
{
public:
    enum class State : uint32_t
    {
        DISCONNECTED,
        /// Registered with the push component; waiting until the component's own prerequisites are ready.
        WAITING_FOR_READY,
        /// Registered with the push component, waiting for its stream.
        WAITING_FOR_PUSH,
        CONNECT_SENT,
        CONNECTED,
        DISCONNECT_SENT,
        /// A disconnect was asked before the Connect answer; the game has been told OFFLINE.
        DISCONNECT_PENDING,
    };

    /// Given (public state, code, message); the numbers are those of VELDA5_SERVICE_STATE.
    using StateCallback = std::function<void(uint32_t state, uint32_t code, const std::string& message)>;

    /// What the component does at each step. Only the two senders are required.
    struct Steps
    {
        /// Polled while WAITING_FOR_READY. A component without such a step leaves it empty and waits for push only.
        std::function<bool()> wait_ready{};
        /// Must also hold before Connect is sent.
        std::function<bool()> is_ready{};
        /// Sends Connect with ConnectRoutines(); false when nothing was sent, for want of a channel.
        std::function<bool()> send_connect;
        /// Sends Disconnect with DisconnectRoutines().
        std::function<void()> send_disconnect;
        /// Forgets the component's own state as the connection is reset, before the game is told OFFLINE.
        std::function<void()> forget{};
        /// Forgets the component's own state, after the connection has been reset.
        std::function<void()> reset{};
        /// After ONLINE was reported for a Connect answer that was awaited.
        std::function<void()> connected{};
        /// The expression of the assertion that a connect of the session outside DISCONNECTED fails. Studios search
        /// their logs for it: each component keeps its own spelling.
        const char* idle_assertion;
    };

    /// `service_name` is a constant: the name under which the component registers with `stream`.
    PushConnection(PushComponent& stream, std::string_view service_name, Steps component_steps);

    State GetState() const { return state; }
    bool IsConnected() const { return state == State::CONNECTED; }
    bool IsWanted() const { return wanted; }
    uint32_t GetPublicState() const { return publicState; }

    // The game's side

    /// The game wants the connection, which the session starts once it is online. A connection that was given up
    /// while no Connect call was in flight starts over, without a report, since the game was told OFFLINE already. A
    /// component whose connect is refused while its connection is not idle checks GetState() first, and so keeps a
    /// given-up connection until the game disconnects it again.
    void Want();
    /// The game no longer wants it; the caller then disconnects.
    void Unwant() { wanted = false; }
    void SetStateCallback(StateCallback callback) { stateCallback = std::move(callback); }
    void ClearStateCallback() { stateCallback = nullptr; }

    // The session's side

    void OnComponentConnect();
    /// The session no longer wants the component.
    void OnComponentDisconnect() { DisconnectWithReason(SUCCESS, "component disconnect"); }
    SessionComponentState GetComponentState() const;
    /// Each frame.
    void Update();

    // The push component's side

    /// The stream could not be opened: the game must ask again.
    void OnPushConnectFailed(uint32_t code);
    /// The stream has a new token, which makes void a connection that was made, or asked for, with the old one, and
    /// what was pushed under it.
    void OnPushReconnected();

    // The transitions

    /// Leaves the push component, then Disconnect().
    void DisconnectWithReason(uint32_t code, const std::string& message);
    void Disconnect(uint32_t code, const std::string& message);
    void Reset();

    /// The routines of the Connect call that send_connect makes. `first` sees a current answer before the connection
    /// moves on. Answers of a connection that was reset since are dropped.
    template <class Response>
    CallRoutines<Response> ConnectRoutines(std::function<void(const Response&)> first = {})
    {
        const uint64_t sent = generation;
        return {[this, sent, first = std::move(first)](const Response& response) {
                    if (!ConnectAnswered(sent))
                        return;
                    if (first)
                        first(response);
                    OnConnectResponse();
                },
                [this, sent](const dsDEFER_ERROR&) { ConnectAnswered(sent); }};
    }

    template <class Response>
    CallRoutines<Response> DisconnectRoutines()
    {
        const uint64_t sent = generation;
        return {[this, sent](const Response&) {
                    if (sent == generation)
                        OnDisconnectResponse();
                },
                {}};
    }

private:
    /// False for an answer of an earlier connection.
    bool ConnectAnswered(uint64_t sent);
    void OnConnectResponse();
    void OnDisconnectResponse();
    void SendConnect();
    /// The game hears of a change only.
    void Report(VELDA5_SERVICE_STATE to, uint32_t code, const std::string& message);

    PushComponent& push;
    const std::string_view serviceName;
    const Steps steps;

    bool wanted = false;
    StateCallback stateCallback;
    State state = State::DISCONNECTED;
    uint32_t publicState = 0;
    /// Raised at each reset; the routines of a call compare it.
    uint64_t generation = 0;
    bool connectInFlight = false;
    bool registered = false;
};

} // namespace Quill
