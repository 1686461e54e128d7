// The signalling component's states, its queue of received signals, and the sending of signals.

#include "quill_signaling/quill_signaling.h"

#include "Push/PushClientMessage.pb.h"
#include "quill_os/quill_os.h"

#include <utility>

namespace Quill {

using namespace Velda::Api::Push;
using Velda::Api::Push::Signaling::SignalingMessageVersion;
using Velda::Api::Push::Signaling::SignalingType;

namespace {

/// Room that the queue has from the start.
constexpr std::size_t RESERVED_EVENTS = 20;

/// A signal's size, as its log lines and their facts carry it: as a 32-bit int, which a size beyond its range wraps.
int32_t ToLoggedSize(uint64_t size)
{
    return static_cast<int32_t>(size);
}

} // namespace

SignalingComponent::SignalingComponent(AuthSessionBase& owner, PushComponent& push)
    : ServiceClientBase(owner, SIGNALING_COMPONENT_NAME), _push(push)
{
    _push.AddReceiver(*this, {MakePushRoute<SignalingMessageVersion>(
                                 PUSH_MESSAGE_TYPE_SIGNALING, false,
                                 [this](const SignalingMessage& message) { OnPushSignal(message); })});
}

SignalingComponent::~SignalingComponent()
{
    _push.RemoveReceiver(*this);
    CleanupConnectCallbacks();
}

void SignalingComponent::Initialize()
{
    SetConnectionState(VELDA5_SERVICE_STATE::OFFLINE, SUCCESS, "init");
    receivedEvents.clear();
    if (receivedEvents.capacity() < RESERVED_EVENTS)
        receivedEvents.reserve(RESERVED_EVENTS);
    session.RegisterComponent({.connect_callback = [this] { OnComponentConnect(); },
                               .disconnect_callback = [this] { DisconnectWithReason(SUCCESS, "disconnect component"); },
                               .get_state_callback = [this] { return GetComponentState(); },
                               .component_name = SIGNALING_COMPONENT_NAME,
                               .component_type = _q3l_session_component_type_optional});
}

void SignalingComponent::Update()
{
    if (connectionState == VELDA5_SERVICE_STATE::CONNECTING && GetPushComponent().IsConnected())
        SetConnectionState(VELDA5_SERVICE_STATE::ONLINE, SUCCESS, "");
}

// The game's side

uint32_t SignalingComponent::Connect(StateCallback state_callback, ReceivedCallback received_callback)
{
    if (connectionState != VELDA5_SERVICE_STATE::OFFLINE)
        return SDK_INVALID_STATE;
    stateCallback = std::move(state_callback);
    receivedCallback = std::move(received_callback);
    connectRequested = true;
    return SUCCESS;
}

uint32_t SignalingComponent::Disconnect()
{
    connectRequested = false;
    DisconnectWithReason(SUCCESS, "Disconnect");
    return SUCCESS;
}

void SignalingComponent::CleanupConnectCallbacks()
{
    stateCallback = nullptr;
    receivedCallback = nullptr;
}

Vector<SignalingEvent> SignalingComponent::PopReceivedMessages()
{
    return std::exchange(receivedEvents, {});
}

void SignalingComponent::UnpopReceivedMessages(Vector<SignalingEvent> events)
{
    events.insert(events.end(), std::make_move_iterator(receivedEvents.begin()),
                  std::make_move_iterator(receivedEvents.end()));
    receivedEvents = std::move(events);
}

std::string SignalingComponent::NewMessageId() const
{
    return OsCreateUuidString();
}

uint32_t SignalingComponent::Send(const std::string& message_id, const std::string& user_id_to, uint32_t type,
                                  const uint8_t* data, uint64_t size)
{
    PushClientMessage message;
    message.set_message_type(PUSH_CLIENT_MESSAGE_TYPE_SIGNALING);
    SignalingMessage& signal = *message.mutable_signal();
    signal.set_message_id(message_id);
    // Any number passes, as on the wire.
    signal.set_type(static_cast<SignalingType>(type));
    signal.set_user_id_to(user_id_to);
    if (size > 0)
        signal.set_data(data, size);
    const std::string bytes = message.SerializeAsString();

    q3l_log("QUILL/SIGNALING:Push signal sent: type: %d, id: %s, to: %s, message size: %d", static_cast<int>(type),
            message_id.c_str(), user_id_to.c_str(), ToLoggedSize(size));
    return GetPushComponent().Send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The push component's side

void SignalingComponent::OnPushSignal(const SignalingMessage& message)
{
    q3l_log("QUILL/SIGNALING:Push signal received: type: %d, from: %s, message size: %d",
            static_cast<int>(message.type()), message.user_id_from().c_str(), ToLoggedSize(message.data().size()));
    SignalingEvent event{.type = static_cast<int32_t>(message.type()),
                         .message_id = message.message_id(),
                         .user_id_from = message.user_id_from(),
                         .data = message.data()};
    if (receivedEvents.size() >= MAX_STORED_EVENTS)
    {
        q3l_log("QUILL/SIGNALING,ERROR:Too many messages already stored, wipe them out!");
        receivedEvents.clear();
    }
    receivedEvents.push_back(std::move(event));

    // A copy, which the game may replace or empty while it runs.
    if (const ReceivedCallback received = receivedCallback)
        received();
}

void SignalingComponent::OnPushConnectFailed(uint32_t code)
{
    connectRequested = false;
    DisconnectWithReason(code, "push connect failed");
}

void SignalingComponent::OnPushReconnected()
{
    connectRequested = false;
    DisconnectWithReason(SUCCESS, "push reconnect");
}

void SignalingComponent::DisconnectWithReason(uint32_t code, const std::string& message)
{
    GetPushComponent().UnregisterService(SIGNALING_COMPONENT_NAME);
    Disconnect(code, message);
}

void SignalingComponent::Disconnect(uint32_t code, const std::string& message)
{
    SetConnectionState(VELDA5_SERVICE_STATE::OFFLINE, code, message);
    receivedEvents.clear();
}

// The session's side

SessionComponentState SignalingComponent::GetComponentState() const
{
    switch (connectionState)
    {
    case VELDA5_SERVICE_STATE::CONNECTING:
        return SessionComponentState::BUSY;
    case VELDA5_SERVICE_STATE::ONLINE:
        return SessionComponentState::ONLINE;
    default:
        return SessionComponentState::OFFLINE;
    }
}

void SignalingComponent::OnComponentConnect()
{
    Q3L_ASSERT(connectionState == VELDA5_SERVICE_STATE::OFFLINE);
    if (!connectRequested)
        return;
    GetPushComponent().RegisterService(SIGNALING_COMPONENT_NAME);
    SetConnectionState(VELDA5_SERVICE_STATE::CONNECTING, SUCCESS, "");
}

void SignalingComponent::SetConnectionState(VELDA5_SERVICE_STATE state, uint32_t code, const std::string& message)
{
    if (std::exchange(connectionState, state) == state)
        return;
    // A copy, which the game may replace or empty while it runs.
    if (const StateCallback changed = stateCallback)
        changed(static_cast<uint32_t>(state), code, message);
}

} // namespace Quill
