// The abstract data operations: their checks, their requests, the client's cache, and what reaches the callbacks.

#include "quill_session/component_abstract_data/quill_session_component_abstract_data.h"

#include "AbstractData/AbstractDataService.stub.h"
#include "quill_os/quill_scope.h"

#include <algorithm>
#include <cstring>

namespace Quill {

using namespace Velda::Api::AbstractData;

namespace {

// The texts of every failure, whichever read or write it was.
constexpr const char* GET_DATA_FAILURE = "GetData";
constexpr const char* SET_DATA_FAILURE = "SetData";

/// A value whose size runs past its bytes, as one that the game gives with no bytes and a size, would send what lies
/// beyond them. Clamping it would overwrite the stored record with less than the game meant, so it is refused.
bool ClaimsMoreThanItHolds(const AbstractDataValue& value)
{
    return value.size > value.data.size();
}

bool AnyClaimsMoreThanItHolds(const Vector<AbstractDataContainerRecord>& containers)
{
    return std::ranges::any_of(containers, ClaimsMoreThanItHolds, &AbstractDataContainerRecord::value);
}

bool AnyClaimsMoreThanItHolds(const Vector<AbstractDataKeyContainersRecord>& data)
{
    return std::ranges::any_of(
        data, [](const AbstractDataKeyContainersRecord& key) { return AnyClaimsMoreThanItHolds(key.containers); });
}

/// The refusals of a write, the client's and the game server's alike, in their order: empty input, then a value that
/// claims more bytes than it holds.
ErrorCode CheckWrite(const Vector<AbstractDataKeyContainersRecord>& data)
{
    if (data.empty())
        return INVALID_ARGUMENT;
    if (AnyClaimsMoreThanItHolds(data))
        return SDK_INVALID_PARAMETER;
    return SUCCESS;
}

/// The library's records keep version first; on the wire layout is field 1. Both numbers are sent sign-extended.
AbstractDataRecord ToAbstractDataRecord(const AbstractDataValue& value)
{
    AbstractDataRecord record;
    record.set_layout(value.layout);
    record.set_version(value.version);
    record.set_data(value.data.substr(0, value.size));
    return record;
}

/// The low 32 bits of the numbers. A container without a record holds nothing.
AbstractDataValue ToAbstractDataValue(const AbstractDataContainerData& container)
{
    const AbstractDataRecord& record = container.record();
    return {.version = static_cast<int32_t>(record.version()),
            .layout = static_cast<int32_t>(record.layout()),
            .size = record.data().size(),
            .data = record.data()};
}

void AddContainers(const Vector<AbstractDataContainerRecord>& containers, AbstractDataKeyContainers& key)
{
    for (const AbstractDataContainerRecord& written : containers)
    {
        AbstractDataContainerData& container = *key.add_containers();
        container.set_container_name(written.container_name);
        *container.mutable_record() = ToAbstractDataRecord(written.value);
    }
}

/// Keys and names as they are given: empty ones and duplicates too.
template <class Request>
void AddKeys(const Vector<AbstractDataKeyRecord>& keys, Request& request)
{
    for (const AbstractDataKeyRecord& wanted : keys)
    {
        AbstractDataKeyContainerNames& key = *request.add_key_container_names();
        key.set_key(wanted.key);
        for (const std::string& name : wanted.container_names)
            key.add_container_names(name);
    }
}

template <class Request>
void AddData(const Vector<AbstractDataKeyContainersRecord>& data, Request& request)
{
    for (const AbstractDataKeyContainersRecord& written : data)
    {
        AbstractDataKeyContainers& key = *request.add_data();
        key.set_key(written.key);
        AddContainers(written.containers, key);
    }
}

/// The answer of either read, which have one shape. Keys without containers are left out.
template <class Response>
Vector<AbstractDataKeyContainersRecord> ToKeyContainersRecords(const Response& response)
{
    Vector<AbstractDataKeyContainersRecord> records;
    for (const AbstractDataKeyContainers& key : response.data())
    {
        if (key.containers().empty())
            continue;
        records.push_back(
            {key.key(), ToVector(key.containers(), [](const AbstractDataContainerData& container) {
                 return AbstractDataContainerRecord{container.container_name(), ToAbstractDataValue(container)};
             })});
    }
    return records;
}

/// A later container of the same name in one answer wins.
template <class Response>
void CacheGetDataResponse(const Response& response, AbstractDataCache& cache)
{
    for (const AbstractDataKeyContainers& key : response.data())
    {
        if (key.containers().empty())
            continue;
        auto& containers = cache[key.key()];
        for (const AbstractDataContainerData& container : key.containers())
            containers[container.container_name()] = ToAbstractDataValue(container);
    }
}

/// Keys without containers are left out. If the list cannot be made, the callback hears SDK_INTERNAL_ERROR instead.
template <class Response>
void DeliverGetDataResult(const AbstractDataGetCallback& callback, const Response& response)
{
    if (!callback)
        return;
    std::optional<Vector<AbstractDataKeyContainersRecord>> records;
    BestEffort([&] { records = ToKeyContainersRecords(response); });
    records ? callback(Error(), *records) : callback({SDK_INTERNAL_ERROR, GET_DATA_FAILURE}, {});
}

/// The call's code, and not its text.
void DeliverGetDataFailure(const AbstractDataGetCallback& callback, const dsDEFER_ERROR& error)
{
    if (callback)
        callback({error.code, GET_DATA_FAILURE}, {});
}

void DeliverSetDataSuccess(const AbstractDataSetCallback& callback)
{
    if (callback)
        callback(Error());
}

void DeliverSetDataFailure(const AbstractDataSetCallback& callback, const dsDEFER_ERROR& error)
{
    if (callback)
        callback({error.code, SET_DATA_FAILURE});
}

/// With a cache, a client's read: the cache is filled before the callback runs, so that it may read its own answer.
template <class Response>
CallRoutines<Response> ReadRoutines(AbstractDataGetCallback callback, AbstractDataCache* cache)
{
    auto on_success = [callback, cache](const Response& response) {
        if (cache)
            BestEffort([&] { CacheGetDataResponse(response, *cache); });
        DeliverGetDataResult(callback, response);
    };
    auto on_failure = [callback](const dsDEFER_ERROR& error) { DeliverGetDataFailure(callback, error); };
    return {std::move(on_success), std::move(on_failure)};
}

/// A write never touches the cache.
CallRoutines<Message> WriteRoutines(AbstractDataSetCallback callback)
{
    if (!callback)
        return {};
    auto on_success = [callback](const Message& /*response*/) { DeliverSetDataSuccess(callback); };
    auto on_failure = [callback](const dsDEFER_ERROR& error) { DeliverSetDataFailure(callback, error); };
    return {std::move(on_success), std::move(on_failure)};
}

} // namespace

// The client

AbstractDataService::AbstractDataService(AuthSessionUser& owner) : ServiceClient(owner, AbstractDataApi::SERVICE_NAME)
{}

ErrorCode AbstractDataService::IssueGetData(GetDataRequest& request, AbstractDataGetCallback callback)
{
    const auto channel = GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;
    *request.mutable_context() = GetUserContext();
    Call(*channel, AbstractDataApi::GetData, request, ReadRoutines<GetDataResponse>(std::move(callback), &cache));
    return SUCCESS;
}

ErrorCode AbstractDataService::IssueSetData(SetDataRequest& request, AbstractDataSetCallback callback)
{
    const auto channel = GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;
    *request.mutable_context() = GetUserContext();
    Call(*channel, AbstractDataApi::SetData, request, WriteRoutines(std::move(callback)));
    return SUCCESS;
}

ErrorCode AbstractDataService::request_data(const Vector<AbstractDataKeyRecord>& keys, AbstractDataGetCallback callback)
{
    if (keys.empty())
        return SDK_INVALID_PARAMETER;
    GetDataRequest request;
    AddKeys(keys, request);
    return IssueGetData(request, std::move(callback));
}

ErrorCode AbstractDataService::set_data(const Vector<AbstractDataKeyContainersRecord>& data,
                                        AbstractDataSetCallback callback)
{
    if (const ErrorCode refused = CheckWrite(data); refused != SUCCESS)
        return refused;
    SetDataRequest request;
    AddData(data, request);
    return IssueSetData(request, std::move(callback));
}

ErrorCode AbstractDataService::request_own_data_array(const Texts& container_names, AbstractDataGetCallback callback)
{
    if (container_names.empty())
        return SDK_INVALID_PARAMETER;
    return request_data({{GetUserId(), container_names}}, std::move(callback));
}

ErrorCode AbstractDataService::request_own_data(const std::string& container_name, AbstractDataGetCallback callback)
{
    if (container_name.empty())
        return SDK_INVALID_PARAMETER;
    return request_data({{GetUserId(), {container_name}}}, std::move(callback));
}

ErrorCode AbstractDataService::set_own_data_array(const Vector<AbstractDataContainerRecord>& containers,
                                                  AbstractDataSetCallback callback)
{
    if (containers.empty())
        return INVALID_ARGUMENT;
    return set_data({{GetUserId(), containers}}, std::move(callback));
}

ErrorCode AbstractDataService::set_own_data(const std::string& container_name, const AbstractDataValue& value,
                                            AbstractDataSetCallback callback)
{
    if (container_name.empty())
        return SDK_INVALID_PARAMETER;
    // The name is a C text to the backend: it ends at its first NUL. NOLINTNEXTLINE(readability-redundant-string-cstr)
    const std::string name(container_name.c_str());
    return set_data({{GetUserId(), {{name, value}}}}, std::move(callback));
}

const AbstractDataValue* AbstractDataService::FindCached(const char* key, const char* container_name) const
{
    const auto containers = cache.find(key ? key : "");
    if (containers == cache.end())
        return nullptr;
    const auto found = containers->second.find(container_name ? container_name : "");
    return found != containers->second.end() ? &found->second : nullptr;
}

ErrorCode AbstractDataService::get_cached_data_info(const char* key, const char* container_name,
                                                    AbstractDataValueInfo* info) const
{
    const AbstractDataValue* value = FindCached(key, container_name);
    if (!value)
        return SDK_NOT_FOUND;
    if (info)
        *info = {value->version, value->layout, value->size};
    return SUCCESS;
}

ErrorCode AbstractDataService::get_cached_data(const char* key, const char* container_name, void* buffer,
                                               uint64_t buffer_size) const
{
    const AbstractDataValue* value = FindCached(key, container_name);
    if (!value)
        return SDK_NOT_FOUND;
    if (buffer_size < value->size)
        return SDK_MAX_COUNT_LIMIT;
    if (value->size > 0)
        std::memcpy(buffer, value->data.data(), value->size);
    return SUCCESS;
}

ErrorCode AbstractDataService::get_cached_own_data_info(const char* container_name, AbstractDataValueInfo* info) const
{
    return get_cached_data_info(GetUserId().c_str(), container_name, info);
}

ErrorCode AbstractDataService::get_cached_own_data(const char* container_name, void* buffer, uint64_t buffer_size) const
{
    return get_cached_data(GetUserId().c_str(), container_name, buffer, buffer_size);
}

// The game server

ServerAbstractDataService::ServerAbstractDataService(AuthSessionServer& owner)
    : ServerServiceClient(owner, AbstractDataApi::SERVICE_NAME)
{}

ErrorCode ServerAbstractDataService::request_data(const Vector<AbstractDataKeyRecord>& keys,
                                                  AbstractDataGetCallback callback)
{
    if (keys.empty())
        return INVALID_ARGUMENT;
    const auto channel = GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;

    GetDataServerRequest request;
    *request.mutable_context() = GetServerContext();
    AddKeys(keys, request);
    Call(*channel, AbstractDataApi::GetDataServer, request,
         ReadRoutines<GetDataServerResponse>(std::move(callback), nullptr));
    return SUCCESS;
}

ErrorCode ServerAbstractDataService::set_data(const Vector<AbstractDataKeyContainersRecord>& data,
                                              AbstractDataSetCallback callback)
{
    if (const ErrorCode refused = CheckWrite(data); refused != SUCCESS)
        return refused;
    const auto channel = GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;

    SetDataServerRequest request;
    *request.mutable_context() = GetServerContext();
    AddData(data, request);
    Call(*channel, AbstractDataApi::SetDataServer, request, WriteRoutines(std::move(callback)));
    return SUCCESS;
}

} // namespace Quill
