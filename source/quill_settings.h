// The settings: a default chosen at build time, which the environment may override at velda5_init.

#pragma once

#include "grpc_light/push_stream.h"
#include "quill_data_types/quill_endpoint_config.h"

#include <cstdint>
#include <string>

namespace Quill {

/// The staging dispatcher for a title id that begins with "S" or "s", else the production one.
EndpointConfig GetPlatformEndpointConfig(const std::string& title_id);

/// `kind` is that of velda5_kova_environment.
EndpointConfig GetKovaEndpointConfig(const std::string& title_id, uint32_t kind);

/// The certificates to trust in place of the system's, or the empty text.
std::string GetCaFile();

/// The offline transport for any text but "stream".
PushTransport GetPushTransport();

} // namespace Quill
