// The push component's states, its frames, and the delivery of updates in version order.

#include "quill_session/quill_session_component_push.h"

#include "http_client/request_trace.h"
#include "quill_os/quill_validators.h"

#include <algorithm>
#include <climits>

namespace Quill {

using namespace Velda::Api::Push;

namespace {

constexpr std::size_t HEADER_LENGTH_SIZE = 4;

bool SameToken(const PushToken& one, const PushToken& other)
{
    return one.instance_key() == other.instance_key() && one.user_key() == other.user_key();
}

bool Parse(google::protobuf::Message& message, const uint8_t* data, uint64_t size)
{
    return size <= INT_MAX && message.ParseFromArray(data, static_cast<int>(size));
}

} // namespace

PushComponent::PushComponent(AuthSessionBase& owner) : ServiceClientBase(owner, PUSH_SERVICE_NAME)
{
    stream = OpenStream([this](const uint8_t* data, uint64_t size) { OnData(data, size); },
                        [this](uint32_t code) { OnDisconnectedWithError(code); });
}

PushComponent::~PushComponent()
{
    if (stream)
    {
        stream->ClearCallbacks();
        CloseStream(stream);
        stream.reset();
    }
}

void PushComponent::Initialize()
{
    Reset();
    session.RegisterComponent({.connect_callback = [this] { Connect(); },
                               .disconnect_callback = [this] { Disconnect(); },
                               .get_state_callback = [this] { return GetComponentState(); },
                               .component_name = PUSH_SERVICE_NAME,
                               .component_type = _q3l_session_component_type_optional});
}

// The session's side

void PushComponent::Connect()
{
    Q3L_ASSERT(state == _push_state_disconnected);
    if (servicesRegistred.empty() || !HasContext())
        return;

    const std::optional<std::string> authorization = BuildAuthorizationData();
    if (!authorization)
        return;
    if (!stream)
    {
        state = _push_state_disconnected;
        return;
    }

    state = _push_state_connecting;
    if (const uint32_t code = stream->Connect(session.GetServiceEndpoint(PUSH_SERVICE_NAME), *authorization);
        code != SUCCESS)
    {
        OnConnectFailed(code);
        state = _push_state_disconnected;
    }
}

void PushComponent::Disconnect()
{
    _lost_untold = false;
    CloseAndReset();
}

SessionComponentState PushComponent::GetComponentState() const
{
    switch (state)
    {
    case _push_state_connecting:
    case _push_state_reconnecting:
        return SessionComponentState::BUSY;
    case _push_state_connected:
        return SessionComponentState::ONLINE;
    case _push_state_closing:
        return SessionComponentState::DISCONNECTING;
    default:
        return SessionComponentState::OFFLINE;
    }
}

void PushComponent::Reset()
{
    ++generation;
    state = _push_state_disconnected;
    token.Clear();
    versionSlots = {};
}

void PushComponent::CloseAndReset()
{
    state = _push_state_closing;
    if (stream)
        stream->Close();
    Reset();
}

// The receivers' side

void PushComponent::RegisterService(const std::string& name)
{
    q3l_log("QUILL/PUSH:Register Service %s.", name.c_str());
    const auto it = std::ranges::find(servicesRegistred, name);
    if (Q3L_ASSERT(it == servicesRegistred.end()))
        servicesRegistred.push_back(name);
}

void PushComponent::UnregisterService(const std::string& name)
{
    std::erase(servicesRegistred, name);
    if (servicesRegistred.empty())
    {
        // Nobody is left to be told of a lost connection.
        _lost_untold = false;
        CloseAndReset();
    }
}

uint32_t PushComponent::Send(const uint8_t* data, uint64_t size)
{
    if (state != _push_state_connected)
        return SDK_INVALID_STATE;
    if (!stream)
        return SDK_INTERNAL_ERROR;
    return stream->Send(data, size);
}

void PushComponent::AddReceiver(PushReceiver& receiver, std::initializer_list<PushRoute> routes)
{
    RemoveReceiver(receiver);
    Receiver added{&receiver, Vector<PushRoute>(routes)};
    const auto lowest = [](const Receiver& each) {
        const auto type = std::ranges::min_element(each.routes, {}, &PushRoute::type);
        return type == each.routes.end() ? INT_MAX : static_cast<int>(type->type);
    };
    // Ahead of those of the same lowest type, so that a test's receiver may stand in for a component's.
    const auto place =
        std::ranges::find_if(_receivers, [&](const Receiver& each) { return lowest(each) >= lowest(added); });
    _receivers.insert(place, std::move(added));
}

void PushComponent::RemoveReceiver(const PushReceiver& receiver)
{
    std::erase_if(_receivers, [&](const Receiver& each) { return each.receiver == &receiver; });
}

template <class Visit>
void PushComponent::VisitReceivers(Visit visit)
{
    // A receiver may leave, or another arrive, while it is told.
    Vector<PushReceiver*> receivers;
    for (const Receiver& each : _receivers)
        receivers.push_back(each.receiver);
    for (PushReceiver* receiver : receivers)
    {
        if (std::ranges::find(_receivers, receiver, &Receiver::receiver) != _receivers.end())
            visit(*receiver);
    }
}

std::optional<PushRoute> PushComponent::FindRoute(PushMessageType type) const
{
    for (const Receiver& each : _receivers)
    {
        if (const auto route = std::ranges::find(each.routes, type, &PushRoute::type); route != each.routes.end())
            return *route;
    }
    return std::nullopt;
}

void PushComponent::OnConnectFailed(uint32_t code)
{
    _lost_untold = false;
    VisitReceivers([code](PushReceiver& receiver) { receiver.OnPushConnectFailed(code); });
}

void PushComponent::OnReconnected()
{
    VisitReceivers([](PushReceiver& receiver) { receiver.OnPushReconnected(); });
}

// The stream's side

bool PushComponent::HasValidEndpoint() const
{
    const EndpointInfo& endpoint = session.GetServiceEndpoint(PUSH_SERVICE_NAME);
    return !endpoint.ip().empty() && q3l_is_valid_port(static_cast<uint32_t>(endpoint.port()));
}

std::optional<std::string> PushComponent::BuildAuthorizationData()
{
    if (!HasValidEndpoint())
        return std::nullopt;

    PushAuthorizationData data;
    data.set_generation(generation);
    *data.mutable_token() = token;
    for (int32_t type = PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE; type <= LAST_REPORTED_TYPE; ++type)
    {
        PushVersion& version = *data.add_versions();
        version.set_version_type(static_cast<PushMessageType>(type));
        version.set_version(versionSlots[static_cast<std::size_t>(type)].lastVersion);
    }
    FillClientData(data);
    // Less the context's signature and the token's key, as every trace.
    q3l_log_unchecked("QUILL/PUSH:PushClientData %s", MakeTextForm(data).c_str());
    return data.SerializeAsString();
}

void PushComponent::OnData(const uint8_t* data, uint64_t size)
{
    switch (state)
    {
    case _push_state_connecting:
    case _push_state_reconnecting:
    {
        const bool reconnects = state == _push_state_reconnecting;
        PushToken received;
        if (!Parse(received, data, size))
        {
            q3l_log(reconnects ? "QUILL/PUSH,ERROR:ServiceTokenNew parse error!"
                               : "QUILL/PUSH,ERROR:ServiceToken parse error!");
            // A connection lost while connected stays untold until the next token.
            _lost_untold = _lost_untold || reconnects;
            return CloseAndReset();
        }
        q3l_log(reconnects ? "QUILL/PUSH:ServiceToken reconnect received %s"
                           : "QUILL/PUSH:ServiceToken connect received %s",
                MakeTextForm(received).c_str());

        // After a connection that was lost, a new one is a changed token too, which the receivers must hear of.
        const bool changed = (reconnects && !SameToken(received, token)) || std::exchange(_lost_untold, false);
        token = std::move(received);
        state = _push_state_connected;
        if (changed)
            OnReconnected();
        return;
    }
    case _push_state_connected:
    {
        PushMessageHeader header;
        // Little-endian on the wire, whatever the machine.
        const uint32_t length = size < HEADER_LENGTH_SIZE
                                    ? 0
                                    : static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                                          static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
        const bool parseResult = size >= HEADER_LENGTH_SIZE && length <= size - HEADER_LENGTH_SIZE &&
                                 Parse(header, data + HEADER_LENGTH_SIZE, length);
        if (!Q3L_ASSERT(parseResult))
        {
            q3l_log("QUILL/PUSH,ERROR:PushMessageHeader parse error!");
            return;
        }
        if (!SameToken(header.token(), token))
        {
            q3l_log("QUILL/PUSH,ERROR:PushMessageHeader failed token validation, ignoring this message!");
            return;
        }
        const uint64_t offset = HEADER_LENGTH_SIZE + length;
        return OnMessage(header, data + offset, static_cast<uint32_t>(size - offset));
    }
    default:
        return;
    }
}

void PushComponent::OnDisconnectedWithError(uint32_t code)
{
    q3l_log("QUILL/PUSH:OnDisconnectedWithError %d.", static_cast<int>(code));
    if (state == _push_state_connected)
    {
        if (HasValidEndpoint())
            ++generation;
        if (const auto authorization = BuildAuthorizationData();
            authorization && stream &&
            stream->Connect(session.GetServiceEndpoint(PUSH_SERVICE_NAME), *authorization) == SUCCESS)
        {
            state = _push_state_reconnecting;
            return;
        }
        _lost_untold = true;
    }
    else if (state == _push_state_reconnecting)
        _lost_untold = true;
    if (state == _push_state_connecting)
        OnConnectFailed(code);
    Reset();
}

void PushComponent::OnMessage(const PushMessageHeader& header, const uint8_t* data, uint32_t size)
{
    const std::optional<PushRoute> route = FindRoute(header.message_type());
    if (!route || header.message_type() == PUSH_MESSAGE_TYPE_UNDEFINED)
    {
        q3l_log("QUILL/PUSH,ERROR:Unsupported PUSH_MESSAGE_TYPE_USER_SERVICE message received");
        return;
    }
    if (route->versioned)
        DeliverVersioned(*route, data, size);
    else
        DeliverUnversioned(*route, data, size);
}

// Delivery

/// Parses and traces a payload as it arrives; null, after a line, when it does not parse.
std::unique_ptr<google::protobuf::Message> PushComponent::TakePayload(const PushRoute& route, const uint8_t* data,
                                                                      uint32_t size)
{
    std::unique_ptr<google::protobuf::Message> payload(route.prototype->New());
    if (!Parse(*payload, data, size))
    {
        q3l_log("QUILL/PUSH,ERROR:Could not parse no version update %s", payload->GetTypeName().c_str());
        return nullptr;
    }
    LogProtoMessage(*payload);
    return payload;
}

void PushComponent::DeliverVersioned(const PushRoute& route, const uint8_t* data, uint32_t size)
{
    const auto payload = TakePayload(route, data, size);
    if (!payload)
        return;

    PushVersionSlot& slot = versionSlots[static_cast<std::size_t>(route.type)];
    const int32_t version = route.version(*payload);
    if (version != slot.lastVersion + 1)
    {
        q3l_log("QUILL/PUSH,ERROR:PushMessage update is on hold now. Waititng for version %d, received version %d.",
                slot.lastVersion + 1, version);
        // One that was applied already would wait for ever.
        if (version > slot.lastVersion)
            slot.held.insert_or_assign(version, std::string(reinterpret_cast<const char*>(data), size));
        return;
    }

    slot.lastVersion = version;
    route.deliver(*payload);

    // The slot is read afresh after each delivery, which may have reset the component.
    for (;;)
    {
        const auto next = slot.held.lower_bound(slot.lastVersion + 1);
        if (next == slot.held.end() || next->first != slot.lastVersion + 1)
            return;
        const int32_t released = ++slot.lastVersion;
        const std::string bytes = std::move(next->second);
        slot.held.erase(next);
        q3l_log("QUILL/PUSH,ERROR:PushMessage update released version %d.", released);

        const std::unique_ptr<google::protobuf::Message> held(route.prototype->New());
        if (Parse(*held, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            route.deliver(*held);
        else
            q3l_log("QUILL/PUSH,ERROR:Could not parse update %s", held->GetTypeName().c_str());
    }
}

void PushComponent::DeliverUnversioned(const PushRoute& route, const uint8_t* data, uint32_t size)
{
    if (const auto payload = TakePayload(route, data, size))
        route.deliver(*payload);
}

void ClientPushComponent::FillClientData(PushAuthorizationData& data) const
{
    *data.mutable_user_context() = _user.GetUserContext();
}

void ServerPushComponent::FillClientData(PushAuthorizationData& data) const
{
    *data.mutable_server_context() = _server.GetServerContext();
}

} // namespace Quill
