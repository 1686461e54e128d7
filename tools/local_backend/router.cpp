// Frames, and running one call.

#include "local_backend/router.h"

#include "Errors/ErrorCode.pb.h"

#include <arpa/inet.h>
#include <strings.h>

namespace LocalBackend {

namespace {

using namespace Velda::Api::Errors;

constexpr char UNCOMPRESSED = 0;
constexpr std::size_t PREFIX_SIZE = sizeof UNCOMPRESSED + sizeof(uint32_t);

std::string PrefixFor(std::string_view message)
{
    const uint32_t length = htonl(static_cast<uint32_t>(message.size()));
    return UNCOMPRESSED + std::string(reinterpret_cast<const char*>(&length), sizeof length);
}

std::string BearerTokenOf(const HttpRequest& request)
{
    constexpr std::string_view SCHEME = "Bearer ";

    for (const auto& [name, value] : request.headers)
    {
        if (strcasecmp(name.c_str(), "Authorization") == 0 && value.starts_with(SCHEME))
            return value.substr(SCHEME.size());
    }
    return {};
}

} // namespace

std::string Frame(const std::string& message)
{
    return PrefixFor(message) + message;
}

bool ParseFrame(std::string_view body, google::protobuf::MessageLite& message)
{
    if (body.size() < PREFIX_SIZE)
        return false;

    const std::string_view bytes = body.substr(PREFIX_SIZE);
    return body.starts_with(PrefixFor(bytes)) && message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
}

void Router::Run(const HttpRequest& request, const Finish& finish) const
{
    try
    {
        const auto route = _routes.find(request.target);
        if (route == _routes.end() || request.method != "POST")
            throw Refusal(UNIMPLEMENTED, "The local backend has no such method.");
        route->second(request.body, {BearerTokenOf(request)}, finish);
    }
    catch (const Refusal& refusal)
    {
        finish({{refusal.code, refusal.what()}, {}});
    }
}

void Router::ParseOrRefuse(std::string_view body, google::protobuf::MessageLite& request)
{
    if (!ParseFrame(body, request))
        throw Refusal(INVALID_ARGUMENT, "The body is not one framed " + request.GetTypeName() + ".");
}

} // namespace LocalBackend
