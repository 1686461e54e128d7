// The echo endpoint table, on the default heap, since it outlives the memory hooks.

#include "quill_utility/echo_endpoints.h"

#include <map>

namespace Quill::UdpEcho {

namespace {

using Velda::Api::SessionControl::DataCenterEchoEndpoints;
using Velda::Api::SessionControl::EchoEndpoint;

/// Only the game's thread uses it. Never destroyed, as a flush at the unloading may still run after static objects.
std::map<std::string, std::vector<EchoEndpoint>>& Table()
{
    static auto* table = new std::map<std::string, std::vector<EchoEndpoint>>();
    return *table;
}

} // namespace

void UpdateEchoEndpoints(const google::protobuf::RepeatedPtrField<DataCenterEchoEndpoints>& endpoints)
{
    for (const DataCenterEchoEndpoints& data_center : endpoints)
        Table()[data_center.data_center_id()].assign(data_center.endpoints().begin(), data_center.endpoints().end());
}

const std::vector<EchoEndpoint>* FindEchoEndpoints(const std::string& data_center_id)
{
    const auto found = Table().find(data_center_id);
    return found != Table().end() ? &found->second : nullptr;
}

} // namespace Quill::UdpEcho
