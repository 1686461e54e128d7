// The checks that identifiers and ports pass before the library accepts them.

#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace Quill {

constexpr bool q3l_is_valid_id(std::string_view id)
{
    return !id.empty();
}

constexpr bool q3l_is_valid_id(uint64_t id)
{
    return id != 0;
}

inline void q3l_reset_id(std::string& id)
{
    id.clear();
}

constexpr void q3l_reset_id(uint64_t& id)
{
    id = 0;
}

constexpr bool q3l_is_valid_port(uint32_t port)
{
    return port != 0 && port <= std::numeric_limits<uint16_t>::max();
}

} // namespace Quill
