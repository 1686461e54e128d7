// The exports of velda5/core.h.

#include "velda5/core.h"

#include "exports/converter.h"
#include "exports/guard.h"
#include "quill_os/quill_clock.h"

using namespace Quill;
using namespace vldv::converter;

uint32_t velda5_init(const char* title, const velda5_environment* environment,
                     const velda5_kova_environment* kova_environment, const char* application_version,
                     velda5_log_callback log_callback, const velda5_memory_hooks* hooks)
{
    return Guard([&] {
        InitOptions options;
        options.title = ToCppString(title);
        if (environment)
            options.environment = {ToCppString(environment->title_id), environment->environment_flag};
        if (kova_environment)
            options.kova_environment = {ToCppString(kova_environment->title_id), kova_environment->kind};
        options.application_version = ToCppString(application_version);
        options.log_callback = log_callback;
        if (hooks)
            options.hooks = {hooks->alloc, hooks->realloc, hooks->free, hooks->msize, hooks->track_statistics != 0};
        return Init(options);
    });
}

void velda5_update()
{
    Guard(Update);
}

void velda5_term()
{
    Guard(RequestTerm);
}

bool velda5_is_initialized()
{
    return IsStarted();
}

bool velda5_is_executing_requests()
{
    return Guard(IsExecutingRequests);
}

uint32_t velda5_disconnect_everything()
{
    return Guard(DisconnectEverything);
}

void velda5_enable_verbose_logging()
{
    EnableVerboseLogging();
}

void velda5_scarlett_disable_xcurl_init() {}

const char* velda5_get_sdk_version()
{
    return SDK_VERSION;
}

const char* velda5_get_error_message(uint32_t code)
{
    return GetErrorText(code);
}

bool velda5_is_velda_backend_time_synced()
{
    return IsBackendTimeSynced();
}

int64_t velda5_get_velda_backend_time()
{
    return GetBackendTime();
}

int64_t velda5_get_velda_backend_time_offset()
{
    return GetBackendTimeOffset();
}

void velda5_retreive_memory_status(velda5_memory_status* status)
{
    const StdMalloc& allocator = GetAllocator();
    if (status)
        *status = {allocator.GetAllocationCount(), allocator.GetBytesInUse(), allocator.GetPeakBytes()};
}
