// Abstract data: opaque records that the backend keeps for each user, under a key (a user id) and a container name.
// Clients read and write them, and keep every record that a read brings in; game servers read and write them in the
// server's name and keep nothing. Neither component has a connection of its own: it answers while its session is
// online.

#pragma once

#include "quill_session/service_client.h"

#include <cstdint>
#include <map>
#include <string>

namespace Velda::Api::AbstractData {
class GetDataRequest;
class SetDataRequest;
} // namespace Velda::Api::AbstractData

namespace Quill {

/// One container's record. The library never reads the bytes or the two numbers.
struct AbstractDataValue
{
    int32_t version = 0;
    int32_t layout = 0;
    /// How many bytes of `data` belong to the record. A value that claims more than `data` holds is refused.
    uint64_t size = 0;
    std::string data;
};

/// The first three fields of AbstractDataValue, laid out as they are there.
struct AbstractDataValueInfo
{
    int32_t version = 0;
    int32_t layout = 0;
    uint64_t size = 0;
};

struct AbstractDataContainerRecord
{
    std::string container_name;
    AbstractDataValue value;
};

struct AbstractDataKeyContainersRecord
{
    std::string key;
    Vector<AbstractDataContainerRecord> containers;
};

/// The containers to read under one key.
struct AbstractDataKeyRecord
{
    std::string key;
    Texts container_names;
};

/// After a failure the list is empty and the error's text is "GetData".
using AbstractDataGetCallback = ResultCallback<Vector<AbstractDataKeyContainersRecord>>;
/// After a failure the error's text is "SetData".
using AbstractDataSetCallback = ErrorCallback;

/// What a client's handle leads to. An operation that sends answers SUCCESS when its call has started, and its callback
/// then runs exactly once, inside velda5_update() (at once, with SDK_INTERNAL_ERROR, when too many calls are in
/// flight); any other answer means that nothing was sent and that the callback will never run. The backend's own
/// refusals, such as USER_VERSION_MISMATCH and USER_DATA_TOO_LARGE, reach the callback as they are.
///
/// The "own" operations use the signed-in player's user id as the key.
class AbstractDataInterface
{
public:
    virtual ~AbstractDataInterface() = default;

    /// @retval SDK_INVALID_PARAMETER    No key is given.
    /// @retval SDK_NO_SERVICE_ENDPOINT  The session is not online.
    virtual ErrorCode request_data(const Vector<AbstractDataKeyRecord>& keys, AbstractDataGetCallback callback) = 0;
    /// @retval INVALID_ARGUMENT         No key is given.
    /// @retval SDK_INVALID_PARAMETER    A value claims more bytes than it holds.
    /// @retval SDK_NO_SERVICE_ENDPOINT  The session is not online.
    virtual ErrorCode set_data(const Vector<AbstractDataKeyContainersRecord>& data,
                               AbstractDataSetCallback callback) = 0;
    /// @retval SDK_INVALID_PARAMETER    No name is given; an empty name within the list is sent.
    virtual ErrorCode request_own_data_array(const Texts& container_names, AbstractDataGetCallback callback) = 0;
    /// @retval SDK_INVALID_PARAMETER    The name is empty.
    virtual ErrorCode request_own_data(const std::string& container_name, AbstractDataGetCallback callback) = 0;

    /// What earlier reads have brought in; nothing is sent. SDK_NOT_FOUND when no read has brought in the record.
    virtual ErrorCode get_cached_own_data_info(const char* container_name, AbstractDataValueInfo* info) const = 0;
    /// SDK_MAX_COUNT_LIMIT, with the buffer untouched, when it is smaller than the record. No terminator is added.
    virtual ErrorCode get_cached_own_data(const char* container_name, void* buffer, uint64_t buffer_size) const = 0;
    virtual ErrorCode get_cached_data_info(const char* key, const char* container_name,
                                           AbstractDataValueInfo* info) const = 0;
    virtual ErrorCode get_cached_data(const char* key, const char* container_name, void* buffer,
                                      uint64_t buffer_size) const = 0;

    /// @retval INVALID_ARGUMENT         No container is given.
    /// @retval SDK_INVALID_PARAMETER    A value claims more bytes than it holds.
    virtual ErrorCode set_own_data_array(const Vector<AbstractDataContainerRecord>& containers,
                                         AbstractDataSetCallback callback) = 0;
    /// @retval SDK_INVALID_PARAMETER    The name is empty, or the value claims more bytes than it holds.
    virtual ErrorCode set_own_data(const std::string& container_name, const AbstractDataValue& value,
                                   AbstractDataSetCallback callback) = 0;
};

/// What the game server's handle leads to, with the promises of AbstractDataInterface.
class AbstractDataServerInterface
{
public:
    virtual ~AbstractDataServerInterface() = default;

    /// @retval INVALID_ARGUMENT         No key is given.
    /// @retval SDK_NO_SERVICE_ENDPOINT  The session is not online.
    virtual ErrorCode request_data(const Vector<AbstractDataKeyRecord>& keys, AbstractDataGetCallback callback) = 0;
    /// @retval INVALID_ARGUMENT         No key is given.
    /// @retval SDK_INVALID_PARAMETER    A value claims more bytes than it holds.
    /// @retval SDK_NO_SERVICE_ENDPOINT  The session is not online.
    virtual ErrorCode set_data(const Vector<AbstractDataKeyContainersRecord>& data,
                               AbstractDataSetCallback callback) = 0;
};

/// The records that reads have brought in, by key and container name. Nothing is ever removed.
using AbstractDataCache = std::map<std::string, std::map<std::string, AbstractDataValue>>;

class AbstractDataService final : public ServiceClient, public AbstractDataInterface
{
public:
    explicit AbstractDataService(AuthSessionUser& owner);

    ErrorCode request_data(const Vector<AbstractDataKeyRecord>& keys, AbstractDataGetCallback callback) override;
    ErrorCode set_data(const Vector<AbstractDataKeyContainersRecord>& data, AbstractDataSetCallback callback) override;
    ErrorCode request_own_data_array(const Texts& container_names, AbstractDataGetCallback callback) override;
    ErrorCode request_own_data(const std::string& container_name, AbstractDataGetCallback callback) override;
    ErrorCode get_cached_own_data_info(const char* container_name, AbstractDataValueInfo* info) const override;
    ErrorCode get_cached_own_data(const char* container_name, void* buffer, uint64_t buffer_size) const override;
    ErrorCode get_cached_data_info(const char* key, const char* container_name,
                                   AbstractDataValueInfo* info) const override;
    ErrorCode get_cached_data(const char* key, const char* container_name, void* buffer,
                              uint64_t buffer_size) const override;
    ErrorCode set_own_data_array(const Vector<AbstractDataContainerRecord>& containers,
                                 AbstractDataSetCallback callback) override;
    ErrorCode set_own_data(const std::string& container_name, const AbstractDataValue& value,
                           AbstractDataSetCallback callback) override;

private:
    /// Sends the request, whose keys are filled in, in the player's name.
    ErrorCode IssueGetData(Velda::Api::AbstractData::GetDataRequest& request, AbstractDataGetCallback callback);
    ErrorCode IssueSetData(Velda::Api::AbstractData::SetDataRequest& request, AbstractDataSetCallback callback);

    /// Null when there is none.
    const AbstractDataValue* FindCached(const char* key, const char* container_name) const;

    AbstractDataCache cache;
};

class ServerAbstractDataService final : public ServerServiceClient, public AbstractDataServerInterface
{
public:
    explicit ServerAbstractDataService(AuthSessionServer& owner);

    ErrorCode request_data(const Vector<AbstractDataKeyRecord>& keys, AbstractDataGetCallback callback) override;
    ErrorCode set_data(const Vector<AbstractDataKeyContainersRecord>& data, AbstractDataSetCallback callback) override;
};

} // namespace Quill
