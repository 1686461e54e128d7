// The matchmaking part of presence: the local user's matchmaking state and the game session that the user queues for
// or plays in, as the backend last pushed them, the session-update subscription, the long operations (create, join,
// leave) that wait for their pushed results, and the three values that the game sets often. The record changes only
// through pushed updates; the operations that ask the backend for a change are the presence component's.

#pragma once

#include "Push/Presence/Presence.pb.h"
#include "http_client/http_request_grpc.h"
#include "quill_data_types/quill_error.h"
#include "quill_session/component_presence/matchmake_records.h"
#include "quill_session/component_presence/quill_session_component_presence_push_behavior.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace Quill {

class PresenceService;

using Velda::Api::Presence::MatchmakeState;
using Velda::Api::Push::Presence::LongOperationResultUpdate;
using Velda::Api::Push::Presence::PresenceSessionUpdate;

class MatchmakePushBehavior
{
public:
    using SessionUpdateCallback = std::function<void(const quill_presence_matchmake_session_status& status,
                                                     const quill_presence_matchmake_session_status_update_reasons&)>;
    /// Of a start, stop or leave: the code as it comes.
    using CodeCallback = std::function<void(uint32_t code)>;

    explicit MatchmakePushBehavior(PresenceService& presence);

    /// Each frame while presence is connected: sends the member data, the session data and the variants, when due.
    void Tick();
    /// Back to NONE. The long operations, the settings, the subscription and the last start, stop or leave stay.
    void Reset();

    /// An update of push type 3; applied only while presence is connected, and told to the subscription.
    void OnSessionPush(const PresenceSessionUpdate& update);
    /// The result of a long operation, from an update of push type 1, in any state of presence.
    void OnLongOperationResult(const LongOperationResultUpdate& result);

    /// The answers of create and join, and of leave, which name the operation's correlation id.
    void OnLongOperationAnswer(const CallbackPair<void(const Error&)>& callbacks, const std::string& correlationId);
    void OnLeaveAnswer(const CodeCallback& callback, const std::string& correlationId);

    /// The session as the backend last pushed it.
    quill_presence_matchmake_session_status GetStatus() const;

    // The checks of the matchmaking operations.

    ErrorCode CheckMatchmakeGameState() const
    {
        return state == Velda::Api::Presence::MATCHMAKE_STATE_GAME ? SUCCESS : SDK_INVALID_STATE;
    }
    ErrorCode CheckMatchmakeSessionOwner() const;
    /// A start, stop or leave is in flight, or a leave waits for its result.
    bool IsBusy(bool leaving) const;

    MatchmakeState state = Velda::Api::Presence::MATCHMAKE_STATE_NONE;
    /// The last start, stop or leave handed to the request table; none before the first, since every number is a tag.
    std::optional<CallTag> pendingRequestTag;
    /// The correlation id of the last leave answer; a reset empties it.
    std::string leaveCorrelationId;
    MatchmakeSessionSettings settings;
    CallbackPair<void(const quill_presence_matchmake_session_status&,
                      const quill_presence_matchmake_session_status_update_reasons&)>
        onSessionUpdate;
    using LongOperation = CorrelationRegistry<Error>::Pair;
    CorrelationRegistry<Error> longOperations{"QUILL/PRESENCE/MATCHMAKE_LONG_OPERATIONS"};

    Requester<std::string> memberDataRequester;
    /// Its confirmed value is the session data that the game sees.
    Requester<std::string> dataRequester;
    Requester<Vector<GameVariantInfo>> variantsRequester;

private:
    void ApplySessionUpdate(const PresenceSessionUpdate& update);
    void ApplySessionMembersUpdate(
        const google::protobuf::RepeatedPtrField<Velda::Api::Push::Presence::PresenceSessionMemberUpdate>& updates);

    PresenceService& owner;
    std::string sessionId;
    std::string playListId;
    /// By user id, in byte order.
    std::map<std::string, SessionMember> members;
};

} // namespace Quill
