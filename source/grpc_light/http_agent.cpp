// A query's way through its slot: posted, started, answered, resolved.

#include "grpc_light/http_agent.h"

#include <algorithm>
#include <utility>

namespace Quill {

namespace {

constexpr uint32_t MIN_TRANSFER_TIMEOUT_MS = 15'000;
constexpr std::size_t LARGE_BODY_SIZE = std::size_t{256} * 1024;
constexpr std::size_t SLOWEST_BYTES_PER_MS = 16;

HttpAgent* rmHttpAgent = nullptr;

} // namespace

uint32_t GetTransferTimeout(uint32_t call_timeout_ms, std::size_t body_size)
{
    const uint32_t timeout_ms = call_timeout_ms == 0 ? 0 : std::max(call_timeout_ms, MIN_TRANSFER_TIMEOUT_MS);
    if (body_size <= LARGE_BODY_SIZE)
        return timeout_ms;
    return std::max(timeout_ms, static_cast<uint32_t>(body_size / SLOWEST_BYTES_PER_MS));
}

// On the game's thread

void HttpAgent::Create()
{
    if (!Q3L_ASSERT(rmHttpAgent == nullptr))
        return;

    auto agent = std::make_unique<HttpAgent>();
    HttpRequester::Instance().AddListener(*agent);
    rmHttpAgent = agent.release();
}

void HttpAgent::Destroy() noexcept
{
    if (const std::unique_ptr<HttpAgent> agent{std::exchange(rmHttpAgent, nullptr)})
        HttpRequester::Instance().RemoveListener(*agent);
}

std::shared_ptr<Deferred<HttpResponse>> HttpAgent::Post(const HttpQueryTarget& target, std::string headers, Bytes body)
{
    auto deferred = MakeDeferred<HttpResponse>();
    if (!Q3L_ASSERT(rmHttpAgent))
    {
        deferred->SetError(HTTP_NO_AGENT, "manager is not initialized");
        return deferred;
    }

    auto& queries = rmHttpAgent->_queries;
    const auto is_free = [](const HttpQuery& query) { return query.m_queryProcessState == QSTATE_FREE; };
    const auto query = std::ranges::find_if(queries, is_free);
    if (query == queries.end())
    {
        deferred->SetError(HTTP_NO_FREE_SLOT, "");
        return deferred;
    }

    const uint32_t timeout_ms = GetTransferTimeout(target.timeout_ms, body.size());
    query->params = {.url = target.channel.MakeUrl(target.path),
                     .timeout_ms = timeout_ms,
                     .headers = std::move(headers),
                     .body = std::move(body)};
    query->path = target.path;
    query->deferred = deferred;
    query->m_queryProcessState = QSTATE_QUEUED;
    return deferred;
}

void HttpAgent::Update()
{
    if (!rmHttpAgent)
        return;

    for (HttpQuery& query : rmHttpAgent->_queries)
    {
        if (query.m_queryProcessState == QSTATE_RESULT)
            query.Resolve();
    }
}

void HttpAgent::HttpQuery::Resolve()
{
    // Made first: should memory run out here, the next frame finds the query as it is.
    dsDEFER_ERROR error{result.kind, {}};
    if (result.kind != HTTP_COMPLETED)
        error.text =
            std::string(path) + " : " + result.error_text + (result.kind == HTTP_TIMED_OUT ? " timeouted" : "");

    const auto settled = std::move(deferred);
    HttpResponse response = std::move(result.response);
    params = {};
    m_queryProcessState = QSTATE_FREE;

    if (error.code == HTTP_COMPLETED)
        settled->Resolve(std::move(response));
    else
        settled->Reject(std::move(error));
}

bool HttpAgent::HasActiveQueries() const
{
    return std::ranges::any_of(_queries, [](const HttpQuery& query) {
        const QueryState state = query.m_queryProcessState;
        return state == QSTATE_QUEUED || state == QSTATE_EXECUTED;
    });
}

// On the HTTP thread

void HttpAgent::PreUpdate() noexcept
{
    for (int tag = 0; tag < MAX_PARALLEL_HTTP_QUERIES; ++tag)
    {
        HttpQuery& query = _queries[static_cast<std::size_t>(tag)];
        if (query.m_queryProcessState == QSTATE_QUEUED)
        {
            query.m_queryProcessState = QSTATE_EXECUTED;
            bool started = false;
            BestEffort([&] { started = HttpRequester::Instance().StartFor(*this, tag, std::move(query.params)); });
            if (!started)
                query.StoreResult({HTTP_FAILED_TO_START, "failed to start"});
        }
    }
}

void HttpAgent::OnComplete(int tag, HttpResult&& result) noexcept
{
    if (Q3L_ASSERT(tag >= 0 && tag < MAX_PARALLEL_HTTP_QUERIES))
        _queries[static_cast<std::size_t>(tag)].StoreResult(std::move(result));
}

void HttpAgent::HttpQuery::StoreResult(HttpResult&& outcome)
{
    if (!Q3L_ASSERT(m_queryProcessState == QSTATE_EXECUTED))
        return;
    result = std::move(outcome);
    m_queryProcessState = QSTATE_RESULT;
}

} // namespace Quill
