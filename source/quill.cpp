// The core object, and the order in which everything starts, ticks and ends.

#include "quill.h"

#include "build_settings.h"
#include "grpc_light/http_agent.h"
#include "http_client/http_request_grpc.h"
#include "quill_data_types/quill_singleton.h"
#include "quill_os/quill_clock.h"
#include "quill_os/quill_validators.h"
#include "quill_session/quill_auth_session_client.h"
#include "quill_session/quill_auth_session_custom_dev_string.h"
#include "quill_session/quill_auth_session_kova.h"
#include "quill_session/quill_auth_session_server.h"
#include "quill_session/quill_auth_session_vdsm.h"
#include "quill_sessions.h"
#include "quill_settings.h"
#include "quill_telemetry2/quill_telemetry2.h"
#include "quill_utility/quill_udp_echo.h"

#include <google/protobuf/message_lite.h>
#include <google/protobuf/stubs/common.h>
#if GOOGLE_PROTOBUF_VERSION < 4022000
#include <google/protobuf/stubs/logging.h>
#endif

#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

namespace Quill {

namespace {

constexpr uint64_t UPDATE_SPIKE_MS = 5000;
constexpr uint64_t FLUSH_TIMEOUT_MS = 30'000;
constexpr uint32_t FLUSH_POLL_MS = 1;

enum class State
{
    NOT_INITIALIZED,
    /// Being started or taken down.
    BUSY,
    INITIALIZED,
    /// Left to a thread of its own that did not stop at an unload, for the rest of the process.
    ABANDONED,
};

struct QuillCore
{
    explicit QuillCore(const InitOptions& options)
        : kernelVersion(options.application_version),
          environment_flag(options.environment->flag),
          platform(GetPlatformEndpointConfig(options.environment->title_id)),
          kova(GetKovaEndpointConfig(options.kova_environment->title_id, options.kova_environment->kind))
    {}

    const std::string kernelVersion;
    const uint8_t environment_flag;
    const EndpointConfig platform;
    const EndpointConfig kova;
    SessionList sessions;
    std::optional<uint64_t> last_update_tick;
};

struct ThreadCalls
{
    int depth = 0;
    bool term_requested = false;
    /// What the innermost call was let in with, which it keeps until it returns: a callback inside it may ask for the
    /// end, or start the library.
    ApiRegistry* registry = nullptr;
};

constinit std::atomic<State> g_state = State::NOT_INITIALIZED;
constinit std::atomic<bool> g_verbose = false;
constinit Singleton<QuillCore> g_quill;
constinit Singleton<ApiRegistry> g_registry;
constinit thread_local ThreadCalls g_thread_calls;

bool IsTermRequested()
{
    return g_thread_calls.term_requested;
}

/// Null unless IsStarted().
ApiRegistry* GetStartedRegistry()
{
    return IsStarted() && g_registry ? &*g_registry : nullptr;
}

/// What the call that this thread is in was let in with; outside a call, the registry as it stands.
ApiRegistry* GetRegistry()
{
    return g_thread_calls.depth > 0 ? g_thread_calls.registry : GetStartedRegistry();
}

bool ChangeState(State from, State to)
{
    return g_state.compare_exchange_strong(from, to);
}

void LogDispatcher(const char* format, const EndpointConfig& config)
{
    if (!config.host.empty())
        q3l_log(format, config.host.c_str(), static_cast<int>(config.port), config.secured ? "https" : "http");
}

/// Protobuf writes what it finds wrong, such as a string that is not UTF-8 in a garbled answer, to standard error,
/// which is the game's. So our own protobuf discards its log while we are up. Its handler is set here, before any
/// thread of ours uses protobuf, and put back in TearDown() once the last has ended. A shared protobuf is the game's
/// too, and so is its handler. Protobuf 22 and later log through another library, whose log is left alone.
#if GOOGLE_PROTOBUF_VERSION < 4022000
/// The handler of our own protobuf's log that was in place before we silenced it; none while it is not silenced.
constinit std::optional<google::protobuf::LogHandler*> g_protobuf_log_before;

void SilenceProtobuf()
{
    if (PROTOBUF_IS_PRIVATE && !g_protobuf_log_before)
        g_protobuf_log_before = google::protobuf::SetLogHandler(nullptr);
}

void RestoreProtobufLog() noexcept
{
    // Null stands for the handler that discards, and so puts back that one too.
    if (g_protobuf_log_before)
        google::protobuf::SetLogHandler(*std::exchange(g_protobuf_log_before, std::nullopt));
}
#else
void SilenceProtobuf() {}
void RestoreProtobufLog() noexcept {}
#endif

ErrorCode StartUp(const InitOptions& options)
{
    SilenceProtobuf();
    const std::string& applicationVersion = options.application_version;
    if (!options.environment || !options.kova_environment || !Q3L_ASSERT(q3l_is_valid_id(applicationVersion)))
        return SDK_INVALID_PARAMETER;
    if (!GetAllocator().SetHooks(options.hooks))
        return INVALID_ARGUMENT;

    RequestTable::Create();
    HttpRequester::Create({.verbose = g_verbose, .ca_file = GetCaFile()});
    HttpAgent::Create();
    StreamRegistry::Init({.transport = GetPushTransport()});
    const QuillCore& core = g_quill.Create(options);
    InitTelemetryStreams();
    AdfStream::Init({.sdk_version = SDK_VERSION,
                     .application_version = GetKernelVersion(),
                     .title_id = core.platform.environment.c_str(),
                     .title_name = options.title.c_str()},
                    options.log_callback);

    q3l_log("QUILL/CORE: velda5 cpp version %s", SDK_VERSION);
    LogDispatcher("QUILL/CORE: velda5 eds endpoint %s:%d (%s)", core.platform);
    LogDispatcher("QUILL/CORE: kova eds endpoint %s:%d (%s)", core.kova);
    g_registry.Create();
    UdpEcho::BeginStart();
    return SUCCESS;
}

/// Each step copes with its object being absent, so this also undoes a start that failed half-way.
void TearDown() noexcept
{
    g_registry.Destroy();
    if (g_quill)
        g_quill->sessions.Term();
    AdfStream::Term();
    TermTelemetryStreams();
    UdpEcho::Terminate();
    // Its connections are libcurl's, which ends with the request manager.
    StreamRegistry::Term();
    HttpAgent::Destroy();
    HttpRequester::Destroy();
    RequestTable::Destroy();
    g_quill.Destroy();
    q3l_memory_term();
    RestoreProtobufLog();
    g_state = State::NOT_INITIALIZED;
}

/// For an unload that leaves a thread of ours running. It ends by itself, and everything that it may touch stays: the
/// code, and all that is on the heap. Nothing may start here again, for the library's static objects end all the same,
/// and a later load of the library that stays finds them ended and makes none again.
void Abandon() noexcept
{
    // Where the system may have ended our threads, it has: this is the end of the process, and it ended the HTTP
    // thread in the middle of an update.
    const char* why = OsOtherThreadsMayHaveEnded() ? "the system has ended the HTTP thread in the middle of its turn"
                                                   : "a thread of the library did not stop in time";
    q3l_log("QUILL/CORE,ERROR,ERRORTAG=abandoned: %s; the library is left as it is for the rest of the process", why);
    if (!OsKeepLibraryLoaded())
        q3l_log("QUILL/CORE,ERROR,ERRORTAG=abandoned: the library cannot keep itself loaded, and its thread may fault");
    // The game may let go of its log callback once the library has gone.
    SetLogSink(nullptr);
    g_state = State::ABANDONED;
}

void OnUnload()
{
    // A memory hook that calls exit() on the HTTP thread would have that thread wait for itself.
    if (HttpRequester::IsUpdateThread())
        return;
    // Another thread of the game may be in a frame, which reads the HTTP thread's state. Where the system has ended it
    // there, it never gives the lock back, and nothing of ours may be touched.
    std::unique_lock lock(GetCoreLock(), std::defer_lock);
    if (!LockUnlessAbandoned(lock) || !IsInitialized())
        return;
    // The system may hold a lock here that the HTTP thread needs, and where the process exits it may have ended that
    // thread already. So this thread sends the facts. When the HTTP thread leaves its transfers as nobody may touch
    // them, nothing can be sent. The probe's thread too may wait for the system. Neither is waited for without a
    // bound, and a thread that does not stop in time cannot be ended safely: the library is then left to it.
    const bool taken_over = HttpRequester::TakeOverFromThread();
    const bool probe_stopped = UdpEcho::StopBeforeUnload();
    const ApiCall call;
    if (taken_over)
        ForceFinishSendFacts("DLL detach event");
    if (!taken_over || !probe_stopped)
        return Abandon();
    RequestTerm();

    // A callback has called exit(), so the outermost call never ends. No transfer may run on while the process does.
    if (g_thread_calls.depth > 1)
        HttpRequester::Instance().Shutdown();
}

/// A protobuf of our own goes with us, or each unloading would leak its descriptors. A shared one may be the game's
/// too, and a library that is still up, because a callback has called exit(), may yet use it.
void EndProtobuf()
{
    if (PROTOBUF_IS_PRIVATE && g_state == State::NOT_INITIALIZED)
        google::protobuf::ShutdownProtobufLibrary();
}

[[maybe_unused]] const bool g_end_protobuf_registered = (OsAfterUnload(EndProtobuf), true);

void CheckForSpike(QuillCore& core)
{
    const uint64_t now = OsGetTickCount();
    const uint64_t elapsed = now - core.last_update_tick.value_or(now);
    if (elapsed > UPDATE_SPIKE_MS)
        q3l_log(
            "QUILL/CORE/CHECKERS,SPIKE,ERRORTAG=updateSpike: quill update spike detected! %lld ms since last update.",
            static_cast<long long>(elapsed));
    core.last_update_tick = now;
}

/// Requires an initialised library. Null when the session refuses its options or its dispatcher. `arguments` follow
/// the identity into the session's constructor.
template <class Session, class... Arguments>
Session* CreateSession(const EndpointConfig& dispatcher, const SessionOptions& options, const Arguments&... arguments)
{
    auto session = MakeOwned<Session>(SessionIdentity{.title_id = dispatcher.environment,
                                                      .title_secret = options.title_secret,
                                                      .build_version = GetKernelVersion(),
                                                      .environment_flag = GetEnvironmentFlag()},
                                      arguments...);
    Session* const created = session.get();
    return g_quill->sessions.Add(std::move(session), dispatcher, options) ? created : nullptr;
}

/// For a kind of which there is only one, with its own member of the registry and its own of the core's dispatchers.
template <class Session, class... Arguments>
ErrorCode CreateSessionOnce(Session* ApiRegistry::*entry, const EndpointConfig QuillCore::*dispatcher,
                            const SessionOptions& options, const Arguments&... arguments)
{
    ApiRegistry* registry = GetRegistry();
    if (!registry)
        return SDK_NOT_INITIALIZED;
    Session*& session = registry->*entry;
    if (session)
        return SDK_BUSY;

    session = CreateSession<Session>((*g_quill).*dispatcher, options, arguments...);
    return session ? SUCCESS : SDK_NOT_INITIALIZED;
}

} // namespace

ApiCall::ApiCall() : _outer_registry(g_thread_calls.registry)
{
    ThreadCalls& calls = g_thread_calls;
    ++calls.depth;
    calls.registry = GetStartedRegistry();
}

ApiCall::~ApiCall()
{
    ThreadCalls& calls = g_thread_calls;
    calls.registry = _outer_registry;
    if (calls.depth == 1 && calls.term_requested)
    {
        const std::lock_guard lock(GetCoreLock());
        if (ChangeState(State::INITIALIZED, State::BUSY))
            TearDown();
        calls.term_requested = false;
        StdMalloc::LeaveStartOnThisThread(false);
    }
    --calls.depth;
}

CriticalSection& GetCoreLock()
{
    alignas(CriticalSection) static std::byte storage[sizeof(CriticalSection)];
    static CriticalSection& lock = *new (storage) CriticalSection;
    return lock;
}

ErrorCode Init(const InitOptions& options)
{
    if (!ChangeState(State::NOT_INITIALIZED, State::BUSY))
        return IsAbandoned() ? SDK_INVALID_STATE : SDK_CANCELLED;

    ErrorCode result = SDK_INTERNAL_ERROR;
    BestEffort([&] { result = StartUp(options); });
    if (result != SUCCESS)
    {
        TearDown();
        return result;
    }

    OsAtUnload(OnUnload);
    g_state = State::INITIALIZED;
    return SUCCESS;
}

void Update()
{
    if (!g_quill || g_thread_calls.depth > 1)
        return;

    CheckForSpike(*g_quill);
    g_quill->sessions.Update();
    // A step that runs out of memory must not starve those behind it.
    BestEffort(UpdateTelemetryStreams);
    BestEffort(AdfStream::Update);
    BestEffort(UdpEcho::Update);
    BestEffort(HttpAgent::Update);
    StreamRegistry::Update();
    RequestTable::Sweep();
    HttpRequester::Pump();
}

void RequestTerm()
{
    // With nothing started there is nothing to end, and a start that a callback makes next must stay.
    if (!IsInitialized())
        return;
    g_thread_calls.term_requested = true;
    // What the game is given from here on may outlive the start.
    StdMalloc::LeaveStartOnThisThread();
}

bool IsInitialized()
{
    return g_state == State::INITIALIZED;
}

bool IsStarted()
{
    return IsInitialized() && !IsTermRequested();
}

bool IsAbandoned()
{
    return g_state == State::ABANDONED;
}

bool IsExecutingRequests()
{
    return HttpRequester::HasActiveQueries();
}

void EnableVerboseLogging()
{
    g_verbose = true;
}

const ApiRegistry* GetApiRegistry()
{
    return GetRegistry();
}

AuthSessionClient* CreateClient(const SessionOptions& options)
{
    ApiRegistry* registry = GetRegistry();
    if (!registry || registry->clients.size() >= ApiRegistry::MAX_CLIENTS)
        return nullptr;

    auto* client = CreateSession<AuthSessionClient>(g_quill->platform, options);
    if (client)
        registry->clients.push_back(client);
    return client;
}

ErrorCode CreateCustomDevStringSessionOnce(const SessionOptions& options)
{
    return CreateSessionOnce(&ApiRegistry::custom_dev_string, &QuillCore::platform, options);
}

ErrorCode CreateKovaSessionOnce(const SessionOptions& options)
{
    return CreateSessionOnce(&ApiRegistry::kova, &QuillCore::kova, options);
}

ErrorCode CreateKovaCustomDevStringSessionOnce(const SessionOptions& options)
{
    return CreateSessionOnce(&ApiRegistry::kova_custom_dev_string, &QuillCore::kova, options, KOVA_SIGN_IN);
}

ErrorCode CreateServerSessionOnce(const SessionOptions& options)
{
    return CreateSessionOnce(&ApiRegistry::server, &QuillCore::platform, options);
}

ErrorCode CreateVdsmSessionOnce(const SessionOptions& options)
{
    ApiRegistry* registry = GetRegistry();
    if (registry && !registry->vdsm && !registry->server)
        return SDK_NOT_FOUND;

    // Made first, as it may run out of memory: the manager is registered only linked.
    AuthSessionVdsm::ServerActivation activate;
    if (registry && registry->server)
        activate = std::bind_front(&AuthSessionServer::Activate, registry->server);
    const ErrorCode created = CreateSessionOnce(&ApiRegistry::vdsm, &QuillCore::platform, options);
    if (created == SUCCESS)
        registry->vdsm->SetServerSession(std::move(activate));
    return created;
}

ErrorCode DisconnectEverything()
{
    if (!IsStarted())
        return SDK_INVALID_STATE;

    q3l_log("QUILL/CORE: shutdown called");
    g_quill->sessions.QueueDisconnect("Shutdown called");
    return SUCCESS;
}

void ForceFinishSendFacts(const char* reason) noexcept
{
    q3l_log("QUILL/CORE,EMERGENCY,ERRORTAG=ForceFinishSendFacts: reason (%s)", reason);
    const RequestTable::Flush uploads;
    BestEffort(ForceFactsDump);

    const uint64_t deadline = OsGetTickCount() + FLUSH_TIMEOUT_MS;
    bool can_advance = true;
    while (can_advance && (IsExecutingRequests() || uploads.HasPending()) && OsGetTickCount() < deadline)
    {
        // As much of a tick as it takes to end one upload and start the next.
        OsSleep(FLUSH_POLL_MS);
        BestEffort(HttpAgent::Update);
        uploads.Sweep();
        BestEffort(AdfStream::Update);
        can_advance = HttpRequester::Pump();
    }
}

const char* GetKernelVersion()
{
    if (!Q3L_ASSERT(g_quill))
        return "";
    Q3L_ASSERT(!g_quill->kernelVersion.empty());
    return g_quill->kernelVersion.c_str();
}

uint8_t GetEnvironmentFlag()
{
    return g_quill ? g_quill->environment_flag : 0;
}

} // namespace Quill
