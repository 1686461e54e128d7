// Where a session finds its endpoint dispatcher.

#pragma once

#include <cstdint>
#include <string>

namespace Quill {

constexpr uint32_t DEFAULT_DISPATCHER_PORT = 11701;

struct EndpointConfig
{
    /// The title id under which the sessions sign in.
    std::string environment;
    std::string host;
    uint32_t port = DEFAULT_DISPATCHER_PORT;
    bool secured = true;
};

} // namespace Quill
