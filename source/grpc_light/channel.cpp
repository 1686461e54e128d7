// Checks hosts, and makes URLs of them.

#include "grpc_light/channel.h"

#include "EndpointDispatcher/EndpointDispatcherContracts.pb.h"

#include <optional>

namespace Quill {

using namespace Velda::Api::EndpointDispatcher;

namespace {

constexpr std::size_t MAX_NAME_LENGTH = 253;
constexpr std::size_t MAX_LABEL_LENGTH = 63;
constexpr std::size_t MAX_GROUP_LENGTH = 4;
constexpr std::size_t MAX_OCTET_LENGTH = 3;
constexpr int IPV4_OCTETS = 4;
constexpr int IPV6_GROUPS = 8;

constexpr std::string_view LABEL_CHARACTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
constexpr std::string_view GROUP_CHARACTERS = "0123456789abcdefABCDEF";
constexpr std::string_view OCTET_CHARACTERS = "0123456789";

/// How many words the separators cut `text` into; none if a word is empty, too long or has a foreign character.
std::optional<int> CountWords(std::string_view text, char separator, std::string_view characters,
                              std::size_t max_length)
{
    for (int count = 1;; ++count)
    {
        const std::string_view word = text.substr(0, text.find(separator));
        if (word.empty() || word.size() > max_length || word.find_first_not_of(characters) != std::string_view::npos)
            return std::nullopt;
        if (word.size() == text.size())
            return count;
        text.remove_prefix(word.size() + 1);
    }
}

/// An IPv4 address passes as well.
bool IsHostName(std::string_view name)
{
    if (name.ends_with('.'))
        name.remove_suffix(1);
    return name.size() <= MAX_NAME_LENGTH && CountWords(name, '.', LABEL_CHARACTERS, MAX_LABEL_LENGTH);
}

bool IsIpv6Address(std::string address)
{
    // An IPv4 address may stand for the last two groups.
    const std::size_t tail = address.rfind(':') + 1;
    if (CountWords(address.substr(tail), '.', OCTET_CHARACTERS, MAX_OCTET_LENGTH) == IPV4_OCTETS)
        address.replace(tail, std::string::npos, "0:0");

    const auto count_groups = [](std::string_view text) {
        return text.empty() ? 0 : CountWords(text, ':', GROUP_CHARACTERS, MAX_GROUP_LENGTH);
    };
    const std::size_t gap = address.find("::");
    if (gap == std::string::npos)
        return count_groups(address) == IPV6_GROUPS;

    const auto before = count_groups(address.substr(0, gap));
    const auto after = count_groups(address.substr(gap + 2));
    return before && after && *before + *after < IPV6_GROUPS;
}

} // namespace

bool IsValidHost(std::string_view host)
{
    if (host.starts_with('[') && host.ends_with(']'))
        return IsIpv6Address(std::string(host.substr(1, host.size() - 2)));
    return IsHostName(host) || IsIpv6Address(std::string(host));
}

Channel::Channel(const EndpointInfo& endpoint)
    : _host(endpoint.ip()),
      _port(std::to_string(endpoint.port())),
      _secured(endpoint.scheme() == ENDPOINT_SCHEME_SECURED)
{}

Channel::Channel(const EndpointConfig& config)
    : _host(config.host), _port(std::to_string(config.port)), _secured(config.secured)
{}

std::string Channel::MakeUrl(std::string_view path) const
{
    const bool needs_brackets = _host.find(':') != std::string::npos && !_host.starts_with('[');

    std::string url = _secured ? "https://" : "http://";
    url += needs_brackets ? '[' + _host + ']' : _host;
    if (_port != "0")
        url += ':' + _port;
    return url += path;
}

} // namespace Quill
