// The library's frame: start-up, the tick and the end. It creates the singletons in a fixed order and owns them.

#pragma once

#include "quill_data_types/quill_error.h"
#include "quill_data_types/quill_version.h"
#include "quill_facts/quill_facts.h"
#include "quill_os/quill_locks.h"
#include "quill_os/quill_malloc.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Quill {

class AuthSessionClient;
struct ApiRegistry;
struct SessionOptions;

/// Spans one call of the game into the library. It is how the frame knows that a call comes from a callback, and the
/// end of the outermost one is where the library can safely be taken down. A call keeps what it was let in with until
/// it returns: see GetApiRegistry().
class ApiCall
{
public:
    ApiCall();
    ~ApiCall();
    ApiCall(const ApiCall&) = delete;
    ApiCall& operator=(const ApiCall&) = delete;

private:
    ApiRegistry* const _outer_registry;
};

/// Held for the whole of every call that belongs to the game's thread, so that a thread which ends the process cannot
/// take the library down under it. It outlives the library's static objects.
CriticalSection& GetCoreLock();

struct PlatformEnvironment
{
    std::string title_id;
    uint8_t flag = 0;
};

struct KovaEnvironment
{
    std::string title_id;
    uint32_t kind = 0;
};

struct InitOptions
{
    std::string title;
    std::optional<PlatformEnvironment> environment;
    std::optional<KovaEnvironment> kova_environment;
    std::string application_version;
    LogCallback log_callback = nullptr;
    MemoryHooks hooks;
};

/// A failed start leaves nothing behind, and may be tried again.
ErrorCode Init(const InitOptions& options);
/// One tick. From a callback it does nothing.
void Update();
/// Takes the library down when this thread's outermost ApiCall ends. Does nothing while it is not initialised.
void RequestTerm();
bool IsInitialized();
/// Initialised, and this thread has not asked for the end, which takes effect when its outermost ApiCall ends. What the
/// game starts in between would never finish, so it answers as where the library is not started.
bool IsStarted();
/// After an unload that left a thread of the library running: for the rest of the process, nothing of the library may
/// be touched, and Init() fails with SDK_INVALID_STATE.
bool IsAbandoned();
bool IsExecutingRequests();

/// Takes effect at the next Init(), and cannot be undone.
void EnableVerboseLogging();

/// The registry that this thread's innermost ApiCall was let in with: null unless the library was started when that
/// call began. It stays for the rest of the call, also once a callback inside it has asked for the end (which takes
/// effect only when the outermost call ends) or has started the library. Outside a call, the registry of a started
/// library.
const ApiRegistry* GetApiRegistry();
/// Null when the session cannot be made.
AuthSessionClient* CreateClient(const SessionOptions& options);
ErrorCode CreateCustomDevStringSessionOnce(const SessionOptions& options);
/// The studio's, on the studio's dispatcher.
ErrorCode CreateKovaSessionOnce(const SessionOptions& options);
ErrorCode CreateKovaCustomDevStringSessionOnce(const SessionOptions& options);
ErrorCode CreateServerSessionOnce(const SessionOptions& options);
/// Linked to the server session, which must exist.
ErrorCode CreateVdsmSessionOnce(const SessionOptions& options);

/// SDK_INVALID_STATE unless IsStarted().
ErrorCode DisconnectEverything();
/// Sends what facts it can, because the process may be about to end. It waits for them and for the other requests, but
/// runs none of the game's result callbacks.
void ForceFinishSendFacts(const char* reason) noexcept;

/// The application version. Requires an initialised library.
const char* GetKernelVersion();
/// 0 while the library is not initialised.
uint8_t GetEnvironmentFlag();

} // namespace Quill
