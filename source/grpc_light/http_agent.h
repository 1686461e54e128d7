// The hand-over between the game's thread and the HTTP thread. Neither waits for the other: a query lies in a slot
// whose state word says which of the two owns it.

#pragma once

#include "grpc_light/channel.h"
#include "grpc_light/http_request.h"
#include "quill_data_types/quill_defer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Quill {

constexpr int MAX_PARALLEL_HTTP_QUERIES = 25;

/// The codes of a refused query. That of a failed one is its HttpResultKind.
constexpr auto HTTP_NO_AGENT = static_cast<uint32_t>(-1);
constexpr auto HTTP_NO_FREE_SLOT = static_cast<uint32_t>(-2);

/// What a transfer is given for a call's time-out: at least 15 seconds, and more for a large body. 0 is no limit.
uint32_t GetTransferTimeout(uint32_t call_timeout_ms, std::size_t body_size);

struct HttpQueryTarget
{
    const Channel& channel;
    /// A constant.
    std::string_view path;
    uint32_t timeout_ms;
};

/// The static operations are for the game's thread.
class HttpAgent final : private HttpRequestListener
{
public:
    /// Requires the request manager.
    static void Create();
    /// Queries that have not been resolved never are.
    static void Destroy() noexcept;

    /// Queues a POST, whose result settles in a later Update(). That of a refused query has failed already.
    static std::shared_ptr<Deferred<HttpResponse>> Post(const HttpQueryTarget& target, std::string headers, Bytes body);

    /// Once a frame: settles the finished queries. Their slots are free before their routines run.
    static void Update();

private:
    enum QueryState : uint32_t
    {
        // The game's thread owns the slot.
        QSTATE_FREE = 0,
        QSTATE_RESULT = 3,
        // The HTTP thread does.
        QSTATE_QUEUED = 1,
        QSTATE_EXECUTED = 2,
    };

    struct HttpQuery
    {
        /// Written last, after the fields that it hands over.
        std::atomic<QueryState> m_queryProcessState = QSTATE_FREE;
        HttpRequestParams params;
        HttpResult result;

        // The HTTP thread never touches these.
        std::string_view path;
        std::shared_ptr<Deferred<HttpResponse>> deferred;

        void StoreResult(HttpResult&& outcome);
        void Resolve();
    };

    void PreUpdate() noexcept override;
    void OnComplete(int tag, HttpResult&& result) noexcept override;
    bool HasActiveQueries() const override;

    std::array<HttpQuery, MAX_PARALLEL_HTTP_QUERIES> _queries;
};

} // namespace Quill
