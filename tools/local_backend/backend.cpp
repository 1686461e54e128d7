// Joins the server, the services and the test's claims, under one lock.

#include "local_backend/backend.h"

#include "local_backend/certificates.h"
#include "local_backend/services.h"

#include <map>
#include <mutex>
#include <queue>

namespace LocalBackend {

struct Backend::State
{
    struct Traffic
    {
        std::vector<HttpRequest> requests;
        std::queue<std::shared_ptr<Exchange>> claims;
    };

    State(const Options& options, const Certificates& certificates)
        : ca_file(certificates.authority), server(options.port, certificates)
    {
        world.port = server.Port();
        world.echo_port = echo.Port();
        AddServices(router, world);
        server.Start(std::bind_front(&State::OnRequest, this));
    }

    void OnRequest(HttpRequest request, Responder responder)
    {
        std::unique_lock lock(mutex);
        auto& [requests, claims] = traffic[request.target];
        if (claims.empty())
            claims.push(std::make_shared<Exchange>());
        const std::shared_ptr<Exchange> exchange = std::move(claims.front());
        claims.pop();

        Outcome outcome = exchange->IsToFail() ? Outcome() : router.Run(request);
        requests.push_back(std::move(request));
        lock.unlock();
        exchange->Arrive(std::move(outcome), std::move(responder));
    }

    /// Guards the world and the traffic.
    std::mutex mutex;
    World world;
    /// By path.
    std::map<std::string, Traffic> traffic;
    Router router;
    TemporaryFile ca_file;
    EchoResponder echo;
    /// Last, so that its thread ends first.
    HttpServer server;
};

Backend::Backend(const Options& options) : _state(std::make_unique<State>(options, MakeCertificates())) {}

Backend::~Backend() = default;

uint16_t Backend::Port() const
{
    return _state->server.Port();
}

uint16_t Backend::PlainPort() const
{
    return _state->server.PlainPort();
}

std::string Backend::Address() const
{
    return std::string(HOST_NAME) + ':' + std::to_string(Port());
}

std::string Backend::CaFile() const
{
    return _state->ca_file.Path();
}

EchoResponder& Backend::Echo()
{
    return _state->echo;
}

std::size_t Backend::CountRequests() const
{
    const std::lock_guard lock(_state->mutex);
    std::size_t count = 0;
    for (const auto& [path, traffic] : _state->traffic)
        count += traffic.requests.size();
    return count;
}

std::vector<std::string> Backend::Secrets() const
{
    const std::lock_guard lock(_state->mutex);
    return _state->world.sign_ins.Secrets();
}

std::vector<ReceivedFact> Backend::Facts() const
{
    const std::lock_guard lock(_state->mutex);
    return _state->world.facts;
}

std::vector<ReceivedEvent> Backend::Events() const
{
    const std::lock_guard lock(_state->mutex);
    return _state->world.events;
}

std::vector<HttpRequest> Backend::RequestsTo(std::string_view path) const
{
    const std::lock_guard lock(_state->mutex);
    return _state->traffic[std::string(path)].requests;
}

std::size_t Backend::CountRequestsTo(std::string_view path) const
{
    const std::lock_guard lock(_state->mutex);
    return _state->traffic[std::string(path)].requests.size();
}

std::shared_ptr<Exchange> Backend::Claim(std::string_view path)
{
    const std::lock_guard lock(_state->mutex);
    return _state->traffic[std::string(path)].claims.emplace(std::make_shared<Exchange>());
}

} // namespace LocalBackend
