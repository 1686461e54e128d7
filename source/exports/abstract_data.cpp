// The exports of velda5/abstract_data.h.

#include "velda5/abstract_data.h"

#include "exports/callbacks.h"
#include "exports/guard.h"
#include "quill_session/component_abstract_data/quill_session_component_abstract_data.h"
#include "quill_session/quill_auth_session_client.h"
#include "quill_session/quill_auth_session_server.h"

using namespace Quill;
using namespace vldv::converter;

namespace {

AbstractDataKeyRecord ToCppKeyRecord(const velda5_abstract_data_key_container_names& names)
{
    auto [key, container_names] = ToCppKeyValues(names);
    return {std::move(key), std::move(container_names)};
}

/// A null `data` gives no bytes, and keeps the size: the component refuses such a value rather than guess.
template <class Record>
AbstractDataValue ToCppRecord(const Record& record)
{
    return {.version = record.version,
            .layout = record.layout,
            .size = record.size,
            .data = ToCppBinary(vldvARRAY_PROXY(&record.data, &record.size))};
}

AbstractDataContainerRecord ToCppContainerRecord(const velda5_abstract_data_container_record& record)
{
    return {ToCppString(record.container_name), ToCppRecord(record)};
}

AbstractDataKeyContainersRecord ToCppKeyContainersRecord(const velda5_abstract_data_key_record& record)
{
    return {ToCppString(record.key), ToCppArray(record.containers, record.containers_count, ToCppContainerRecord)};
}

void FromCppContainerRecord(velda5_abstract_data_container_record& record, const AbstractDataContainerRecord& container)
{
    FromCpp(&record.container_name, container.container_name);
    record.version = container.value.version;
    record.layout = container.value.layout;
    FromCppBinary(vldvARRAY_PROXY(&record.data, &record.size), container.value.data);
}

void FreeContainerRecord(const velda5_abstract_data_container_record& record)
{
    FreeCString(&record.container_name);
    FreeStorage(record.data);
}

void FromCppKeyRecord(velda5_abstract_data_key_record& record, const AbstractDataKeyContainersRecord& key)
{
    FromCpp(&record.key, key.key);
    if (key.containers.empty())
        return;
    // Counted before it is filled, so that a record left half-done can be released.
    auto* containers = AllocateResult<velda5_abstract_data_container_record>(key.containers.size());
    record.containers = containers;
    record.containers_count = key.containers.size();
    for (const AbstractDataContainerRecord& container : key.containers)
        FromCppContainerRecord(*containers++, container);
}

void FreeKeyRecord(velda5_abstract_data_key_record& record)
{
    FreeCString(&record.key);
    ReleaseArray(record.containers, record.containers_count, FreeContainerRecord);
}

AbstractDataGetCallback MakeRequestThunk(void* context, velda5_abstract_data_request_callback callback)
{
    if (!callback)
        return nullptr;
    return [=](const Error& error, const Vector<AbstractDataKeyContainersRecord>& keys) {
        velda5_abstract_data_key_record* records = nullptr;
        uint64_t count = 0;
        if (!TryFromCppArray(records, count, keys, FromCppKeyRecord, FreeKeyRecord))
            return callback(OutOfMemory().code, context, nullptr, 0);
        callback(error.NormalizedCode(), context, records, count);
    };
}

AbstractDataSetCallback MakeSetThunk(void* context, velda5_abstract_data_set_callback callback)
{
    if (!callback)
        return nullptr;
    return [=](const Error& error) { callback(error.NormalizedCode(), context); };
}

Vector<AbstractDataKeyRecord> ToCppKeys(const velda5_abstract_data_key_container_names* keys, uint64_t count)
{
    return ToCppArray(keys, count, ToCppKeyRecord);
}

Vector<AbstractDataKeyContainersRecord> ToCppData(const velda5_abstract_data_key_record* data, uint64_t count)
{
    return ToCppArray(data, count, ToCppKeyContainersRecord);
}

/// Runs `work` on the client's component.
template <class Work>
uint32_t GuardAbstractData(velda5_session* client, Work&& work) noexcept
{
    return GuardSession(Client{client}, [&](AuthSessionClient& session) { return work(session.GetAbstractData()); });
}

/// Runs `work` on the game server's component.
template <class Work>
uint32_t GuardServerAbstractData(Work&& work) noexcept
{
    return GuardSession(&ApiRegistry::server,
                        [&](AuthSessionServer& session) { return work(session.GetAbstractData()); });
}

} // namespace

uint32_t velda5_request_data(velda5_session* client, const velda5_abstract_data_key_container_names* keys,
                             uint64_t keys_count, void* context, velda5_abstract_data_request_callback callback)
{
    return GuardAbstractData(client, [&](AbstractDataInterface& data) {
        return data.request_data(ToCppKeys(keys, keys_count), MakeRequestThunk(context, callback));
    });
}

uint32_t velda5_request_own_data(velda5_session* client, const char* container_name, void* context,
                                 velda5_abstract_data_request_callback callback)
{
    return GuardAbstractData(client, [&](AbstractDataInterface& data) {
        return data.request_own_data(ToCppString(container_name), MakeRequestThunk(context, callback));
    });
}

uint32_t velda5_request_own_data_array(velda5_session* client, const char* const* container_names,
                                       uint64_t container_names_count, void* context,
                                       velda5_abstract_data_request_callback callback)
{
    return GuardAbstractData(client, [&](AbstractDataInterface& data) {
        return data.request_own_data_array(ToCppArray(container_names, container_names_count, ToCppString),
                                           MakeRequestThunk(context, callback));
    });
}

uint32_t velda5_set_data(velda5_session* client, const velda5_abstract_data_key_record* data, uint64_t data_count,
                         void* context, velda5_abstract_data_set_callback callback)
{
    return GuardAbstractData(client, [&](AbstractDataInterface& component) {
        return component.set_data(ToCppData(data, data_count), MakeSetThunk(context, callback));
    });
}

uint32_t velda5_set_own_data(velda5_session* client, const char* container_name,
                             const velda5_abstract_data_record* record, void* context,
                             velda5_abstract_data_set_callback callback)
{
    return GuardAbstractData(client, [&](AbstractDataInterface& data) {
        return data.set_own_data(ToCppString(container_name), record ? ToCppRecord(*record) : AbstractDataValue(),
                                 MakeSetThunk(context, callback));
    });
}

uint32_t velda5_set_own_data_array(velda5_session* client, const velda5_abstract_data_container_record* containers,
                                   uint64_t containers_count, void* context, velda5_abstract_data_set_callback callback)
{
    return GuardAbstractData(client, [&](AbstractDataInterface& data) {
        return data.set_own_data_array(ToCppArray(containers, containers_count, ToCppContainerRecord),
                                       MakeSetThunk(context, callback));
    });
}

uint32_t velda5_server_request_data(const velda5_abstract_data_key_container_names* keys, uint64_t keys_count,
                                    void* context, velda5_abstract_data_request_callback callback)
{
    return GuardServerAbstractData([&](AbstractDataServerInterface& data) {
        return data.request_data(ToCppKeys(keys, keys_count), MakeRequestThunk(context, callback));
    });
}

uint32_t velda5_server_set_data(const velda5_abstract_data_key_record* data, uint64_t data_count, void* context,
                                velda5_abstract_data_set_callback callback)
{
    return GuardServerAbstractData([&](AbstractDataServerInterface& component) {
        return component.set_data(ToCppData(data, data_count), MakeSetThunk(context, callback));
    });
}

void velda5_release_abstract_data_key_record_array(velda5_abstract_data_key_record* records, uint64_t records_count)
{
    if (records)
        Guard([&] { ReleaseArray(records, records_count, FreeKeyRecord); });
}
