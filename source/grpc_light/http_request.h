// The request manager: the front of the HTTP layer, and the owner of the HTTP thread. That thread gives each listener
// a turn to start transfers, advances them, and hands every result to the listener that asked for it.

#pragma once

#include "quill_os/quill_locks.h"
#include "quill_os/quill_memory.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Quill {

/// From the start of one update of the HTTP thread to the start of the next. A longer update is followed at once.
constexpr int64_t HTTP_UPDATE_PERIOD_MS = 10;

/// Milliseconds since `start`, a reading of the performance counter.
int64_t MsSincePerformanceCount(int64_t start);

/// One POST. The transfer owns it, so it may outlive its listener.
struct HttpRequestParams
{
    std::string url;
    /// For the whole transfer; 0 is no limit.
    uint32_t timeout_ms = 0;
    /// Whole lines, each with its line end.
    std::string headers;
    Bytes body;
};

struct HttpResponse
{
    Bytes body;
    /// Every line that the transfer received, those of redirects and trailers included.
    std::string headers;
    /// Of the last response.
    uint32_t status = 0;
};

enum HttpResultKind : uint32_t
{
    /// With whichever HTTP status.
    HTTP_COMPLETED = 0,
    HTTP_TIMED_OUT = 1,
    HTTP_FAILED_TO_START = 2,
    HTTP_TRANSPORT_ERROR = 3,
};

struct HttpResult
{
    HttpResultKind kind = HTTP_TRANSPORT_ERROR;
    /// A constant.
    const char* error_text = "";
    HttpResponse response{};
};

class HttpRequestListener
{
public:
    /// On the HTTP thread, once an update: the place to call HttpRequester::StartFor().
    virtual void PreUpdate() noexcept = 0;
    /// On the HTTP thread.
    virtual void OnComplete(int tag, HttpResult&& result) noexcept = 0;
    /// On the game's thread.
    virtual bool HasActiveQueries() const = 0;

protected:
    ~HttpRequestListener() = default;
};

struct HttpOptions
{
    /// The transfers then advance only in HttpRequester::Pump().
    bool no_thread = false;
    /// Transfers describe themselves on the standard error stream.
    bool verbose = false;
    /// Certificates to trust in place of the system's, or empty.
    std::string ca_file{};
};

/// StartFor() is for the HTTP thread, every other public operation for the game's.
class HttpRequester
{
public:
    /// Does nothing while there is an instance.
    static void Create(const HttpOptions& options);
    /// Transfers under way end without a word to their listeners. Only a name that is being looked up is waited for:
    /// the system's resolver cannot be interrupted, and its thread must not outlive the memory hooks.
    static void Destroy() noexcept;
    /// Requires an instance.
    static HttpRequester& Instance();

    /// False without an instance. Never waits for the HTTP thread.
    static bool HasActiveQueries();
    /// Any thread may ask whether it is the HTTP thread.
    static bool IsUpdateThread();
    /// One update, unless a thread is there to run them. False when nothing can advance the transfers any more.
    static bool Pump();
    /// Stops the HTTP thread, so that Pump() runs the updates from then on: for the end of the library or of the
    /// process, where the system may hold a lock that the thread waits for, or may have ended the thread already.
    /// False when the thread did not stop in time, or was ended in the middle of an update: nothing of the requester
    /// may be touched then, not even to destroy it. A thread that did not stop leaves after its update.
    static bool TakeOverFromThread();

    /// The listener is not owned. These two wait for the update under way, so a removed listener is never called again.
    void AddListener(HttpRequestListener& listener);
    void RemoveListener(HttpRequestListener& listener);

    /// True when the transfer has started; its result then reaches the listener under `tag`.
    bool StartFor(HttpRequestListener& listener, int tag, HttpRequestParams&& params);

    /// Gives a libcurl transfer of the caller's own the trust and the output of the calls; false when an option is
    /// refused. The certificates that it may lend the transfer last as long as the requester.
    virtual bool ApplyTrustAndOutput(void* easy) const = 0;

    /// Ends the thread, and then the transfers. May be repeated.
    virtual void Shutdown() noexcept;

protected:
    HttpRequester() = default;
    virtual ~HttpRequester() = default;

    virtual void Init(bool no_thread);
    virtual void Update();
    virtual bool Start(uint32_t listener_id, int tag, HttpRequestParams&& params) = 0;

    void DispatchCompletion(uint32_t listener_id, int tag, HttpResult&& result);

private:
    struct Registration
    {
        HttpRequestListener* listener;
        uint32_t id;
    };

    static void HttpUpdateThread(void* requester);
    void UpdateOnce() noexcept;

    /// Held for each whole update. Only the game's thread changes the list, so it may read it without the lock.
    CriticalSection _update_lock;
    Vector<Registration> _listeners;
    uint32_t _last_listener_id = 0;

    OsHandle updateThread;
    OsHandle _stop_event;
    /// Set by the HTTP thread for each update.
    std::atomic<bool> _updating = false;
    /// Set when the transfers are left as a thread that cannot go on has left them.
    bool _stalled = false;
};

} // namespace Quill
