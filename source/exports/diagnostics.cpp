// The exports of velda5/diagnostics.h.

#include "velda5/diagnostics.h"

#include "exports/converter.h"
#include "exports/guard.h"
#include "quill_session/component_diagnostics/quill_session_component_diagnostics.h"

#include <optional>
#include <utility>

using namespace Quill;
using namespace vldv::converter;

namespace {

/// None for a dump that is not there, or whose bytes are not.
std::optional<CrashDumpRecord> ToCrashDumpRecord(const velda5_diagnostics_crash_dump* dump)
{
    if (!dump || (!dump->data && dump->data_size > 0))
        return std::nullopt;

    CrashDumpRecord record;
    record.data = AsSpan(dump->data, dump->data_size);
    record.dump_hash = ToCppString(dump->dump_hash);
    record.properties =
        ToCppArray(dump->properties, dump->properties_count, ToCppStringPair<velda5_diagnostics_property>);
    return record;
}

CrashDumpCallback MakeCrashDumpThunk(velda5_diagnostics_callback callback)
{
    if (!callback)
        return nullptr;
    // The code is the backend's as it came.
    return [callback](const Error& error) { callback(error.code, error.text.c_str()); };
}

} // namespace

uint32_t velda5_diagnostics_crash_dump_upload(const velda5_diagnostics_crash_dump* crash_dump,
                                              velda5_diagnostics_callback callback)
{
    return Guard([&] {
        if (!GetApiRegistry() || GetDiagnosticsServices().empty())
            return SDK_NOT_FOUND;
        const auto record = ToCrashDumpRecord(crash_dump);
        if (!record)
            return SDK_INVALID_PARAMETER;
        return UploadCrashDumpThroughSessions(*record, MakeCrashDumpThunk(callback));
    });
}

uint32_t velda5_diagnostics_get_crash_reporter_user_token(char** token)
{
    return Guard([&] {
        if (!token || *token)
            return SDK_INVALID_PARAMETER;
        if (!GetApiRegistry())
            return SDK_NOT_FOUND;

        std::string made;
        const ErrorCode code = GetCrashReporterUserTokenOfSessions(made);
        if (code == SUCCESS)
            FromCpp(token, made);
        return code;
    });
}

void velda5_diagnostics_release_crash_reporter_user_token(char** token)
{
    Guard([block = TakeAt(token)] { FreeStorage(block); });
}

uint32_t velda5_diagnostics_crash_dump_upload_user_token(const char* token,
                                                         const velda5_diagnostics_crash_dump* crash_dump,
                                                         velda5_diagnostics_callback callback)
{
    return Guard([&] {
        const auto record = ToCrashDumpRecord(crash_dump);
        if (!record)
            return SDK_INVALID_PARAMETER;
        // A library that is ending starts nothing, as one that is not started cannot.
        return UploadCrashDumpWithToken(ToCppString(token), *record, MakeCrashDumpThunk(callback), IsStarted());
    });
}
