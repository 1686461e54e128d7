// Signalling: short messages between users, relayed by the backend over the push stream. The component keeps no
// connection of its own. It registers with its session's push component, sends each signal up that stream, keeps the
// signals that arrive in a bounded queue until the game pops them, and reports its state and every arrival through
// the game's callbacks. Everything here runs on the game's thread.

#pragma once

#include "Push/Signaling/Signaling.pb.h"
#include "quill_os/quill_memory.h"
#include "quill_session/quill_session_component_push.h"
#include "quill_session/service_client.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Quill {

using Velda::Api::Push::Signaling::SignalingMessage;

/// The component's name in its session and in its push component.
constexpr const char* SIGNALING_COMPONENT_NAME = "SignalingComponent";

/// One received signal. The recipient's id is not kept.
struct SignalingEvent
{
    int32_t type = 0;
    std::string message_id;
    std::string user_id_from;
    std::string data;
};

/// The operations of the exports. Codes are ErrorCode values.
class SignalingInterface
{
public:
    using StateCallback = std::function<void(uint32_t state, uint32_t code, const std::string& message)>;
    using ReceivedCallback = std::function<void()>;

    /// Records the callbacks and the wish to connect, which the session fulfils once it is online and reports
    /// nothing here. SDK_INVALID_STATE, changing nothing, unless the component is offline.
    virtual uint32_t Connect(StateCallback state_callback, ReceivedCallback received_callback) = 0;
    /// Withdraws the wish and goes offline with 0 and "Disconnect", dropping the signals not yet popped. Always 0.
    virtual uint32_t Disconnect() = 0;
    /// Empties both callbacks; the state, the wish and the queue stay.
    virtual void CleanupConnectCallbacks() = 0;
    virtual uint32_t GetConnectionState() const = 0;
    virtual uint64_t GetReceivedMessagesCount() const = 0;
    /// Every stored signal, oldest first; the queue is left empty.
    virtual Vector<SignalingEvent> PopReceivedMessages() = 0;
    /// Puts back what a pop took and could not hand to the game, before what has come since.
    virtual void UnpopReceivedMessages(Vector<SignalingEvent> events) = 0;
    /// The id of a new signal, for Send(). It is made first, so that whatever the caller records of it can be made
    /// before the signal goes out.
    virtual std::string NewMessageId() const = 0;
    /// Sends the signal of `message_id` at once whenever the push stream is connected, whatever the component's state;
    /// nothing is queued. The push component's code. Once the signal has gone out, nothing allocates.
    virtual uint32_t Send(const std::string& message_id, const std::string& user_id_to, uint32_t type,
                          const uint8_t* data, uint64_t size) = 0;

protected:
    ~SignalingInterface() = default;
};

/// The component of a client session or of the server session; the two differ only in their session's push component.
class SignalingComponent final : public ServiceClientBase, public SignalingInterface, public PushReceiver
{
public:
    /// At most this many signals wait; one more empties the queue first.
    static constexpr std::size_t MAX_STORED_EVENTS = 100;

    /// `push` is the session's, which outlives the component.
    SignalingComponent(AuthSessionBase& owner, PushComponent& push);
    ~SignalingComponent() override;

    /// Once, from the session's Initialize.
    void Initialize();
    /// Every frame, before the session's component pass.
    void Update();

    uint32_t Connect(StateCallback state_callback, ReceivedCallback received_callback) override;
    uint32_t Disconnect() override;
    void CleanupConnectCallbacks() override;
    uint32_t GetConnectionState() const override { return static_cast<uint32_t>(connectionState); }
    uint64_t GetReceivedMessagesCount() const override { return receivedEvents.size(); }
    Vector<SignalingEvent> PopReceivedMessages() override;
    void UnpopReceivedMessages(Vector<SignalingEvent> events) override;
    std::string NewMessageId() const override;
    uint32_t Send(const std::string& message_id, const std::string& user_id_to, uint32_t type, const uint8_t* data,
                  uint64_t size) override;

    /// One signal that the push component has received, whatever the component's state.
    void OnPushSignal(const SignalingMessage& message);
    /// Leaves the push component, then goes offline.
    void DisconnectWithReason(uint32_t code, const std::string& message);
    /// Goes offline without leaving the push component, dropping the stored signals.
    void Disconnect(uint32_t code, const std::string& message);

    void OnPushConnectFailed(uint32_t code) override;
    void OnPushReconnected() override;

private:
    /// Reports a change, and only a change, to the game.
    void SetConnectionState(VELDA5_SERVICE_STATE state, uint32_t code, const std::string& message);
    SessionComponentState GetComponentState() const;
    void OnComponentConnect();
    PushComponent& GetPushComponent() { return _push; }

    VELDA5_SERVICE_STATE connectionState = VELDA5_SERVICE_STATE::OFFLINE;
    Vector<SignalingEvent> receivedEvents;
    bool connectRequested = false;
    StateCallback stateCallback;
    ReceivedCallback receivedCallback;
    PushComponent& _push;
};

} // namespace Quill
