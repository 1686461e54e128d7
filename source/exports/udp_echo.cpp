// The exports of velda5/udp_echo.h.

#include "velda5/udp_echo.h"

#include "exports/converter.h"
#include "exports/guard.h"
#include "quill_utility/quill_udp_echo.h"

#include <tuple>

using namespace Quill;
using namespace vldv::converter;

namespace {

void FromCppRound(velda5_udp_echo_round_result& record, const UdpEchoRoundResult& round)
{
    std::tie(record.error_code, record.latency_ms) = ToCppU32Pair(round);
}

void ReleaseResult(velda5_udp_echo_async_result* record)
{
    if (!record)
        return;
    FreeCString(&record->data_center_id);
    FreeStorage(record->rounds);
    FreeStorage(record);
}

/// Gives back what it has made when memory runs out.
velda5_udp_echo_async_result* ToRecord(const UdpEchoResult& result)
{
    auto* record = AllocateZeroedStorage<velda5_udp_echo_async_result>(1, "RaiiAlloc");
    try
    {
        FromCpp(&record->data_center_id, result.dataCenterId);
        FromCppArray({&record->rounds, &record->rounds_count}, result.rounds, FromCppRound);
    }
    catch (...)
    {
        ReleaseResult(record);
        throw;
    }
    return record;
}

UdpEchoCallback MakeEchoThunk(velda5_udp_echo_async_callback callback, void* context)
{
    if (!callback)
        return nullptr;
    return [callback, context](const UdpEchoResult& result, uint32_t code, const std::string& message) {
        velda5_udp_echo_async_result* record = nullptr;
        try
        {
            record = ToRecord(result);
        }
        catch (const std::bad_alloc&)
        {
            // The empty record may still fit.
            BestEffort([&] { record = ToRecord(UdpEchoResult()); });
            const Error failure = OutOfMemory();
            return callback(failure.code, failure.text.c_str(), context, record);
        }
        callback(Error(code, {}).NormalizedCode(), message.c_str(), context, record);
    };
}

} // namespace

uint32_t velda5_udp_echo_async(const char* data_center_id, uint32_t timeout_ms, uint32_t count, uint32_t interval_ms,
                               void* context, velda5_udp_echo_async_callback callback)
{
    return Guard([&] {
        const auto start = IsStarted() ? UdpEcho::WorkerStart::NOW : UdpEcho::WorkerStart::AT_UPDATE;
        return UdpEcho::EchoAsync(ToCppString(data_center_id), timeout_ms, count, interval_ms,
                                  MakeEchoThunk(callback, context), start);
    });
}

void velda5_udp_echo_cancel_all()
{
    Guard(UdpEcho::CancelAll);
}

void velda5_release_udp_echo_async_result(velda5_udp_echo_async_result* result)
{
    Guard([&] { ReleaseResult(result); });
}
