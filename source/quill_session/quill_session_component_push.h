// The push component: a session's one stream to the backend's push service. It opens the stream once a receiving
// component wants it, learns the stream's token, checks that each update carries it, applies the updates of each
// versioned type strictly in version order, and hands each to the receiver that has a route for its type. It knows
// no service family: receivers bring their routes. Everything here runs on the game's thread.

#pragma once

#include "Push/PushClientData.pb.h"
#include "Push/PushMessageHeader.pb.h"
#include "grpc_light/push_stream.h"
#include "quill_session/service_client.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

namespace Quill {

using Velda::Api::Push::PushAuthorizationData;
using Velda::Api::Push::PushMessageHeader;
using Velda::Api::Push::PushMessageType;
using Velda::Api::Push::PushToken;

/// The name under which sign-in returns the stream's endpoint, and the component's name in its session.
constexpr const char* PUSH_SERVICE_NAME = "Velda.Api.Push.PushServiceStub";

/// A component that receives pushed updates. Its calls may call back into the push component.
class PushReceiver
{
public:
    /// The stream could not be opened. The receiver forgets the game's wish to connect, unregisters its service name
    /// and disconnects with `code` and "push connect failed".
    virtual void OnPushConnectFailed(uint32_t code) = 0;
    /// The stream is back with another token, so what the receiver told the backend with the old one is void. A
    /// receiver that was connected connects again (or disconnects) with 0 and "push reconnect".
    virtual void OnPushReconnected() = 0;

protected:
    ~PushReceiver() = default;
};

/// How the updates of one message type reach a receiver. Every payload has a `version` and an `update`.
struct PushRoute
{
    PushMessageType type = Velda::Api::Push::PUSH_MESSAGE_TYPE_UNDEFINED;
    /// Delivered in version order, or else as they come.
    bool versioned = true;
    /// The payload's default instance.
    const google::protobuf::Message* prototype = nullptr;
    std::function<int32_t(const google::protobuf::Message& payload)> version;
    std::function<void(const google::protobuf::Message& payload)> deliver;
};

/// A route to `entry`, which takes the payload's `update` (its default instance when absent).
template <class Payload, class Entry>
PushRoute MakePushRoute(PushMessageType type, bool versioned, Entry entry)
{
    return {type, versioned, &Payload::default_instance(),
            [](const google::protobuf::Message& payload) { return static_cast<const Payload&>(payload).version(); },
            [entry = std::move(entry)](const google::protobuf::Message& payload) {
                entry(static_cast<const Payload&>(payload).update());
            }};
}

/// The updates of one type: the last one handed over, and those that came ahead of their turn, as they arrived.
struct PushVersionSlot
{
    int32_t lastVersion = 0;
    std::map<int32_t, std::string> held;
};

class PushComponent : public ServiceClientBase
{
public:
    enum PushState : uint32_t
    {
        _push_state_disconnected,
        /// The token is awaited.
        _push_state_connecting,
        _push_state_connected,
        /// Lost while connected; the new token is awaited.
        _push_state_reconnecting,
        /// Only inside the callbacks of a close.
        _push_state_closing,
    };

    ~PushComponent() override;

    /// The session calls it while it initialises: resets, and registers the component as optional.
    void Initialize();

    /// The component's connect, disconnect and state callbacks.
    void Connect();
    void Disconnect();
    SessionComponentState GetComponentState() const;

    bool IsConnected() const { return state == _push_state_connected; }
    /// Empty until the first token, and after every reset.
    const PushToken& GetToken() const { return token; }
    PushState GetState() const { return state; }
    int32_t GetGeneration() const { return generation; }

    /// A receiver's wish for the stream. The stream opens at the session's next Connect().
    void RegisterService(const std::string& name);
    /// The last one to leave closes the stream.
    void UnregisterService(const std::string& name);

    /// Sends one upstream frame. SDK_INVALID_STATE unless connected.
    uint32_t Send(const uint8_t* data, uint64_t size);

    /// Forgets the connection: state, token and versions. Leaves the stream, the names and the receivers.
    void Reset();

    /// Receivers are told of failures in the order of their lowest route type. A type has at most one route.
    void AddReceiver(PushReceiver& receiver, std::initializer_list<PushRoute> routes);
    void RemoveReceiver(const PushReceiver& receiver);

protected:
    explicit PushComponent(AuthSessionBase& owner);

    /// Puts the session's identity context into the data.
    virtual void FillClientData(PushAuthorizationData& data) const = 0;
    /// Until the session has its identity context, the stream is not opened.
    virtual bool HasContext() const { return true; }

private:
    /// Hands frames to a session in place of its stream, for the fuzz target of pushed frames.
    friend class PushComponentProbe;

    static constexpr std::size_t TYPE_COUNT = 8;
    /// Those that the authorization data reports.
    static constexpr int32_t LAST_REPORTED_TYPE = 7;

    struct Receiver
    {
        PushReceiver* receiver;
        Vector<PushRoute> routes;
    };

    void OnData(const uint8_t* data, uint64_t size);
    void OnDisconnectedWithError(uint32_t code);
    void OnConnectFailed(uint32_t code);
    void OnReconnected();
    void OnMessage(const PushMessageHeader& header, const uint8_t* data, uint32_t size);

    bool HasValidEndpoint() const;
    /// Of a valid endpoint, the authorization data; none when there is no valid endpoint.
    std::optional<std::string> BuildAuthorizationData();
    void CloseAndReset();
    template <class Visit>
    void VisitReceivers(Visit visit);
    std::optional<PushRoute> FindRoute(PushMessageType type) const;

    static std::unique_ptr<google::protobuf::Message> TakePayload(const PushRoute& route, const uint8_t* data,
                                                                  uint32_t size);
    void DeliverVersioned(const PushRoute& route, const uint8_t* data, uint32_t size);
    void DeliverUnversioned(const PushRoute& route, const uint8_t* data, uint32_t size);

    PushState state = _push_state_disconnected;
    std::array<PushVersionSlot, TYPE_COUNT> versionSlots;
    PushToken token;
    int32_t generation = 0;
    // The spelling that studios know from the log.
    Vector<std::string> servicesRegistred;
    std::shared_ptr<PushStream> stream;

    /// The stream was lost, and came back as a new connection that the receivers have not been told of.
    bool _lost_untold = false;
    Vector<Receiver> _receivers;
};

/// That of a game client's session.
class ClientPushComponent final : public PushComponent
{
public:
    explicit ClientPushComponent(AuthSessionUser& owner) : PushComponent(owner), _user(owner) {}

private:
    void FillClientData(PushAuthorizationData& data) const override;

    const AuthSessionUser& _user;
};

/// That of the game server's session, whose identity comes with its activation.
class ServerPushComponent final : public PushComponent
{
public:
    explicit ServerPushComponent(AuthSessionServer& owner) : PushComponent(owner), _server(owner) {}

private:
    void FillClientData(PushAuthorizationData& data) const override;
    /// The server has it from its activation's answer, which comes after its sign-in.
    bool HasContext() const override { return !_server.GetServerContext().signature().empty(); }

    const AuthSessionServer& _server;
};

} // namespace Quill
