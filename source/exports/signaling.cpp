// The exports of velda5/signaling.h. A handle is sought among the client sessions, then compared with the server's.

#include "velda5/signaling.h"

#include "exports/callbacks.h"
#include "exports/guard.h"
#include "quill_session/quill_auth_session_client.h"
#include "quill_signaling/quill_signaling.h"

using namespace Quill;
using namespace vldv::converter;

namespace {

/// The signalling component of a client session or of the server session.
struct Signaling
{
    SignalingComponent* operator()(const ApiRegistry& registry) const
    {
        if (AuthSessionClient* client = Client{handle}(registry))
            return &client->GetSignaling();
        if (registry.server && handle && handle == static_cast<const velda5_session*>(registry.server))
            return &registry.server->GetSignaling();
        return nullptr;
    }

    const velda5_session* handle;
};

void FromCppEvent(velda5_signaling_event& record, const SignalingEvent& event)
{
    record.type = static_cast<uint32_t>(event.type);
    FromCpp(&record.message_id, event.message_id);
    FromCpp(&record.user_id_from, event.user_id_from);
    FromCppBinary(vldvARRAY_PROXY(&record.data, &record.data_size), event.data);
}

void ReleaseEvent(velda5_signaling_event& record)
{
    FreeCString(&record.message_id);
    FreeCString(&record.user_id_from);
    FreeStorage(record.data);
}

SignalingInterface::ReceivedCallback MakeReceivedThunk(velda5_signaling_received_callback callback)
{
    if (!callback)
        return nullptr;
    return [callback] { callback(); };
}

velda5_signaling_connect_result Connect(SignalingComponent& signaling, velda5_session* handle,
                                        SignalingInterface::StateCallback changed,
                                        velda5_signaling_received_callback received)
{
    return {signaling.Connect(std::move(changed), MakeReceivedThunk(received)), handle};
}

void ReleaseEvents(velda5_signaling_event_array& record)
{
    ReleaseArray(record.events, record.count, ReleaseEvent);
}

void ReleaseSendResult(velda5_signaling_send_result& record)
{
    FreeCString(&record.message_id);
}

/// A connect that does not reach a component.
velda5_signaling_connect_result RefuseConnect(Refused why)
{
    return {static_cast<uint32_t>(RefuseCode{}(why)), nullptr};
}

/// A send that does not reach a component, for the game to release.
velda5_signaling_send_result* MakeRefusedSend()
{
    return MakeRecord<velda5_signaling_send_result>(
        [](velda5_signaling_send_result& record) { record.code = SDK_NOT_INITIALIZED; }, ReleaseSendResult);
}

/// What an abandoned library answers a send with. It is no allocation, and is never released: an abandoned library
/// releases nothing.
velda5_signaling_send_result g_send_abandoned{SDK_INVALID_STATE, nullptr};

} // namespace

velda5_signaling_connect_result velda5_client_signaling_connect(velda5_session* client,
                                                                velda5_client_signaling_state_callback state_callback,
                                                                velda5_signaling_received_callback received_callback)
{
    return GuardSession(Client{client}, RefuseConnect, [&](AuthSessionClient& session) {
        return Connect(session.GetSignaling(), client, MakeClientStateThunk(client, state_callback), received_callback);
    });
}

velda5_signaling_connect_result velda5_server_signaling_connect(velda5_server_signaling_state_callback state_callback,
                                                                velda5_signaling_received_callback received_callback)
{
    return GuardSession(&ApiRegistry::server, RefuseConnect, [&](AuthSessionServer& session) {
        SignalingInterface::StateCallback changed;
        if (state_callback)
            changed = [state_callback](uint32_t state, uint32_t code, const std::string& message) {
                state_callback(state, code, message.c_str());
            };
        return Connect(session.GetSignaling(), &session, std::move(changed), received_callback);
    });
}

uint32_t velda5_signaling_disconnect(velda5_session* session)
{
    return GuardSession(Signaling{session}, RefuseCode{},
                        [](SignalingComponent& signaling) { return signaling.Disconnect(); });
}

void velda5_signaling_cleanup_connect_callbacks(velda5_session* session)
{
    GuardSession(Signaling{session}, [](SignalingComponent& signaling) { signaling.CleanupConnectCallbacks(); });
}

uint32_t velda5_signaling_get_connection_state(const velda5_session* session)
{
    return GuardSession(Signaling{session}, RefuseWith<uint32_t>{VELDA5_SERVICE_STATE_OFFLINE},
                        [](SignalingComponent& signaling) { return signaling.GetConnectionState(); });
}

uint64_t velda5_signaling_get_received_messages_count(const velda5_session* session)
{
    return GuardSession(Signaling{session}, RefuseWith<uint64_t>{0},
                        [](SignalingComponent& signaling) { return signaling.GetReceivedMessagesCount(); });
}

velda5_signaling_event_array* velda5_signaling_pop_received_messages(velda5_session* session)
{
    return Guard(RefuseWith<velda5_signaling_event_array*>{nullptr}, [&]() -> velda5_signaling_event_array* {
        const ApiRegistry* registry = GetApiRegistry();
        if (!registry)
            return nullptr;
        SignalingComponent* signaling = Signaling{session}(*registry);
        Vector<SignalingEvent> events = signaling ? signaling->PopReceivedMessages() : Vector<SignalingEvent>();
        auto* popped = MakeRecord<velda5_signaling_event_array>(
            [&](velda5_signaling_event_array& record) {
                FromCppArray({&record.events, &record.count}, events, FromCppEvent);
            },
            ReleaseEvents);
        // Where memory has run out, the signals wait for the next pop.
        if (!popped && signaling)
            signaling->UnpopReceivedMessages(std::move(events));
        return popped;
    });
}

velda5_signaling_send_result* velda5_signaling_send(velda5_session* session, const char* user_id_to, uint32_t type,
                                                    const void* data, uint64_t data_size)
{
    const RefuseWithRecord<velda5_signaling_send_result> refuse{MakeRefusedSend, &g_send_abandoned};
    return GuardSession(Signaling{session}, refuse, [&](SignalingComponent& signaling) {
        return MakeRecord<velda5_signaling_send_result>(
            [&](velda5_signaling_send_result& record) {
                // Such pointers are never read.
                if (!user_id_to || (!data && data_size > 0))
                {
                    record.code = SDK_INVALID_PARAMETER;
                    return;
                }
                // The answer is whole before the signal goes out: a send that runs out of memory sends nothing.
                const std::string message_id = signaling.NewMessageId();
                FromCpp(&record.message_id, message_id);
                const uint32_t sent =
                    signaling.Send(message_id, user_id_to, type, static_cast<const uint8_t*>(data), data_size);
                record.code = static_cast<uint32_t>(Error(sent, "").NormalizedCode());
            },
            ReleaseSendResult);
    });
}

void velda5_release_signaling_event_array(velda5_signaling_event_array* events)
{
    Guard([&] { ReleaseRecord(events, ReleaseEvents); });
}

void velda5_release_signaling_send_result(velda5_signaling_send_result* result)
{
    Guard([&] { ReleaseRecord(result, ReleaseSendResult); });
}
