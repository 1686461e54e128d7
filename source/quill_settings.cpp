// Reads the settings, and chooses the dispatchers.

#include "quill_settings.h"

#include "build_settings.h"
#include "quill_os/quill_os.h"

#include <charconv>
#include <string_view>

namespace Quill {

namespace {

constexpr uint32_t KOVA_KIND_STUDIO = 1;
constexpr uint32_t KOVA_KIND_STAGING = 2;

std::string Read(const Setting& setting)
{
    const auto overridden = ENVIRONMENT_OVERRIDES ? OsGetEnvironmentVariable(setting.name) : std::nullopt;
    return overridden.value_or(setting.default_value);
}

/// 0, which no session accepts, for a text that is no number.
uint32_t ParsePort(std::string_view text)
{
    uint32_t port = 0;
    const char* end = text.data() + text.size();
    return std::from_chars(text.data(), end, port).ptr == end ? port : 0;
}

/// The setting is "host" or "host:port", with an IPv6 address in brackets.
EndpointConfig ReadDispatcher(const std::string& title_id, const Setting& setting)
{
    EndpointConfig config{title_id, Read(setting)};
    const std::size_t colon = config.host.rfind(':');
    if (colon != std::string::npos && !config.host.ends_with(']'))
    {
        config.port = ParsePort(std::string_view(config.host).substr(colon + 1));
        config.host.resize(colon);
    }
    return config;
}

} // namespace

EndpointConfig GetPlatformEndpointConfig(const std::string& title_id)
{
    const bool staging = title_id.starts_with('S') || title_id.starts_with('s');
    return ReadDispatcher(title_id, staging ? VELDA5_STAGING_HOST : VELDA5_PRODUCTION_HOST);
}

EndpointConfig GetKovaEndpointConfig(const std::string& title_id, uint32_t kind)
{
    switch (kind)
    {
    case KOVA_KIND_STUDIO:
        return ReadDispatcher(title_id, VELDA5_KOVA_STUDIO_HOST);
    case KOVA_KIND_STAGING:
        return ReadDispatcher(title_id, VELDA5_KOVA_STAGING_HOST);
    default:
        return ReadDispatcher(title_id, VELDA5_KOVA_HOST);
    }
}

std::string GetCaFile()
{
    return Read(VELDA5_CA_FILE);
}

PushTransport GetPushTransport()
{
    return Read(VELDA5_PUSH_TRANSPORT) == "stream" ? PushTransport::STREAM : PushTransport::OFFLINE;
}

} // namespace Quill
