// Abstract data: one record for each key and container name. Anyone signed in may read any key; a player writes only
// under her own user id, and a game server under any. A write names the version that it has read (0 for a record not
// yet written), and the record is then stored with the next version. A write is all or nothing.

#include "AbstractData/AbstractDataService.stub.h"
#include "Errors/ErrorCode.pb.h"
#include "local_backend/services.h"

#include <map>
#include <memory>

namespace LocalBackend {

namespace {

using namespace Velda::Api::AbstractData;
using namespace Velda::Api::Errors;

constexpr std::size_t MAX_DATA_SIZE = std::size_t{64} * 1024;

class AbstractData
{
public:
    explicit AbstractData(const SignIns& sign_ins) : _sign_ins(sign_ins) {}

    /// For players and for game servers alike.
    template <class Request, class Response>
    Response Get(const Request& request, const Call& call)
    {
        _sign_ins.Authenticate(call, request.context());
        Response response;
        Read(request.key_container_names(), *response.mutable_data());
        return response;
    }

    SetDataResponse Set(const SetDataRequest& request, const Call& call)
    {
        const std::string caller = _sign_ins.Authenticate(call, request.context());
        for (const AbstractDataKeyContainers& key : request.data())
        {
            if (key.key() != caller)
                throw Refusal(USER_DATA_ACCESS_DENIED, "A player writes only her own data.");
        }
        Write(request.data());
        return {};
    }

    SetDataServerResponse SetServer(const SetDataServerRequest& request, const Call& call)
    {
        _sign_ins.Authenticate(call, request.context());
        Write(request.data());
        return {};
    }

private:
    using Keys = google::protobuf::RepeatedPtrField<AbstractDataKeyContainers>;

    /// A name that holds nothing is left out; a key is answered even when none of its names holds anything.
    void Read(const google::protobuf::RepeatedPtrField<AbstractDataKeyContainerNames>& wanted, Keys& found) const
    {
        for (const AbstractDataKeyContainerNames& names : wanted)
        {
            AbstractDataKeyContainers& key = *found.Add();
            key.set_key(names.key());
            const auto containers = _records.find(names.key());
            if (containers == _records.end())
                continue;
            for (const std::string& name : names.container_names())
            {
                if (const auto record = containers->second.find(name); record != containers->second.end())
                {
                    AbstractDataContainerData& container = *key.add_containers();
                    container.set_container_name(name);
                    *container.mutable_record() = record->second;
                }
            }
        }
    }

    /// Checks every record before it stores any.
    void Write(const Keys& keys)
    {
        for (const AbstractDataKeyContainers& key : keys)
        {
            for (const AbstractDataContainerData& container : key.containers())
            {
                if (container.record().data().size() > MAX_DATA_SIZE)
                    throw Refusal(USER_DATA_TOO_LARGE, "A record holds at most 64 kB.");
                if (container.record().version() != StoredVersion(key.key(), container.container_name()))
                    throw Refusal(USER_VERSION_MISMATCH, "The record has changed since it was read.");
            }
        }
        for (const AbstractDataKeyContainers& key : keys)
        {
            for (const AbstractDataContainerData& container : key.containers())
            {
                AbstractDataRecord& stored = _records[key.key()][container.container_name()];
                stored = container.record();
                stored.set_version(container.record().version() + 1);
            }
        }
    }

    int64_t StoredVersion(const std::string& key, const std::string& container_name) const
    {
        const auto containers = _records.find(key);
        if (containers == _records.end())
            return 0;
        const auto record = containers->second.find(container_name);
        return record != containers->second.end() ? record->second.version() : 0;
    }

    const SignIns& _sign_ins;
    std::map<std::string, std::map<std::string, AbstractDataRecord>> _records;
};

} // namespace

void AddAbstractDataService(Router& router, World& world)
{
    const auto service = std::make_shared<AbstractData>(world.sign_ins);
    router.Add(AbstractDataApi::GetData, std::bind_front(&AbstractData::Get<GetDataRequest, GetDataResponse>, service));
    router.Add(AbstractDataApi::SetData, std::bind_front(&AbstractData::Set, service));
    router.Add(AbstractDataApi::GetDataServer,
               std::bind_front(&AbstractData::Get<GetDataServerRequest, GetDataServerResponse>, service));
    router.Add(AbstractDataApi::SetDataServer, std::bind_front(&AbstractData::SetServer, service));
}

} // namespace LocalBackend
