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

/// Takes the outcome of a call, once. Whoever calls it holds the backend's lock.
using Finish = std::function<void(Outcome)>;

/// The answer of a call that a handler holds: the response, at any later time, under the backend's lock.
template <class Response>
using Reply = std::function<void(const Response&)>;

class Router
{
public:
    /// The handler is a `Response(const Request&, const Call&)`.
    template <class Request, class Response, class Handler>
    void Add(Quill::Method<Request, Response> method, Handler handler)
    {
        AddHeld(method, [handler](const Request& request, const Call& call, const Reply<Response>& reply) {
            reply(handler(request, call));
        });
    }

    /// The handler is a `void(const Request&, const Call&, Reply<Response>)`, which answers when it chooses. A refusal
    /// that it throws answers at once.
    template <class Request, class Response, class Handler>
    void AddHeld(Quill::Method<Request, Response> method, Handler handler)
    {
        _routes[method.path] = [handler](std::string_view body, const Call& call, const Finish& finish) {
            Request request;
            ParseOrRefuse(body, request);
            handler(request, call, [finish](const Response& response) {
                Outcome outcome;
                outcome.response = response.SerializeAsString();
                finish(std::move(outcome));
            });
        };
    }

    void Run(const HttpRequest& request, const Finish& finish) const;

private:
    static void ParseOrRefuse(std::string_view body, google::protobuf::MessageLite& request);

    std::map<std::string_view, std::function<void(std::string_view, const Call&, const Finish&)>> _routes;
};

} // namespace LocalBackend
