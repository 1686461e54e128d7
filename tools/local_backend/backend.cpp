// Joins the server, the services and the test's claims, under one lock.

#include "local_backend/backend.h"

#include "local_backend/certificates.h"
#include "local_backend/control.h"
#include "local_backend/faults.h"
#include "local_backend/services.h"

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <map>
#include <mutex>
#include <queue>
#include <thread>

namespace LocalBackend {

// Everything that Restart() throws away and builds anew. The order of the members matters: they
// are destroyed from the last to the first, so the servers' and the ticker's threads end while the
// lock and the world that they use still exist.
struct Backend::State
{
    struct Traffic
    {
        std::vector<HttpRequest> requests;
        // Answers that tests have claimed ahead of the calls, oldest first.
        std::queue<std::shared_ptr<Exchange>> claims;
    };

    // Runs a method of the push streams under the lock. The mutex is not recursive, so a caller
    // must not hold it already. The plain `auto` return makes the result a copy, not a reference
    // to guarded data.
    template <class Operation, class... Arguments>
    auto Locked(Operation operation, Arguments&&... arguments)
    {
        const std::lock_guard lock(mutex);
        return (world.push.*operation)(std::forward<Arguments>(arguments)...);
    }

    State(const Options& options, const Certificates& certificates)
        : world(options.long_poll_hold), push_server(certificates), server(options.port, certificates)
    {
        // The world gets its ports and the router its services before either server is started, so
        // no handler can meet them half set up.
        world.port = server.Port();
        world.echo_port = echo.Port();
        world.push_port = push_server.Port();
        AddServices(router, world);
        // Each callback takes the lock itself, so it must not be called on a thread that already
        // holds it.
        push_server.Start(
            {.on_open = [this](const std::shared_ptr<PushPeer>& peer) { return Locked(&PushStreams::Open, peer); },
             .on_frame =
                 [this](uint64_t stream, const std::string& frame) {
                     const std::lock_guard lock(mutex);
                     world.push.OnFrame(stream, frame, world.sign_ins);
                 },
             .on_end = [this](uint64_t stream) { Locked(&PushStreams::End, stream); }});
        // std::jthread passes its stop token as the argument that Tick() still lacks.
        ticker = std::jthread(std::bind_front(&State::Tick, this));
        server.Start(std::bind_front(&State::OnRequest, this));
    }

    void OnRequest(HttpRequest request, Responder responder)
    {
        std::unique_lock lock(mutex);
        // Control requests are answered directly: they are not recorded, use up no claim and meet
        // no faults, so they do not show in the counts of requests.
        if (request.target.starts_with(CONTROL_PATH))
        {
            HttpReply reply = Control(request, world, echo, server.CountConnections());
            lock.unlock();
            responder(std::move(reply));
            return;
        }
        auto& [requests, claims] = traffic[request.target];
        // Faults are planned only for a call that nobody claimed, so they do not disturb an answer
        // that a test steers.
        if (claims.empty())
        {
            const auto& exchange = claims.emplace(std::make_shared<Exchange>());
            if (faults)
                faults->Plan(exchange, [this](const std::shared_ptr<Exchange>& held) {
                    // Queued rather than run here, because the lock is held and a release can send
                    // the reply.
                    outbox.emplace_back([held] { ReleaseHeld(*held); });
                });
        }
        const std::shared_ptr<Exchange> exchange = std::move(claims.front());
        claims.pop();

        // Recorded before the service runs, so a call that has been answered is also among the
        // requests. The reference holds only while the lock is held: a later request to the same
        // path may move the vector's elements, so a service that answers later must not keep it.
        const HttpRequest& received = requests.emplace_back(std::move(request));
        // Only queues the answer, and so must be called with the lock held. A service may call it
        // after this function has returned, since it owns its copies of the exchange and the
        // responder.
        const Finish finish = [this, exchange, responder = std::move(responder)](Outcome outcome) {
            outbox.emplace_back([=]() mutable { exchange->Arrive(std::move(outcome), responder); });
        };
        // If a failure is already planned, the service is skipped. An empty outcome will do,
        // because the plan's status takes its place in the reply.
        exchange->IsToFail() ? finish({}) : router.Run(received, finish);
        // The request may have brought an earlier deadline than the one that the ticker sleeps
        // towards, so the ticker must look again.
        has_news = true;
        wake.notify_one();
        SendOutbox(lock);
    }

    /// Answers the calls that have waited long enough.
    void Tick(const std::stop_token& stop)
    {
        std::unique_lock lock(mutex);
        while (!stop.stop_requested())
        {
            world.game_sessions.Expire(std::chrono::steady_clock::now());
            SendOutbox(lock);
            // Ends at the deadline, on news or on a stop request. The deadline is read once per
            // wait, which is why news must interrupt it. The flag keeps news that came while
            // SendOutbox() had let go of the lock, when a bare notification would be lost.
            wake.wait_until(lock, stop, world.game_sessions.NextDeadline(),
                            [&] { return std::exchange(has_news, false); });
        }
    }

    /// Outside the lock, because a test's edit of an answer may use the backend.
    void SendOutbox(std::unique_lock<std::mutex>& lock)
    {
        // Takes the whole outbox before unlocking, so that two threads cannot send the same
        // answer. The lock is held again on return, but guarded data may have changed in between.
        auto answers = std::exchange(outbox, {});
        lock.unlock();
        for (const auto& answer : answers)
            answer();
        lock.lock();
    }

    /// Guards the world, the traffic and the outbox.
    std::mutex mutex;
    World world;
    /// By path.
    std::map<std::string, Traffic> traffic;
    Router router;
    /// The answers that are ready to leave.
    std::vector<std::function<void()>> outbox;
    // The _any kind, because std::condition_variable has no wait that takes a stop token.
    std::condition_variable_any wake;
    bool has_news = false;
    std::optional<Faults> faults;
    EchoResponder echo;
    std::jthread ticker;
    /// Last, so that their threads end first.
    PushServer push_server;
    HttpServer server;
};

// The certificates and the authority's file live outside the state, so they survive Restart() and
// a client that has loaded the file can go on trusting the backend.
Backend::Backend(const Options& options)
    : _options(options),
      _certificates(std::make_unique<Certificates>(MakeCertificates())),
      _ca_file(std::make_unique<TemporaryFile>(_certificates->authority)),
      _state(std::make_unique<State>(_options, *_certificates))
{}

// Defined here, where State is complete, as the destructor of its std::unique_ptr requires.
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
    return _ca_file->Path();
}

EchoResponder& Backend::Echo()
{
    return _state->echo;
}

std::size_t Backend::CountConnections() const
{
    return _state->server.CountConnections();
}

// Counts calls that were failed by plan as well, since they are recorded before that is decided.
std::size_t Backend::CountRequests() const
{
    const std::lock_guard lock(_state->mutex);
    std::size_t count = 0;
    for (const auto& [path, traffic] : _state->traffic)
        count += traffic.requests.size();
    return count;
}

// Includes the secrets from before each restart, so that a search of a log for leaked ones covers
// the backend's whole life.
std::vector<std::string> Backend::Secrets() const
{
    const std::lock_guard lock(_state->mutex);
    std::vector<std::string> secrets = _former_secrets;
    std::ranges::copy(_state->world.sign_ins.Secrets(), std::back_inserter(secrets));
    std::ranges::copy(_state->world.studio_sign_ins.Secrets(), std::back_inserter(secrets));
    return secrets;
}

Velda::Api::SessionControl::PendingSession Backend::OpenGameSession(const std::string& server_data)
{
    const std::lock_guard lock(_state->mutex);
    return OpenGameSessionIn(_state->world, server_data).pending;
}

std::vector<Velda::Api::SessionControl::PendingSession> Backend::PendingSessions() const
{
    const std::lock_guard lock(_state->mutex);
    return _state->world.game_sessions.Pending();
}

// The copy is made before the lock is released, so the caller can read it while new calls come in.
std::vector<ReceivedFact> Backend::Facts() const
{
    const std::lock_guard lock(_state->mutex);
    return _state->world.facts;
}

std::vector<ReceivedDump> Backend::Dumps() const
{
    const std::lock_guard lock(_state->mutex);
    return _state->world.dumps;
}

std::vector<ReceivedEvent> Backend::Events() const
{
    const std::lock_guard lock(_state->mutex);
    return _state->world.events;
}

std::vector<ReceivedEvent> Backend::StudioEvents() const
{
    const std::lock_guard lock(_state->mutex);
    return _state->world.studio_events;
}

// Asking for a path that has had no request adds an empty entry for it and returns an empty list;
// the counts are unaffected.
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

// The caller and the queue share the exchange. After two claims, the first call to the path takes
// the first, the second call the second, and a third call gets an exchange of its own.
std::shared_ptr<Exchange> Backend::Claim(std::string_view path)
{
    const std::lock_guard lock(_state->mutex);
    return _state->traffic[std::string(path)].claims.emplace(std::make_shared<Exchange>());
}

std::vector<PushStreamRecord> Backend::PushStreams() const
{
    const std::lock_guard lock(_state->mutex);
    return _state->world.push.Streams();
}

bool Backend::Push(const std::string& user_id, PushMessageType type, const google::protobuf::MessageLite& payload,
                   const std::optional<PushToken>& token)
{
    return _state->Locked(&PushStreams::Push, user_id, type, payload, token);
}

int32_t Backend::TakePushVersion(const std::string& user_id, PushMessageType type)
{
    return _state->Locked(&PushStreams::TakeVersion, user_id, type);
}

bool Backend::PushFrame(const std::string& user_id, std::string frame)
{
    return _state->Locked(&PushStreams::PushFrame, user_id, std::move(frame));
}

bool Backend::PushRaw(const std::string& user_id, std::string bytes)
{
    return _state->Locked(&PushStreams::PushRaw, user_id, std::move(bytes));
}

bool Backend::CutPush(const std::string& user_id)
{
    return _state->Locked(&PushStreams::Cut, user_id);
}

void Backend::RefusePushStreams(std::size_t count)
{
    _state->Locked(&PushStreams::RefuseStreams, count);
}

void Backend::SilencePushStreams(std::size_t count)
{
    _state->Locked(&PushStreams::SilenceStreams, count);
}

void Backend::RenewPushTokens()
{
    _state->Locked(&PushStreams::ForgetTokens);
}

// Runs `edit` with the lock held. It must work on the world that it is given: calling a method of
// this Backend that locks would block forever.
void Backend::EditWorld(const std::function<void(World& world)>& edit)
{
    const std::lock_guard lock(_state->mutex);
    edit(_state->world);
}

void Backend::StartFaults(uint64_t seed)
{
    const std::lock_guard lock(_state->mutex);
    _state->faults.emplace(seed);
}

void Backend::StopFaults()
{
    std::vector<std::shared_ptr<Exchange>> held;
    {
        const std::lock_guard lock(_state->mutex);
        if (_state->faults)
            held = _state->faults->TakeHeld();
        _state->faults.reset();
    }
    // After the lock is released, since a reply that leaves now may run a test's edit, which may
    // use the backend.
    for (const auto& exchange : held)
        ReleaseHeld(*exchange);
}

void Backend::Restart()
{
    // Collected while the old state still exists. Secrets() already contains the former ones, so
    // the assignment loses none.
    _former_secrets = Secrets();
    const uint16_t port = Port();
    // The old server must be gone before the new one can take the same port; assigning a new state
    // directly would construct it first. Recorded traffic, unused claims, faults and the world go
    // with the old state.
    _state.reset();
    Options options = _options;
    options.port = port;
    _state = std::make_unique<State>(options, *_certificates);
}

} // namespace LocalBackend
