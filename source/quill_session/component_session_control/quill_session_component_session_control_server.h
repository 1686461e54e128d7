// Session control on a game server: it gates the server session's sign-in until the game asks for an activation,
// activates the game session once the session is online, long-polls the events of its members, and sends the game's
// verdicts on them in batches.
//
// The game's callbacks may call back into the component: each runs as a copy, and what was going on is read afresh
// afterwards.

#pragma once

#include "quill_session/service_client.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace Velda::Api::SessionControl {
class ActivateSessionResponse;
class GetSessionMemberEventsResponse;
} // namespace Velda::Api::SessionControl

namespace Quill {

/// The key material of one member, as it came: any bytes, zeros included. Never logged.
struct KeyContainerRecord
{
    std::string key;
    std::string hash_key;
    std::string init_vector_value;
    std::string nonce;
};

/// On success the error's text is empty; on failure both texts are.
using ActivateCallback =
    std::function<void(const std::string& kernel_session_id, const std::string& server_data, const Error& error)>;
/// `event_type` is a SessionMemberEventType, or any other number that the backend sent.
using MemberEventCallback = std::function<void(const std::string& user_identity, const std::string& key,
                                               const KeyContainerRecord& key_info, uint32_t event_type)>;

class SessionControlServerService final : public ServerServiceClient
{
public:
    explicit SessionControlServerService(AuthSessionServer& owner);

    // For the session

    void Initialize();
    void Terminate();
    /// Every frame, whatever the session's state.
    void Update();
    bool IsActivationRequested() const { return _activation_requested; }
    /// What the next activation presents. Kept across Reset().
    void SetServerToken(const std::string& token) { _server_token = token; }

    // For the game

    /// Asks for an activation, which is sent at once if the session is online and otherwise once it is. The texts and
    /// the callbacks replace earlier ones.
    void Activate(ActivateCallback activated, MemberEventCallback member_event, std::string connection_info,
                  std::string server_property);
    /// Withdraws the activation request and stops polling.
    void Reset();
    /// The last verdict on a key before the next send is the one that is sent.
    void AcceptClient(const std::string& key);
    void RejectClient(const std::string& key);
    /// Ends the game session on the backend; polling goes on. `done` runs if and only if the result is SUCCESS.
    ErrorCode FinishSession(ErrorCallback done);

private:
    /// Periodic work driven by Update(). A last tick of 0 is a stopped timer.
    struct PollTimer
    {
        int64_t interval_ms;
        /// True if it started a request, which keeps the timer busy until it ends.
        bool (SessionControlServerService::*work)();
        int64_t last_tick = 0;
        bool busy = false;
    };

    void OnSessionStateChanged(VELDA5_SERVICE_STATE state);
    void SendActivateSession();
    void OnActivated(const Velda::Api::SessionControl::ActivateSessionResponse& response);
    void StopPolling();

    bool PollMemberEvents();
    void OnMemberEvents(const Velda::Api::SessionControl::GetSessionMemberEventsResponse& response,
                        uint64_t generation);
    bool SendVerdicts();
    void SetVerdict(const std::string& key, uint32_t status);

    /// Whether the answer belongs to the polling of this moment. It frees its timer, which goes on from now.
    bool OnTimerAnswer(PollTimer& timer, uint64_t generation) const;
    /// The same for a failure, after which the timer goes on from its last answer or stops.
    bool OnTimerFailure(PollTimer& timer, uint64_t generation, uint32_t code) const;

    bool _activation_requested = false;
    std::string _server_token;
    std::string _connection_info;
    std::string _server_property;
    /// Keys in the order of their bytes.
    std::map<std::string, uint32_t> _accept_states;
    int64_t _last_event_id = 0;
    ActivateCallback _activate_callback;
    MemberEventCallback _member_event_callback;
    PollTimer _member_timer;
    PollTimer _result_timer;
    /// Raised whenever polling stops, so that an answer to a request of the polling before is dropped.
    uint64_t _generation = 0;
};

} // namespace Quill
