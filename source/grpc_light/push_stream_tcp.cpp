// The TCP push transport. A stream and its connection share a link: the game's thread writes what it wants (a
// connection number, the bytes to send), the HTTP thread what has arrived. Each Connect() and Close() raises the
// number, so what arrives for an earlier connection is never handed over.
//
// A connection must bring its first frame, the stream's token, within a call's time-out. The game's thread keeps that
// time on the library's clock, and ends a silent connection as one that was lost before its token.

#include "grpc_light/push_stream_tcp.h"

#include "grpc_light/channel.h"
#include "grpc_light/grpc_frame.h"
#include "grpc_light/http_request.h"
#include "grpc_light/http_request_curl.h"
#include "grpc_light/queueprocessor.h"
#include "quill_data_types/quill_error.h"
#include "quill_os/quill_clock.h"
#include "quill_os/quill_log.h"
#include "quill_os/quill_os.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

namespace Quill {

namespace {

constexpr long CONNECT_TIMEOUT_MS = 5000;
/// From Connect() to the first frame: as long as a call waits for its answer.
constexpr uint64_t FIRST_FRAME_TIMEOUT_MS = DEFAULT_CALL_TIMEOUT_MS;
constexpr long KEEP_ALIVE_IDLE_S = 15;
constexpr long KEEP_ALIVE_INTERVAL_S = 5;
constexpr std::size_t READ_CHUNK_SIZE = std::size_t{64} * 1024;
/// So that one busy stream cannot hold the calls back for long.
constexpr std::size_t MAX_READ_PER_UPDATE = std::size_t{1024} * 1024;

Bytes MakeFrame(const uint8_t* data, std::size_t size)
{
    Bytes frame(GrpcFrame::PREFIX_SIZE + size);
    GrpcFrame::WritePrefix(frame, static_cast<uint32_t>(size));
    if (size != 0)
        std::memcpy(&frame[GrpcFrame::PREFIX_SIZE], data, size);
    return frame;
}

/// What arrived for one connection: a frame, or its end.
struct Arrival
{
    uint64_t connection = 0;
    Bytes frame{};
    std::optional<uint32_t> end_code{};
};

struct PushLink
{
    std::mutex mutex;

    // The game's thread writes these.
    uint64_t connection = 0;
    bool open_wanted = false;
    bool released = false;
    std::string url;
    /// Framed, to be sent on the current connection.
    Bytes outbound;

    // The HTTP thread adds to this.
    std::deque<Arrival, MallocStdAdapter<Arrival>> arrivals;
};

class TcpPushStream final : public PushStream
{
public:
    TcpPushStream(std::shared_ptr<PushLink> link, DataCallback on_data, DisconnectCallback on_disconnect)
        : PushStream(std::move(on_data), std::move(on_disconnect)), _link(std::move(link))
    {}

    uint32_t Connect(const EndpointInfo& endpoint, const std::string& authorization) override
    {
        if (!IsValidHost(endpoint.ip()) || endpoint.port() < 1 || endpoint.port() > UINT16_MAX)
            return SDK_NO_SERVICE_ENDPOINT;
        if (authorization.size() > MAX_PUSH_FRAME_SIZE)
            return SDK_INVALID_PARAMETER;

        Bytes first = MakeFrame(reinterpret_cast<const uint8_t*>(authorization.data()), authorization.size());
        std::string url = Channel(endpoint).MakeUrl("/");
        const std::lock_guard lock(_link->mutex);
        if (_link->released)
            return SDK_NO_SERVICE_ENDPOINT;
        ++_link->connection;
        _link->open_wanted = true;
        _link->url = std::move(url);
        _link->outbound = std::move(first);
        _link->arrivals.clear();
        _first_frame_deadline = OsGetTickCount() + FIRST_FRAME_TIMEOUT_MS;
        return SUCCESS;
    }

    uint32_t Send(const uint8_t* data, uint64_t size) override
    {
        if (size > MAX_PUSH_FRAME_SIZE)
            return SDK_INVALID_PARAMETER;
        const Bytes frame = MakeFrame(data, static_cast<std::size_t>(size));
        const std::lock_guard lock(_link->mutex);
        if (!_link->open_wanted)
            return SDK_NO_SERVICE_ENDPOINT;
        _link->outbound.insert(_link->outbound.end(), frame.begin(), frame.end());
        return SUCCESS;
    }

    void Close() override
    {
        _first_frame_deadline.reset();
        const std::lock_guard lock(_link->mutex);
        ++_link->connection;
        _link->open_wanted = false;
        _link->outbound.clear();
        _link->arrivals.clear();
    }

    void Release() override
    {
        Close();
        ClearCallbacks();
        const std::lock_guard lock(_link->mutex);
        _link->released = true;
    }

    void Deliver() override
    {
        // Only what is there now: a stream that keeps arriving must not keep the tick.
        std::size_t count = 0;
        {
            const std::lock_guard lock(_link->mutex);
            count = _link->arrivals.size();
        }
        for (; count > 0; --count)
        {
            std::unique_lock lock(_link->mutex);
            if (_link->arrivals.empty())
                break;
            const Arrival arrival = std::move(_link->arrivals.front());
            _link->arrivals.pop_front();
            if (arrival.connection != _link->connection)
                continue;
            if (arrival.end_code)
                _link->open_wanted = false;
            // Before the callback, which may connect again.
            _first_frame_deadline.reset();
            lock.unlock();

            // A copy, as the callback may replace or clear its own.
            if (arrival.end_code)
            {
                if (const DisconnectCallback on_disconnect = disconnectCallback)
                    on_disconnect(*arrival.end_code);
            }
            else if (const DataCallback on_data = dataCallback)
                on_data(reinterpret_cast<const uint8_t*>(arrival.frame.data()), arrival.frame.size());
        }
        EndIfSilent();
    }

private:
    /// After what has arrived: a token that came in time, even one that is still to be handed over, is never taken for
    /// a silence.
    void EndIfSilent()
    {
        if (!_first_frame_deadline || OsGetTickCount() < *_first_frame_deadline)
            return;
        {
            const std::lock_guard lock(_link->mutex);
            if (std::ranges::any_of(_link->arrivals,
                                    [this](const Arrival& arrival) { return arrival.connection == _link->connection; }))
                return;
        }
        Close();
        if (const DisconnectCallback on_disconnect = disconnectCallback)
            on_disconnect(DEADLINE_EXCEEDED);
    }

    const std::shared_ptr<PushLink> _link;
    /// The game's thread's alone. Set while the current connection has brought nothing.
    std::optional<uint64_t> _first_frame_deadline;
};

/// The HTTP thread's side of one stream.
struct Connection
{
    enum State
    {
        IDLE,
        CONNECTING,
        OPEN,
    };

    std::shared_ptr<PushLink> link;
    uint64_t number = 0;
    State state = IDLE;
    CURL* easy = nullptr;
    Bytes sending{};
    std::size_t sent = 0;
    Bytes received{};
};

class CurlPushWire final : public PushWire, private HttpRequestListener
{
public:
    CurlPushWire() : _multi(curl_multi_init())
    {
        Q3L_ASSERT(_multi != nullptr);
        HttpRequester::Instance().AddListener(*this);
    }

    // Only a broken lock could throw here, which ends the process either way. NOLINTNEXTLINE(bugprone-exception-escape)
    ~CurlPushWire() override
    {
        // Waits for the update under way, after which the HTTP thread never comes back here.
        HttpRequester::Instance().RemoveListener(*this);
        for (Connection& connection : _connections)
            Drop(connection);
        {
            const std::lock_guard lock(_new_mutex);
            for (const auto& link : _new_links)
                Release(*link);
        }
        for (Connection& connection : _connections)
            Release(*connection.link);
        if (_multi)
            curl_multi_cleanup(_multi);
    }

    std::shared_ptr<PushStream> MakeStream(PushStream::DataCallback on_data,
                                           PushStream::DisconnectCallback on_disconnect) override
    {
        auto link = std::make_shared<PushLink>();
        auto stream = std::make_shared<TcpPushStream>(link, std::move(on_data), std::move(on_disconnect));
        const std::lock_guard lock(_new_mutex);
        _new_links.push_back(std::move(link));
        return stream;
    }

private:
    static void Release(PushLink& link)
    {
        const std::lock_guard lock(link.mutex);
        link.released = true;
        link.open_wanted = false;
    }

    // On the HTTP thread

    void PreUpdate() noexcept override
    {
        BestEffort([this] {
            TakeNewLinks();
            for (Connection& connection : _connections)
                Follow(connection);
            if (_multi)
            {
                int running = 0;
                curl_multi_perform(_multi, &running);
                CollectConnected();
            }
            for (Connection& connection : _connections)
            {
                if (connection.state == Connection::OPEN)
                    Write(connection);
                if (connection.state == Connection::OPEN)
                    Read(connection);
            }
            std::erase_if(_connections, [](const Connection& connection) {
                const std::lock_guard lock(connection.link->mutex);
                return connection.link->released && connection.state == Connection::IDLE;
            });
        });
    }

    void OnComplete(int /*tag*/, HttpResult&& /*result*/) noexcept override {}
    /// A stream lasts for as long as it is wanted, so it never keeps a flush waiting.
    bool HasActiveQueries() const override { return false; }

    void TakeNewLinks()
    {
        const std::lock_guard lock(_new_mutex);
        for (auto& link : _new_links)
            _connections.push_back({.link = std::move(link)});
        _new_links.clear();
    }

    /// Takes up the connection that the game wants now, and what it has to send on it.
    void Follow(Connection& connection)
    {
        std::unique_lock lock(connection.link->mutex);
        PushLink& link = *connection.link;
        if (connection.number == link.connection)
        {
            if (connection.state == Connection::OPEN && !link.outbound.empty())
            {
                connection.sending.insert(connection.sending.end(), link.outbound.begin(), link.outbound.end());
                link.outbound.clear();
            }
            return;
        }

        connection.number = link.connection;
        const bool open = link.open_wanted && !link.released;
        const std::string url = link.url;
        Bytes first = std::exchange(link.outbound, {});
        lock.unlock();

        Drop(connection);
        if (open)
            Open(connection, url, std::move(first));
    }

    void Open(Connection& connection, const std::string& url, Bytes first)
    {
        connection.easy = curl_easy_init();
        const auto set = [&](CURLoption option, auto value) {
            return curl_easy_setopt(connection.easy, option, value) == CURLE_OK;
        };
        // A proxy is asked for a tunnel, so that the bytes reach the push service as they are.
        const bool ready = connection.easy && set(CURLOPT_URL, url.c_str()) && set(CURLOPT_CONNECT_ONLY, 1L) &&
                           set(CURLOPT_CONNECTTIMEOUT_MS, CONNECT_TIMEOUT_MS) && set(CURLOPT_NOSIGNAL, 1L) &&
                           set(CURLOPT_HTTPPROXYTUNNEL, 1L) && set(CURLOPT_TCP_KEEPALIVE, 1L) &&
                           set(CURLOPT_TCP_KEEPIDLE, KEEP_ALIVE_IDLE_S) &&
                           set(CURLOPT_TCP_KEEPINTVL, KEEP_ALIVE_INTERVAL_S) &&
                           HttpRequester::Instance().ApplyTrustAndOutput(connection.easy) && _multi &&
                           curl_multi_add_handle(_multi, connection.easy) == CURLM_OK;
        if (!ready)
        {
            // No option may be missing: one could be the trust in the server.
            curl_easy_cleanup(std::exchange(connection.easy, nullptr));
            return End(connection, SDK_INTERNAL_ERROR);
        }
        connection.sending = std::move(first);
        connection.state = Connection::CONNECTING;
    }

    void CollectConnected()
    {
        int remaining = 0;
        while (const CURLMsg* message = curl_multi_info_read(_multi, &remaining))
        {
            const auto found = std::ranges::find(_connections, message->easy_handle, &Connection::easy);
            if (message->msg != CURLMSG_DONE || found == _connections.end())
                continue;
            const CURLcode result = message->data.result;
            if (result == CURLE_OK)
                found->state = Connection::OPEN;
            else
                End(*found, result == CURLE_OPERATION_TIMEDOUT ? DEADLINE_EXCEEDED : UNAVAILABLE);
        }
    }

    void Write(Connection& connection)
    {
        while (connection.sent < connection.sending.size())
        {
            std::size_t count = 0;
            const CURLcode result = curl_easy_send(connection.easy, &connection.sending[connection.sent],
                                                   connection.sending.size() - connection.sent, &count);
            if (result == CURLE_AGAIN)
                return;
            if (result != CURLE_OK)
                return End(connection, UNAVAILABLE);
            connection.sent += count;
        }
        connection.sending.clear();
        connection.sent = 0;
    }

    void Read(Connection& connection)
    {
        for (std::size_t total = 0; total < MAX_READ_PER_UPDATE;)
        {
            std::byte chunk[READ_CHUNK_SIZE];
            std::size_t count = 0;
            const CURLcode result = curl_easy_recv(connection.easy, chunk, sizeof chunk, &count);
            if (result == CURLE_AGAIN)
                break;
            if (result != CURLE_OK || count == 0)
                return End(connection, UNAVAILABLE);
            connection.received.insert(connection.received.end(), chunk, chunk + count);
            total += count;
        }
        TakeFrames(connection);
    }

    void TakeFrames(Connection& connection)
    {
        if (!TakePushFrames(connection.received, [&](Bytes frame) { Arrive(connection, {.frame = std::move(frame)}); }))
            End(connection, SDK_PARSE_ERROR);
    }

    void End(Connection& connection, uint32_t code)
    {
        Drop(connection);
        Arrive(connection, {.end_code = code});
    }

    void Arrive(const Connection& connection, Arrival arrival)
    {
        arrival.connection = connection.number;
        const std::lock_guard lock(connection.link->mutex);
        if (connection.link->connection == connection.number)
            connection.link->arrivals.push_back(std::move(arrival));
    }

    void Drop(Connection& connection)
    {
        if (connection.easy)
        {
            curl_multi_remove_handle(_multi, connection.easy);
            curl_easy_cleanup(std::exchange(connection.easy, nullptr));
        }
        connection.state = Connection::IDLE;
        connection.sending = {};
        connection.sent = 0;
        connection.received = {};
    }

    CURLM* const _multi;

    std::mutex _new_mutex;
    Vector<std::shared_ptr<PushLink>> _new_links;
    /// The HTTP thread's alone.
    std::vector<Connection, MallocStdAdapter<Connection>> _connections;
};

} // namespace

bool TakePushFrames(Bytes& received, const std::function<void(Bytes frame)>& arrive)
{
    std::size_t offset = 0;
    while (received.size() - offset >= GrpcFrame::PREFIX_SIZE)
    {
        const std::optional<uint32_t> length = GrpcFrame::ReadPrefix(std::span(received).subspan(offset));
        if (!length || *length > MAX_PUSH_FRAME_SIZE)
            return false;
        if (received.size() - offset - GrpcFrame::PREFIX_SIZE < *length)
            break;

        const auto first = received.begin() + static_cast<std::ptrdiff_t>(offset + GrpcFrame::PREFIX_SIZE);
        arrive(Bytes(first, first + *length));
        offset += GrpcFrame::PREFIX_SIZE + *length;
    }
    received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

std::unique_ptr<PushWire> PushWire::Create()
{
    return std::make_unique<CurlPushWire>();
}

} // namespace Quill
