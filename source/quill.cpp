// The core object, and the order in which everything starts, ticks and ends.

#include "quill.h"

#include "build_settings.h"
#include "quill_data_types/quill_singleton.h"
#include "quill_os/quill_clock.h"
#include "quill_os/quill_validators.h"
#include "quill_settings.h"
#include "quill_telemetry2/quill_telemetry2.h"

#include <google/protobuf/message_lite.h>

#include <atomic>
#include <mutex>
#include <new>

namespace Quill {

namespace {

constexpr uint64_t UPDATE_SPIKE_MS = 5000;

enum class State
{
    NOT_INITIALIZED,
    /// Being started or taken down.
    BUSY,
    INITIALIZED,
};

struct QuillCore
{
    QuillCore(const InitOptions& options, bool verbose_http)
        : kernelVersion(options.application_version),
          environment_flag(options.environment->flag),
          verbose(verbose_http),
          platform(GetPlatformEndpointConfig(options.environment->title_id)),
          kova(GetKovaEndpointConfig(options.kova_environment->title_id, options.kova_environment->kind))
    {}

    const std::string kernelVersion;
    const uint8_t environment_flag;
    /// Whether HTTP transfers describe themselves.
    const bool verbose;
    const EndpointConfig platform;
    const EndpointConfig kova;
    std::optional<uint64_t> last_update_tick;
};

struct ThreadCalls
{
    int depth = 0;
    bool term_requested = false;
};

constinit std::atomic<State> g_state = State::NOT_INITIALIZED;
constinit std::atomic<bool> g_verbose = false;
constinit Singleton<QuillCore> g_quill;
constinit thread_local ThreadCalls g_thread_calls;

bool ChangeState(State from, State to)
{
    return g_state.compare_exchange_strong(from, to);
}

void LogDispatcher(const char* format, const EndpointConfig& config)
{
    if (!config.host.empty())
        q3l_log(format, config.host.c_str(), static_cast<int>(config.port), config.secured ? "https" : "http");
}

ErrorCode StartUp(const InitOptions& options)
{
    const std::string& applicationVersion = options.application_version;
    if (!options.environment || !options.kova_environment || !Q3L_ASSERT(q3l_is_valid_id(applicationVersion)))
        return SDK_INVALID_PARAMETER;
    if (!GetAllocator().SetHooks(options.hooks))
        return INVALID_ARGUMENT;

    const QuillCore& core = g_quill.Create(options, g_verbose.load());
    InitTelemetryStreams();
    AdfStream::Init({.sdk_version = SDK_VERSION,
                     .application_version = GetKernelVersion(),
                     .title_id = core.platform.environment.c_str(),
                     .title_name = options.title.c_str()},
                    options.log_callback);

    q3l_log("QUILL/CORE: velda5 cpp version %s", SDK_VERSION);
    LogDispatcher("QUILL/CORE: velda5 eds endpoint %s:%d (%s)", core.platform);
    LogDispatcher("QUILL/CORE: kova eds endpoint %s:%d (%s)", core.kova);
    return SUCCESS;
}

/// Each step copes with its object being absent, so this also undoes a start that failed half-way.
void TearDown() noexcept
{
    AdfStream::Term();
    TermTelemetryStreams();
    g_quill.Destroy();
    q3l_memory_term();
    g_state = State::NOT_INITIALIZED;
}

void OnUnload()
{
    if (!IsInitialized())
        return;

    const std::lock_guard lock(GetCoreLock());
    const ApiCall call;
    ForceFinishSendFacts("DLL detach event");
    RequestTerm();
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

} // namespace

ApiCall::ApiCall()
{
    ++g_thread_calls.depth;
}

ApiCall::~ApiCall()
{
    ThreadCalls& calls = g_thread_calls;
    if (calls.depth == 1 && calls.term_requested)
    {
        const std::lock_guard lock(GetCoreLock());
        if (ChangeState(State::INITIALIZED, State::BUSY))
            TearDown();
        calls.term_requested = false;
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
        return SDK_CANCELLED;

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
    // A step that runs out of memory must not starve those behind it.
    BestEffort(UpdateTelemetryStreams);
    BestEffort(AdfStream::Update);
}

void RequestTerm()
{
    g_thread_calls.term_requested = true;
}

bool IsInitialized()
{
    return g_state == State::INITIALIZED;
}

bool IsExecutingRequests()
{
    // The frame creates no request manager, and without one nothing executes.
    return false;
}

void EnableVerboseLogging()
{
    g_verbose = true;
}

ErrorCode DisconnectEverything()
{
    if (!g_quill)
        return SDK_INVALID_STATE;

    q3l_log("QUILL/CORE: shutdown called");
    return SUCCESS;
}

void ForceFinishSendFacts(const char* reason) noexcept
{
    q3l_log("QUILL/CORE,EMERGENCY,ERRORTAG=ForceFinishSendFacts: reason (%s)", reason);
    BestEffort(ForceFactsDump);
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
