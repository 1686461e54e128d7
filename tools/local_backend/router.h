// The backend's side of the call protocol: frames, and the way from a request's path to its handler.

#pragma once

#include "local_backend/http_server.h"
#include "velda_faces/method.h"

#include <google/protobuf/message_lite.h>

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace LocalBackend {

struct Status
{
    uint32_t code = 0;
    std::string message;
};

/// Thrown by a handler, or by anything that it calls, to end the call with this code and message.
struct Refusal : std::runtime_error
{
    Refusal(uint32_t refusal_code, const std::string& message) : std::runtime_error(message), code(refusal_code) {}

    uint32_t code;
};

struct Outcome
{
    Status status;
    /// The serialized response, if the code is 0.
    std::string response;
};

/// What a handler knows of its call besides the request.
struct Call
{
    /// Empty if there is none.
    std::string bearer_token;
};

std::string Frame(const std::string& message);

/// False unless the body is exactly one uncompressed frame, and holds such a message.
bool ParseFrame(std::string_view body, google::protobuf::MessageLite& message);

class Router
{
public:
    /// The handler is a `Response(const Request&, const Call&)`.
    template <class Request, class Response, class Handler>
    void Add(Quill::Method<Request, Response> method, Handler handler)
    {
        _routes[method.path] = [handler](std::string_view body, const Call& call) {
            Request request;
            ParseOrRefuse(body, request);
            const Response response = handler(request, call);
            return response.SerializeAsString();
        };
    }

    Outcome Run(const HttpRequest& request) const;

private:
    static void ParseOrRefuse(std::string_view body, google::protobuf::MessageLite& request);

    std::map<std::string_view, std::function<std::string(std::string_view, const Call&)>> _routes;
};

} // namespace LocalBackend
