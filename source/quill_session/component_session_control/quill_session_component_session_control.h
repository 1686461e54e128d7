// Session control on a game client: the data centres with their echo endpoints, the creation of game sessions, and
// the polls of a game session's server until the player's admission, with its key material, arrives.
//
// Its state only mirrors the session's, once the game has switched it on. The game's callbacks may call back into the
// component: each runs as a copy, and what was going on is read afresh afterwards.

#pragma once

#include "quill_session/service_client.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Velda::Api::SessionControl {
class GetServerInfoResponse;
} // namespace Velda::Api::SessionControl

namespace Quill {

/// The key fields are bytes, zeros included, and never logged. The empty record is a pending admission.
struct AcceptClientResultRecord
{
    /// An AcceptStatus.
    int32_t status = 0;
    std::string key;
    std::string hash_key;
    std::string init_vector_value;
    std::string nonce;
    std::string connection_info;
    std::string server_property;
};

struct EchoEndpointRecord
{
    std::string ip;
    int32_t port = 0;
    /// An EndpointScheme.
    int32_t scheme = 0;
};

struct DataCenterRecord
{
    std::string data_center_id;
    Vector<EchoEndpointRecord> endpoints;
};

using ConnectionStateCallback = std::function<void(uint32_t state)>;
using DataCentersCallback = std::function<void(const Vector<DataCenterRecord>& data_centers, const Error& error)>;
using CreateSessionCallback = std::function<void(const std::string& game_session_id, const Error& error)>;
using PollCallback =
    std::function<void(const std::string& game_session_id, const AcceptClientResultRecord& result, const Error& error)>;

class SessionControlService final : public ServiceClient
{
public:
    static constexpr std::size_t MAX_POLLS = 10;

    explicit SessionControlService(AuthSessionUser& owner);

    // For the session

    void Initialize();
    void Terminate();
    /// Every frame, whatever the session's state.
    void Update();

    // For the game

    /// Switches the component on: it is ONLINE while the session is, and tells `changed` of each change.
    /// SDK_INVALID_STATE if it is on already.
    uint32_t Connect(ConnectionStateCallback changed);
    void Disconnect();
    /// OFFLINE or ONLINE only.
    uint32_t GetState() const { return static_cast<uint32_t>(_state); }

    /// With `auto_poll`, a success goes on to poll the new game session's server.
    Error TryToCreateSession(const std::string& data_center_id, const std::string& server_data,
                             CreateSessionCallback done, bool auto_poll, PollCallback polled);
    /// The first request goes out in the next frame. `polled` hears of every answer, and of the failure that ends it.
    Error StartPollingServer(const std::string& game_session_id, PollCallback polled);
    /// Forgets an active poll without telling its callback.
    Error StopPollingServer(const std::string& game_session_id);
    /// The last answer of an active poll, else that of the last one that ended well, else the empty record.
    AcceptClientResultRecord GetCachedPollingServerResult(const std::string& game_session_id) const;

    /// The answer goes to the echo endpoint table before it goes to `done`.
    Error GetAvailableDataCenters(DataCentersCallback done);
    Error GetAllDataCenters(DataCentersCallback done);

private:
    enum class PollState
    {
        DONE,
        WAITING,
        IN_FLIGHT,
    };

    struct ServerPoll
    {
        /// Which poll an answer belongs to, so that one for a poll that was stopped, or started again, is dropped.
        uint64_t id;
        std::string name;
        PollCallback callback;
        PollState state = PollState::WAITING;
        bool failed = false;
        /// Whole UTC seconds; the poll is sent once it is past.
        int64_t next_poll_time = 0;
        int32_t timeout_count = 0;
        AcceptClientResultRecord result{};
    };

    struct FinishedPoll
    {
        std::string name;
        AcceptClientResultRecord result;
    };

    void OnSessionStateChanged(VELDA5_SERVICE_STATE state);
    void SetState(VELDA5_SERVICE_STATE state);
    void Reset();

    ServerPoll* FindPoll(uint64_t id);
    ServerPoll* FindPoll(const std::string& name);
    void MakeRequest(uint64_t id);
    void OnPollAnswer(uint64_t id, const Velda::Api::SessionControl::GetServerInfoResponse& response);
    void OnPollFailure(uint64_t id, uint32_t code);
    void KeepResult(const ServerPoll& poll);

    Error GetDataCenters(std::optional<CallTag>& last_tag, const char* operation, bool with_version,
                         DataCentersCallback done);

    ConnectionStateCallback _state_callback;
    VELDA5_SERVICE_STATE _state = VELDA5_SERVICE_STATE::OFFLINE;
    bool _connected = false;
    Vector<ServerPoll> _polls;
    /// Oldest first.
    Vector<FinishedPoll> _finished;
    uint64_t _next_poll_id = 0;
    /// None before the first request, as 0 is a real tag.
    std::optional<CallTag> _all_data_centers_tag;
    std::optional<CallTag> _available_data_centers_tag;
};

} // namespace Quill
