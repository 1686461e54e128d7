// The exports of velda5/session_control.h. A handle of a session other than a client's is no client's.

#include "velda5/session_control.h"

#include "exports/callbacks.h"
#include "exports/guard.h"
#include "quill_session/component_session_control/quill_session_component_session_control.h"
#include "quill_session/quill_auth_session_client.h"

using namespace Quill;
using namespace vldv::converter;

namespace {

void FromCppEchoEndpoint(velda5_session_control_echo_endpoint& record, const EchoEndpointRecord& endpoint)
{
    FromCpp(&record.ip, endpoint.ip);
    record.port = endpoint.port;
    record.scheme = endpoint.scheme;
}

void ReleaseEchoEndpoint(velda5_session_control_echo_endpoint& record)
{
    FreeCString(&record.ip);
}

void FromCppDataCenter(velda5_session_control_data_center& record, const DataCenterRecord& data_center)
{
    FromCpp(&record.data_center_id, data_center.data_center_id);
    FromCppArray({&record.endpoints, &record.endpoints_count}, data_center.endpoints, FromCppEchoEndpoint);
}

void ReleaseDataCenter(velda5_session_control_data_center& record)
{
    FreeCString(&record.data_center_id);
    ReleaseArray(record.endpoints, record.endpoints_count, ReleaseEchoEndpoint);
}

void ReleaseAcceptClientResultFields(velda5_session_control_accept_client_result& record)
{
    ReleaseKeyInfo(record);
    FreeCString(&record.connection_info);
    FreeCString(&record.server_property);
}

/// Null if there is no memory for it.
velda5_session_control_accept_client_result* FromCppAcceptClientResult(const AcceptClientResultRecord& result)
{
    return MakeRecord(
        [&](velda5_session_control_accept_client_result& record) {
            record.status = result.status;
            FromCppKeyInfo(record, result);
            FromCpp(&record.connection_info, result.connection_info);
            FromCpp(&record.server_property, result.server_property);
        },
        ReleaseAcceptClientResultFields);
}

PollCallback MakePollThunk(velda5_session_control_poll_callback callback)
{
    if (!callback)
        return nullptr;
    return [callback](const std::string& game_session_id, const AcceptClientResultRecord& result, const Error& error) {
        velda5_session_control_accept_client_result* record = FromCppAcceptClientResult(result);
        callback(game_session_id.c_str(), record,
                 record ? static_cast<uint32_t>(error.NormalizedCode()) : OutOfMemory().code);
    };
}

/// The component always gets a callback, so that the request goes out and fills the echo endpoint table.
DataCentersCallback MakeDataCentersThunk(void* context, velda5_session_control_data_centers_callback callback)
{
    return [context, callback](const Vector<DataCenterRecord>& data_centers, const Error& error) {
        if (!callback)
            return;
        velda5_session_control_data_center* records = nullptr;
        uint64_t count = 0;
        try
        {
            FromCppArray({&records, &count}, data_centers, FromCppDataCenter);
        }
        catch (const std::bad_alloc&)
        {
            ReleaseArray(records, count, ReleaseDataCenter);
            return callback(nullptr, 0, context, OutOfMemory().code);
        }
        callback(records, count, context, error.NormalizedCode());
    };
}

template <class Work>
auto GuardSessionControl(const velda5_session* client, Work&& work)
{
    return GuardSession(Client{client}, [&](AuthSessionClient& session) { return work(session.GetSessionControl()); });
}

} // namespace

uint32_t velda5_session_control_connect(velda5_session* client, velda5_session_control_state_callback callback)
{
    return GuardSessionControl(client, [&](SessionControlService& control) -> ErrorCode {
        ConnectionStateCallback changed;
        if (callback)
            changed = [client, callback](uint32_t state) { callback(client, state, SUCCESS, ""); };
        return static_cast<ErrorCode>(control.Connect(std::move(changed)));
    });
}

void velda5_session_control_disconnect(velda5_session* client)
{
    GuardSessionControl(client, [](SessionControlService& control) { control.Disconnect(); });
}

uint32_t velda5_session_control_get_state(const velda5_session* client)
{
    return GuardSession(Client{client}, RefuseWith<uint32_t>{VELDA5_SERVICE_STATE_OFFLINE},
                        [](AuthSessionClient& session) { return session.GetSessionControl().GetState(); });
}

uint32_t velda5_session_control_get_available_data_centers(velda5_session* client, void* context,
                                                           velda5_session_control_data_centers_callback callback)
{
    return GuardSessionControl(client, [&](SessionControlService& control) {
        return control.GetAvailableDataCenters(MakeDataCentersThunk(context, callback)).NormalizedCode();
    });
}

uint32_t velda5_session_control_get_all_data_centers(velda5_session* client, void* context,
                                                     velda5_session_control_data_centers_callback callback)
{
    return GuardSessionControl(client, [&](SessionControlService& control) {
        return control.GetAllDataCenters(MakeDataCentersThunk(context, callback)).NormalizedCode();
    });
}

uint32_t velda5_session_control_start_polling_server(velda5_session* client, const char* game_session_id,
                                                     velda5_session_control_poll_callback callback)
{
    return GuardSessionControl(client, [&](SessionControlService& control) {
        if (!game_session_id)
            return SDK_INVALID_PARAMETER;
        return control.StartPollingServer(game_session_id, MakePollThunk(callback)).NormalizedCode();
    });
}

uint32_t velda5_session_control_stop_polling_server(velda5_session* client, const char* game_session_id)
{
    return GuardSessionControl(client, [&](SessionControlService& control) {
        if (!game_session_id)
            return SDK_INVALID_PARAMETER;
        return control.StopPollingServer(game_session_id).NormalizedCode();
    });
}

velda5_session_control_accept_client_result*
velda5_session_control_get_cached_poling_server_result(velda5_session* client, const char* game_session_id)
{
    return GuardSession(Client{client}, RefuseWith<velda5_session_control_accept_client_result*>{nullptr},
                        [&](AuthSessionClient& session) {
                            SessionControlService& control = session.GetSessionControl();
                            // No poll has a null id, so it has the empty record.
                            return FromCppAcceptClientResult(game_session_id
                                                                 ? control.GetCachedPollingServerResult(game_session_id)
                                                                 : AcceptClientResultRecord());
                        });
}

uint32_t velda5_session_control_try_to_create_session(velda5_session* client, const char* data_center_id,
                                                      const char* server_data, void* context,
                                                      velda5_session_control_create_session_callback callback,
                                                      uint8_t poll_server,
                                                      velda5_session_control_poll_callback poll_callback)
{
    return GuardSessionControl(client, [&](SessionControlService& control) {
        if (!data_center_id || !server_data)
            return SDK_INVALID_PARAMETER;
        CreateSessionCallback done;
        if (callback)
            done = [context, callback](const std::string& game_session_id, const Error& error) {
                callback(game_session_id.c_str(), context, error.NormalizedCode());
            };
        const bool auto_poll = poll_server != 0;
        return control
            .TryToCreateSession(data_center_id, server_data, std::move(done), auto_poll,
                                auto_poll ? MakePollThunk(poll_callback) : nullptr)
            .NormalizedCode();
    });
}

void velda5_release_session_control_accept_client_result(velda5_session_control_accept_client_result* result)
{
    Guard([&] { ReleaseRecord(result, ReleaseAcceptClientResultFields); });
}

void velda5_release_session_control_data_centers_array(velda5_session_control_data_center* data_centers, uint64_t count)
{
    Guard([&] { ReleaseArray(data_centers, count, ReleaseDataCenter); });
}
