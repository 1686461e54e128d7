// The process-wide table of the data centres' echo endpoints, which the latency probe measures. Every data-centre
// answer of any session fills it; it outlives the library's start and end, and the memory hooks with them.

#pragma once

#include "SessionControl/SessionControlContracts.pb.h"

#include <google/protobuf/repeated_ptr_field.h>

#include <string>
#include <vector>

namespace Quill::UdpEcho {

/// Records the echo endpoints of each data centre that an answer names, all schemes, in the answer's order. A data
/// centre that the answer leaves out keeps what it had; one that it names twice gets the later list.
void UpdateEchoEndpoints(
    const google::protobuf::RepeatedPtrField<Velda::Api::SessionControl::DataCenterEchoEndpoints>& endpoints);

/// Null for a data centre that no answer has named.
const std::vector<Velda::Api::SessionControl::EchoEndpoint>* FindEchoEndpoints(const std::string& data_center_id);

} // namespace Quill::UdpEcho
