// The UDP echo probe: the round-trip time to the echo endpoints of a data centre, measured on a thread of its own, and
// the process-wide table of the echo endpoints that the backend has named.
//
// Everything here but the worker runs on the game's thread, and results reach the game there alone: inside Update(),
// or inside the call that causes them.

#pragma once

#include "SessionControl/SessionControlContracts.pb.h"
#include "quill_data_types/quill_error.h"
#include "quill_os/quill_memory.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Quill {

struct UdpEchoRoundResult
{
    uint32_t errorCode = SUCCESS;
    uint32_t latencyMs = 0;
};

struct UdpEchoResult
{
    /// Empty when the request failed.
    std::string dataCenterId;
    /// One for each round, in order; none when the request failed.
    Vector<UdpEchoRoundResult> rounds;
};

/// Called at most once: with the result, SUCCESS and "" when the request completes, even if every round failed; with an
/// empty result and the error otherwise. The message is valid while it runs.
using UdpEchoCallback = std::function<void(const UdpEchoResult& result, uint32_t code, const std::string& message)>;

namespace UdpEcho {

/// Whether the probe may start its worker at once, which it may only while the library is started. A request that
/// waits for it is made for the next start: it waits for the next Update(), and no Terminate() before that drops it.
enum class WorkerStart
{
    NOW,
    AT_UPDATE,
};

/// Accepts a request for `count` rounds, or refuses it without calling `callback`. A `timeoutMs` that is 0 or beyond
/// INT32_MAX means 2000 ms, an `intervalMs` beyond INT32_MAX 10 ms.
///
/// @retval SDK_INVALID_PARAMETER   `count` is 0, beyond INT32_MAX, or more than the probe builds for one request.
/// @retval SDK_NO_SERVICE_ENDPOINT No data-centre answer has named `dataCenterId`.
ErrorCode EchoAsync(const std::string& dataCenterId, uint32_t timeoutMs, uint32_t count, uint32_t intervalMs,
                    const UdpEchoCallback& callback, WorkerStart start = WorkerStart::NOW);

/// Fails every open request with SDK_CANCELLED: those that the worker has not seen yet at once, the others in the next
/// Update().
void CancelAll();

/// At a start: what waits for the next start waits for this one, whose end drops it.
void BeginStart();

/// Once a frame, while the library is initialised. It never waits for the worker.
void Update();

/// Stops the worker, waits for its end, and drops every open request without a call, but for those that wait for the
/// next start. The endpoint table stays.
void Terminate() noexcept;

/// For a library that goes without its end: stops the worker within a bound, so that none of its code runs once the
/// library is gone. False when it has not stopped in time: it is then left to stop after its pass, and what it reads
/// stays for the rest of the process. Everything else stays as it is.
bool StopBeforeUnload() noexcept;

/// Records the echo endpoints of each data centre that a data-centre answer names, all schemes, in the answer's order.
/// A data centre that the answer leaves out keeps what it had; one that it names twice gets the later list.
void UpdateEchoEndpoints(
    const google::protobuf::RepeatedPtrField<Velda::Api::SessionControl::DataCenterEchoEndpoints>& endpoints);

/// For the tests: whether a worker thread exists.
bool HasWorker();

} // namespace UdpEcho

} // namespace Quill
