// The UDP echo probe ("alligator" in its log lines) and the echo endpoint table.
//
// The game's thread accepts requests into `newRequests`, and hands them to the worker by moving them into `requests`,
// which the two share under a flag that nobody waits for. The worker sends one round per pass, times the echoes and
// marks a request finished; the game's thread delivers it. Each request is built whole when it is accepted, so the
// worker allocates nothing. Requests and the table live on the default heap: a request may be made while the library
// is not initialised and served after the next start, and the table outlives every start.

#include "quill_utility/quill_udp_echo.h"

#include "quill_data_types/quill_defer.h"
#include "quill_os/quill_clock.h"
#include "quill_os/quill_log.h"
#include "quill_os/quill_os.h"
#include "quill_os/quill_scope.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace Quill {

namespace {

using Velda::Api::EndpointDispatcher::ENDPOINT_SCHEME_UDP;
using Velda::Api::SessionControl::DataCenterEchoEndpoints;
using Velda::Api::SessionControl::EchoEndpoint;

constexpr int64_t DEFAULT_TIMEOUT_MS = 2000;
constexpr int32_t NEGATIVE_INTERVAL_MS = 10;
/// Every round of a request is built when it is accepted, so a count without bounds would exhaust memory.
constexpr uint32_t MAX_ROUNDS = 10'000;
/// The worker looks at no further request once the rounds in flight of those before hold this many probes.
constexpr std::size_t MAX_OUTSTANDING_PROBES = 100;
constexpr std::size_t RECEIVE_BUFFER_SIZE = 1024;
constexpr uint32_t IDLE_WAIT_MS = 1000;
/// After a socket that cannot be had, so that a lasting failure neither spins nor floods the log.
constexpr uint32_t SOCKET_RETRY_MS = 1000;
/// How long the worker stands back, at a time, while the game's thread waits for the flag.
constexpr uint32_t YIELD_TO_GAME_MS = 1;
/// Far longer than a pass of the worker, which never blocks on a socket.
constexpr uint32_t STOP_BEFORE_UNLOAD_TIMEOUT_MS = 5000;

/// A zero byte, the probe's id as text and two zero bytes. The echo endpoint sends it back unchanged.
constexpr std::size_t PACKET_SIZE = 39;
constexpr std::size_t PROBE_ID_OFFSET = 1;
using Packet = std::array<std::byte, PACKET_SIZE>;

enum ProbeStatus : uint32_t
{
    INITIALIZED = 0,
    SENT = 1,
    ANSWERED = 2,
    SEND_FAILED = 3,
    TIMED_OUT = 4,
};

enum RoundState : uint32_t
{
    ROUND_INITIALIZED = 0,
    ROUND_IN_FLIGHT = 1,
    ROUND_DONE = 2,
};

enum RequestState : uint32_t
{
    RUNNING = 0,
    /// Every round is done. The worker writes the request no more.
    FINISHED = 1,
    /// The result has been handed over.
    DELIVERED = 2,
};

struct UdpEchoProbe
{
    OsSocketAddress destination;
    /// What is sent, and the only datagram that counts as its echo.
    Packet packet{};
    uint64_t sentTick = 0;
    int64_t timeoutMs = DEFAULT_TIMEOUT_MS;
    uint32_t status = INITIALIZED;
};

struct UdpEchoRound
{
    void Complete(uint32_t code, uint32_t latency)
    {
        state = ROUND_DONE;
        errorCode = code;
        latencyMs = latency;
    }

    uint32_t state = ROUND_INITIALIZED;
    /// One for each UDP endpoint of the data centre; none when it has none.
    std::vector<UdpEchoProbe> probes;
    uint32_t latencyMs = 0;
    uint32_t errorCode = SUCCESS;
};

struct UdpEchoRequest
{
    /// Sends the first round that is yet to go. False when there is none. Adds the probes of the rounds in flight
    /// before it to `outstanding`.
    bool SendNextRound(OsSocket socket, std::size_t& outstanding);
    /// Hands a finished request's result over. False for a request that is not finished.
    bool Finish();

    bool IsRunning() const { return state.load(std::memory_order_relaxed) == RUNNING; }
    bool IsDelivered() const { return state.load(std::memory_order_relaxed) == DELIVERED; }
    bool AreRoundsDone() const
    {
        return std::ranges::all_of(rounds, [](const UdpEchoRound& round) { return round.state == ROUND_DONE; });
    }
    int32_t Interval() const { return intervalMs < 0 ? NEGATIVE_INTERVAL_MS : intervalMs; }

    std::shared_ptr<Deferred<UdpEchoResult>> deferred = MakeDeferred<UdpEchoResult>();
    std::vector<UdpEchoRound> rounds;
    std::string dataCenterId;
    int32_t count = 0;
    int32_t intervalMs = 0;
    /// Made while the library was not started, for the next start, which an end before it must not take away.
    bool forNextStart = false;
    /// The worker stores FINISHED after the rounds' results, and the game's thread reads them after loading it.
    std::atomic<uint32_t> state = RUNNING;
};

using Requests = std::vector<std::unique_ptr<UdpEchoRequest>>;

struct UdpEchoState
{
    /// Bit 0 is the flag that guards `requests`.
    bool TryLock() { return (lock.fetch_or(1, std::memory_order_acquire) & 1) == 0; }
    void Unlock() { lock.exchange(0, std::memory_order_release); }

    std::atomic<uint32_t> lock = 0;
    /// Set by the game's thread when it has not had the flag; the worker then stands back after its pass.
    std::atomic<bool> gameWantsLock = false;
    std::atomic<bool> stopping = false;
    /// The worker did not stop before an unload, and has been left to end by itself: what it reads stays.
    bool abandoned = false;

    // The game's thread alone.
    bool cancelPending = false;
    bool finishedPending = false;
    OsHandle alligatorThread;
    /// Ends the worker's waits: for new requests, and to stop.
    OsHandle wakeEvent;
    Requests newRequests;

    /// Its vector changes on the game's thread only, while it holds the flag; the worker reads it and writes the
    /// requests' rounds only during a pass, which holds the flag.
    Requests requests;
};

/// The worker's own.
struct WorkerContext
{
    bool socketOpen = false;
    OsSocket udpSocket = OS_INVALID_SOCKET;
    uint64_t lastSendTick = 0;
};

using EchoEndpointMap = std::map<std::string, std::vector<EchoEndpoint>, std::less<>>;

constinit thread_local bool g_is_worker = false;

/// Never destroyed: in a process that ends without the library's end, the worker may still be running.
UdpEchoState& State()
{
    alignas(UdpEchoState) static std::byte storage[sizeof(UdpEchoState)];
    static UdpEchoState& state = *new (storage) UdpEchoState;
    return state;
}

/// Gives back what requests made while the library was down still hold, once no worker can read them.
struct ReleaseRequestsAtUnload
{
    ~ReleaseRequestsAtUnload()
    {
        UdpEchoState& state = State();
        if (state.alligatorThread || state.abandoned)
            return;
        std::exchange(state.newRequests, {});
        std::exchange(state.requests, {});
    }
} g_release_requests_at_unload;

EchoEndpointMap& GetEchoEndpointMap()
{
    static EchoEndpointMap map;
    return map;
}

void LogSocketError(const char* format)
{
    q3l_log(format, OsGetLastSocketError());
}

// The worker

bool UdpEchoRequest::SendNextRound(OsSocket socket, std::size_t& outstanding)
{
    UdpEchoRound* next = nullptr;
    for (UdpEchoRound& round : rounds)
    {
        if (round.state == ROUND_IN_FLIGHT)
            outstanding += round.probes.size();
        if (round.state == ROUND_INITIALIZED)
        {
            next = &round;
            break;
        }
    }
    if (!next)
        return false;

    bool anySent = false;
    for (UdpEchoProbe& probe : next->probes)
    {
        const int sent = OsSendTo(socket, probe.packet.data(), probe.packet.size(), probe.destination);
        if (sent == OS_SOCKET_ERROR)
        {
            LogSocketError("QUILL/UDP_ALLIGATOR,ERROR,ERRORTAG=alligator: sendto failed with error: %d");
            probe.status = SEND_FAILED;
        }
        else
        {
            probe.status = SENT;
            anySent = true;
        }
        probe.sentTick = OsGetTickCount();
    }

    if (anySent)
        next->state = ROUND_IN_FLIGHT;
    else
        next->Complete(SDK_INVALID_STATE, 0);
    return true;
}

/// At most one round in a pass, spaced by the interval of the request whose turn it is.
void SendPhase(const Requests& requests, WorkerContext& worker)
{
    const uint64_t now = OsGetTickCount();
    std::size_t outstanding = 0;
    for (const auto& request : requests)
    {
        if (worker.lastSendTick != 0 && now - worker.lastSendTick <= static_cast<uint64_t>(request->Interval()))
            return;
        if (request->SendNextRound(worker.udpSocket, outstanding))
        {
            worker.lastSendTick = now;
            return;
        }
        if (outstanding >= MAX_OUTSTANDING_PROBES)
            return;
    }
}

/// Calls `visit(round, probe)` for each probe still waiting in a round in flight of a running request, in the
/// worker's order, until it answers true.
template <class Visit>
bool ForEachWaitingProbe(const Requests& requests, Visit visit)
{
    for (const auto& request : requests)
    {
        if (!request->IsRunning())
            continue;
        for (UdpEchoRound& round : request->rounds)
        {
            if (round.state != ROUND_IN_FLIGHT)
                continue;
            for (UdpEchoProbe& probe : round.probes)
            {
                if (probe.status == SENT && visit(round, probe))
                    return true;
            }
        }
    }
    return false;
}

/// Only an endpoint that we wait for may answer. Anyone else's datagram, empty or not, is no echo.
bool IsFromWaitingProbe(const Requests& requests, const OsSocketAddress& sender)
{
    return ForEachWaitingProbe(
        requests, [&](const UdpEchoRound&, const UdpEchoProbe& probe) { return probe.destination == sender; });
}

void TakeEcho(const Requests& requests, std::span<const std::byte> datagram, const OsSocketAddress& sender,
              uint64_t tick)
{
    ForEachWaitingProbe(requests, [&](UdpEchoRound& round, UdpEchoProbe& probe) {
        if (probe.destination != sender || !std::ranges::equal(probe.packet, datagram))
            return false;
        probe.status = ANSWERED;
        const uint64_t elapsed = std::clamp<uint64_t>(tick - probe.sentTick, 1, std::numeric_limits<uint32_t>::max());
        round.Complete(SUCCESS, static_cast<uint32_t>(elapsed));
        return true;
    });
}

void FailRoundsInFlight(const Requests& requests)
{
    for (const auto& request : requests)
    {
        if (!request->IsRunning())
            continue;
        for (UdpEchoRound& round : request->rounds)
        {
            if (round.state == ROUND_IN_FLIGHT)
                round.Complete(SDK_INTERNAL_ERROR, 0);
        }
    }
}

void SweepTimeOuts(const Requests& requests, uint64_t tick)
{
    for (const auto& request : requests)
    {
        if (!request->IsRunning())
            continue;
        for (UdpEchoRound& round : request->rounds)
        {
            if (round.state == ROUND_INITIALIZED)
                break;
            if (round.state == ROUND_DONE)
                continue;

            for (UdpEchoProbe& probe : round.probes)
            {
                if (probe.status == SENT && static_cast<int64_t>(tick - probe.sentTick) > probe.timeoutMs)
                    probe.status = TIMED_OUT;
            }
            const bool allFailed = std::ranges::all_of(round.probes, [](const UdpEchoProbe& probe) {
                return probe.status == SEND_FAILED || probe.status == TIMED_OUT;
            });
            if (!allFailed)
                break;
            round.Complete(SDK_TIMEOUT, 0);
        }
    }
}

/// True while any request is still running.
bool FinishDoneRequests(const Requests& requests)
{
    bool anyRunning = false;
    for (const auto& request : requests)
    {
        if (!request->IsRunning())
            continue;
        if (request->AreRoundsDone())
            request->state.store(FINISHED, std::memory_order_release);
        else
            anyRunning = true;
    }
    return anyRunning;
}

/// True while something is pending.
bool ReceivePhase(const Requests& requests, WorkerContext& worker)
{
    std::array<std::byte, RECEIVE_BUFFER_SIZE> buffer{};
    for (;;)
    {
        buffer.fill(std::byte{0});
        OsSocketAddress sender;
        const int length = OsReceiveFrom(worker.udpSocket, buffer.data(), buffer.size(), sender);
        // Read once the datagram is in, which is when its echo has arrived.
        const uint64_t tick = OsGetTickCount();

        if (length == OS_SOCKET_ERROR)
        {
            SweepTimeOuts(requests, tick);
            return FinishDoneRequests(requests);
        }
        if (!IsFromWaitingProbe(requests, sender))
            continue;
        if (length == 0)
        {
            FailRoundsInFlight(requests);
            FinishDoneRequests(requests);
            return false;
        }
        if (static_cast<std::size_t>(length) == PACKET_SIZE)
            TakeEcho(requests, std::span(buffer).first<PACKET_SIZE>(), sender, tick);
    }
}

/// One pass, holding the flag. True while something is pending.
bool WorkerStep(UdpEchoState& state, WorkerContext& worker)
{
    if (state.requests.empty())
    {
        if (worker.socketOpen)
            OsCloseSocket(worker.udpSocket);
        worker.socketOpen = false;
        return false;
    }

    SendPhase(state.requests, worker);
    return ReceivePhase(state.requests, worker);
}

void WorkerMain(void* argument)
{
    g_is_worker = true;
    UdpEchoState& state = *static_cast<UdpEchoState*>(argument);
    WorkerContext worker;
    for (;;)
    {
        // Reset before the test, so that a stop that comes in between still ends the wait below.
        OsResetEvent(state.wakeEvent);
        if (state.stopping)
            break;

        if (!worker.socketOpen)
        {
            worker.udpSocket = OsOpenUdpSocket();
            if (worker.udpSocket == OS_INVALID_SOCKET)
            {
                LogSocketError("QUILL/UDP_ALLIGATOR,ERROR,ERRORTAG=alligator: socket failed with error: %d");
                OsWaitEventTimeout(state.wakeEvent, SOCKET_RETRY_MS);
                continue;
            }
            worker.socketOpen = true;
            if (!OsSetNonBlocking(worker.udpSocket))
            {
                q3l_log("QUILL/UDP_ALLIGATOR,ERROR,ERRORTAG=alligator: ioctlsocket failed with error");
                OsCloseSocket(worker.udpSocket);
                worker.socketOpen = false;
                OsWaitEventTimeout(state.wakeEvent, SOCKET_RETRY_MS);
                continue;
            }
        }

        // The game's thread tries the flag once a frame; between passes that follow each other it would not get it.
        if (state.gameWantsLock)
        {
            OsSleep(YIELD_TO_GAME_MS);
            continue;
        }
        if (!state.TryLock())
            continue;
        const bool pending = WorkerStep(state, worker);
        state.Unlock();

        if (!pending)
            OsWaitEventTimeout(state.wakeEvent, IDLE_WAIT_MS);
    }

    if (worker.socketOpen)
        OsCloseSocket(worker.udpSocket);
}

enum class Started
{
    YES,
    NO_SOCKETS,
    NO_THREAD,
};

Started StartWorker(UdpEchoState& state)
{
    if (!OsSocketsStartup())
        return Started::NO_SOCKETS;

    OsHandle& alligatorThread = state.alligatorThread;
    state.wakeEvent = OsCreateEvent();
    if (state.wakeEvent)
        alligatorThread = OsCreateThread(WorkerMain, &state);
    if (!Q3L_ASSERT(nullptr != alligatorThread))
    {
        state.wakeEvent.reset();
        OsSocketsCleanup();
        return Started::NO_THREAD;
    }
    return Started::YES;
}

void AskWorkerToStop(UdpEchoState& state)
{
    state.stopping = true;
    OsSetEvent(state.wakeEvent);
}

void StopWorker(UdpEchoState& state) noexcept
{
    if (!state.alligatorThread)
        return;
    AskWorkerToStop(state);
    OsWaitEvent(state.alligatorThread);
    state.alligatorThread.reset();
    state.wakeEvent.reset();
    state.stopping = false;
    OsSocketsCleanup();
}

// The game's thread

bool UdpEchoRequest::Finish()
{
    if (state.load(std::memory_order_acquire) != FINISHED)
        return false;

    UdpEchoResult result{dataCenterId, {}};
    result.rounds.reserve(rounds.size());
    for (const UdpEchoRound& round : rounds)
        result.rounds.push_back({round.errorCode, round.latencyMs});
    // Before the callback, so that whatever it does, the result is handed over once.
    state.store(DELIVERED, std::memory_order_relaxed);
    deferred->Resolve(std::move(result));
    return true;
}

UdpEchoProbe MakeProbe(const EchoEndpoint& endpoint, int64_t timeoutMs)
{
    UdpEchoProbe probe;
    probe.destination = OsMakeSocketAddress(endpoint.ip().c_str(), static_cast<uint16_t>(endpoint.port()));
    const std::string id = OsCreateUuidString();
    const auto text = std::as_bytes(std::span(id)).first(std::min(id.size(), PACKET_SIZE - PROBE_ID_OFFSET - 2));
    std::ranges::copy(text, probe.packet.begin() + PROBE_ID_OFFSET);
    probe.timeoutMs = timeoutMs;
    return probe;
}

std::unique_ptr<UdpEchoRequest> MakeRequest(const std::string& dataCenterId, const std::vector<EchoEndpoint>& endpoints,
                                            uint32_t timeoutMs, int32_t count, uint32_t intervalMs)
{
    auto request = std::make_unique<UdpEchoRequest>();
    request->dataCenterId = dataCenterId;
    request->count = count;
    request->intervalMs = static_cast<int32_t>(intervalMs);

    const auto timeout = static_cast<int32_t>(timeoutMs);
    const int64_t probeTimeoutMs = timeout > 0 ? timeout : DEFAULT_TIMEOUT_MS;
    request->rounds.resize(static_cast<std::size_t>(count));
    for (UdpEchoRound& round : request->rounds)
    {
        for (const EchoEndpoint& endpoint : endpoints)
        {
            if (endpoint.scheme() == ENDPOINT_SCHEME_UDP)
                round.probes.push_back(MakeProbe(endpoint, probeTimeoutMs));
        }
    }
    return request;
}

void Attach(Deferred<UdpEchoResult>& deferred, const UdpEchoCallback& callback)
{
    deferred.Then(MakeDeferredRoutines<UdpEchoResult>(
        [callback](const UdpEchoResult& result) { callback(result, SUCCESS, ""); },
        [callback](const dsDEFER_ERROR& error) { callback(UdpEchoResult(), error.code, error.text); }));
}

void FailAll(const Requests& failed, uint32_t code, const char* message)
{
    for (const auto& request : failed)
    {
        if (!request->IsDelivered())
            request->deferred->SetError(code, message);
    }
}

constexpr const char* INIT_FAILED = "alligator init failed.";

/// Without the flag, only finished requests may be touched, and none removed.
void DeliverWithoutLock(UdpEchoState& state)
{
    // A callback may cancel, and then nothing more is to be delivered. It cannot change the list.
    for (std::size_t index = 0; index < state.requests.size() && !state.cancelPending; ++index)
    {
        if (state.requests[index]->Finish())
            state.finishedPending = true;
    }
}

} // namespace

namespace UdpEcho {

ErrorCode EchoAsync(const std::string& dataCenterId, uint32_t timeoutMs, uint32_t count, uint32_t intervalMs,
                    const UdpEchoCallback& callback, WorkerStart start)
{
    const auto rounds = static_cast<int32_t>(count);
    if (rounds <= 0 || count > MAX_ROUNDS)
        return SDK_INVALID_PARAMETER;
    const EchoEndpointMap& map = GetEchoEndpointMap();
    const auto found = map.find(dataCenterId);
    if (found == map.end())
        return SDK_NO_SERVICE_ENDPOINT;

    UdpEchoState& state = State();
    std::shared_ptr<Deferred<UdpEchoResult>> deferred;
    if (start == WorkerStart::NOW && !state.alligatorThread && StartWorker(state) == Started::NO_SOCKETS)
    {
        deferred = MakeDeferred<UdpEchoResult>();
        deferred->SetError(SDK_NOT_INITIALIZED, INIT_FAILED);
    }
    else
    {
        auto request = MakeRequest(dataCenterId, found->second, timeoutMs, rounds, intervalMs);
        request->forNextStart = start == WorkerStart::AT_UPDATE;
        deferred = request->deferred;
        state.newRequests.push_back(std::move(request));
    }

    if (callback)
        Attach(*deferred, callback);
    return SUCCESS;
}

void CancelAll()
{
    UdpEchoState& state = State();
    // A request that a callback makes is a new one, and stays.
    const Requests queued = std::exchange(state.newRequests, {});
    state.cancelPending = true;
    FailAll(queued, SDK_CANCELLED, "");
}

void BeginStart()
{
    for (const auto& request : State().newRequests)
        request->forNextStart = false;
}

void Update()
{
    UdpEchoState& state = State();
    // Requests made while the library was down have waited for this.
    if (!state.alligatorThread && !state.newRequests.empty() && StartWorker(state) == Started::NO_SOCKETS)
        FailAll(std::exchange(state.newRequests, {}), SDK_NOT_INITIALIZED, INIT_FAILED);

    const bool needsLock = !state.newRequests.empty() || state.cancelPending || state.finishedPending;
    if (!needsLock || !state.TryLock())
    {
        // The worker stands back after its pass, so the next frame has the flag.
        if (needsLock)
            state.gameWantsLock = true;
        return DeliverWithoutLock(state);
    }

    const ScopeExit unlock([&] {
        state.Unlock();
        state.gameWantsLock = false;
    });
    // Callbacks run with the flag held, and may only add to `newRequests` or ask for a cancel.
    if (state.cancelPending)
    {
        FailAll(std::exchange(state.requests, {}), SDK_CANCELLED, "");
        state.cancelPending = false;
    }

    const bool handsOver = !state.newRequests.empty();
    // Newer before older in the worker's walk.
    state.requests.insert(state.requests.begin(), std::make_move_iterator(state.newRequests.begin()),
                          std::make_move_iterator(state.newRequests.end()));
    state.newRequests.clear();

    // By index, because a callback may start another echo. NOLINTNEXTLINE(modernize-loop-convert)
    for (std::size_t index = 0; index < state.requests.size(); ++index)
        state.requests[index]->Finish();
    std::erase_if(state.requests, [](const auto& request) { return request->IsDelivered(); });
    state.finishedPending = false;

    if (handsOver)
        OsSetEvent(state.wakeEvent);
}

void Terminate() noexcept
{
    UdpEchoState& state = State();
    // The game has ended the process from the log callback, on the worker, which cannot wait for itself.
    if (g_is_worker)
    {
        state.stopping = true;
        return;
    }

    // Those made for the next start stay, as they do before a first start. A term from a callback ends the start only
    // when the outer call returns, and what the game asks for until then is asked for while nothing is started.
    std::erase_if(state.newRequests, [](const auto& request) { return !request->forNextStart; });
    StopWorker(state);
    std::exchange(state.requests, {});
    state.cancelPending = false;
    state.finishedPending = false;
    state.gameWantsLock = false;
}

bool StopBeforeUnload() noexcept
{
    UdpEchoState& state = State();
    if (g_is_worker || !state.alligatorThread)
        return true;
    AskWorkerToStop(state);
    if (OsWaitEventTimeout(state.alligatorThread, STOP_BEFORE_UNLOAD_TIMEOUT_MS) == OS_WAIT_SIGNALLED)
        return true;
    // It stops after its pass. The state is never destroyed, and the requests stay.
    state.abandoned = true;
    state.alligatorThread.reset();
    return false;
}

void UpdateEchoEndpoints(const google::protobuf::RepeatedPtrField<DataCenterEchoEndpoints>& endpoints)
{
    EchoEndpointMap& map = GetEchoEndpointMap();
    for (const DataCenterEchoEndpoints& dataCenter : endpoints)
    {
        const auto& list = dataCenter.endpoints();
        map[dataCenter.data_center_id()].assign(list.begin(), list.end());
    }
}

bool HasWorker()
{
    return State().alligatorThread != nullptr;
}

} // namespace UdpEcho

} // namespace Quill
