// Where one backend service is reached.

#pragma once

#include "quill_data_types/quill_endpoint_config.h"

#include <string>
#include <string_view>

namespace Velda::Api::EndpointDispatcher {
class EndpointInfo;
}

namespace Quill {

/// True for a host name and for an IP address. An IPv6 address may stand in brackets.
bool IsValidHost(std::string_view host);

class Channel
{
public:
    Channel() = default;
    explicit Channel(const Velda::Api::EndpointDispatcher::EndpointInfo& endpoint);
    explicit Channel(const EndpointConfig& config);

    bool HasHost() const { return !_host.empty(); }
    /// Only a valid host may enter a URL: any other text could name another server, or another path.
    bool HasValidHost() const { return IsValidHost(_host); }

    /// Port 0 stands for the scheme's own.
    std::string MakeUrl(std::string_view path) const;

private:
    std::string _host;
    std::string _port;
    bool _secured = true;
};

} // namespace Quill
