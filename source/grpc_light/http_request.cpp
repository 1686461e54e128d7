// The request manager's listeners and its thread.

#include "grpc_light/http_request.h"

#include "grpc_light/http_request_curl.h"
#include "quill_data_types/quill_time.h"
#include "quill_os/quill_log.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace Quill {

namespace {

constexpr std::ptrdiff_t UPDATE_THREAD_STACK_SIZE = std::ptrdiff_t{1024} * 1024;
/// Longer than any update but one that waits for a lock of the system, or for a name to be looked up.
constexpr uint32_t TAKE_OVER_TIMEOUT_MS = 5000;

/// No smart pointer, whose destructor would wait for our thread in a forked child, which has none.
HttpRequester* instance = nullptr;

constinit thread_local bool g_is_update_thread = false;

} // namespace

void HttpRequester::Create(const HttpOptions& options)
{
    if (instance)
        return;
    instance = new CurlRequester(options);
    instance->Init(options.no_thread);
}

void HttpRequester::Destroy() noexcept
{
    if (instance)
        instance->Shutdown();
    delete std::exchange(instance, nullptr);
}

HttpRequester& HttpRequester::Instance()
{
    Q3L_ASSERT(instance != nullptr);
    return *instance;
}

bool HttpRequester::HasActiveQueries()
{
    return instance &&
           std::ranges::any_of(instance->_listeners, &HttpRequestListener::HasActiveQueries, &Registration::listener);
}

int64_t MsSincePerformanceCount(int64_t start)
{
    return (OsQueryPerformanceCounter() - start) * MS_PER_SECOND / OsQueryPerformanceFrequency();
}

bool HttpRequester::IsUpdateThread()
{
    return g_is_update_thread;
}

bool HttpRequester::Pump()
{
    if (!instance || instance->_stalled)
        return false;
    if (!instance->updateThread)
        instance->UpdateOnce();
    return true;
}

bool HttpRequester::TakeOverFromThread()
{
    if (!instance)
        return false;
    HttpRequester& self = *instance;
    if (self.updateThread)
    {
        // The event stays set: a thread that does not stop in time leaves its loop after the update under way, and
        // then touches nothing but the requester, which is left to it.
        OsSetEvent(self._stop_event);
        const bool stopped = OsWaitEventTimeout(self.updateThread, TAKE_OVER_TIMEOUT_MS) == OS_WAIT_SIGNALLED;
        // A thread that the system has ended had no say in when.
        self._stalled = !stopped || self._updating;
        // One that runs on ends by itself.
        self.updateThread.reset();
    }
    return !self._stalled;
}

void HttpRequester::AddListener(HttpRequestListener& listener)
{
    const std::lock_guard lock(_update_lock);
    if (std::ranges::count(_listeners, &listener, &Registration::listener) == 0)
        _listeners.push_back({&listener, ++_last_listener_id});
    else
        Q3L_ASSERT(false);
}

void HttpRequester::RemoveListener(HttpRequestListener& listener)
{
    const std::lock_guard lock(_update_lock);
    std::erase_if(_listeners, [&](const Registration& each) { return each.listener == &listener; });
}

bool HttpRequester::StartFor(HttpRequestListener& listener, int tag, HttpRequestParams&& params)
{
    const auto found = std::ranges::find(_listeners, &listener, &Registration::listener);
    return found != _listeners.end() && Start(found->id, tag, std::move(params));
}

void HttpRequester::DispatchCompletion(uint32_t listener_id, int tag, HttpResult&& result)
{
    if (const auto found = std::ranges::find(_listeners, listener_id, &Registration::id); found != _listeners.end())
        found->listener->OnComplete(tag, std::move(result));
}

void HttpRequester::Init(bool no_thread)
{
    if (no_thread || !Q3L_ASSERT(nullptr == updateThread))
        return;

    _stop_event = OsCreateEvent();
    if (_stop_event)
        updateThread = OsCreateThread(HttpUpdateThread, this, UPDATE_THREAD_STACK_SIZE);
    Q3L_ASSERT(nullptr != updateThread);
}

void HttpRequester::Shutdown() noexcept
{
    OsSetEvent(_stop_event);
    OsWaitEvent(updateThread);
    updateThread.reset();
    _stop_event.reset();
}

void HttpRequester::Update()
{
    for (const Registration& each : _listeners)
        each.listener->PreUpdate();
}

void HttpRequester::UpdateOnce() noexcept
{
    const std::lock_guard lock(_update_lock);
    Update();
}

void HttpRequester::HttpUpdateThread(void* requester)
{
    g_is_update_thread = true;
    auto& self = *static_cast<HttpRequester*>(requester);
    int64_t rest_of_period = 0;
    do
    {
        const int64_t start = OsQueryPerformanceCounter();
        self._updating = true;
        self.UpdateOnce();
        self._updating = false;
        rest_of_period = std::max<int64_t>(HTTP_UPDATE_PERIOD_MS - MsSincePerformanceCount(start), 0);
    } while (OsWaitEventTimeout(self._stop_event, static_cast<uint32_t>(rest_of_period)) == OS_WAIT_TIMEOUT);
}

} // namespace Quill
