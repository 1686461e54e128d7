// A game server's part in its players' challenges. It fetches the counters of each registered player with the events
// that move them, turns the game's events into counter operations, and submits those in batches: once enough are
// pending, or once a period has passed. The backend applies the operations; the server never computes a value.

#pragma once

#include "Challenges/ChallengesContracts.pb.h"
#include "quill_session/service_client.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace Quill {

/// An attribute is a {name; value} pair.
struct quill_challenges_event
{
    std::string name;
    Vector<std::pair<std::string, std::string>> attributes;
};

struct quill_challenges_user_events
{
    std::string user_id;
    Vector<quill_challenges_event> events;
};

class ServerChallengesService final : public ServerServiceClient
{
public:
    explicit ServerChallengesService(AuthSessionServer& owner);

    /// In order, until an id is empty or registered already (also earlier in the list): then SDK_INVALID_PARAMETER,
    /// and the ids before it stay registered.
    ErrorCode RegisterUsers(const Texts& user_ids);
    /// In order, until an id is empty or not registered: then SDK_INVALID_PARAMETER. Operations that are pending for a
    /// removed user are still submitted.
    ErrorCode RemoveUsers(const Texts& user_ids);
    /// Always SUCCESS. Events of a user who is not registered, or whose counters have not arrived yet, produce
    /// nothing and are not kept.
    ErrorCode SubmitUserEvent(const Vector<quill_challenges_user_events>& records);

    // The session's hooks

    /// Once, when the session is made.
    void Initialize();
    /// Every tick of the session, in every state; it works only while the session is online.
    void Update();
    /// From the session's disconnect step: the last batch goes out, marked as the last, and all is forgotten.
    void FlushAndReset();
    /// When the session ends.
    void Terminate();

private:
    using Counters = google::protobuf::RepeatedPtrField<Velda::Api::Challenges::ChallengeCounterWithEvents>;
    using OperationLists = google::protobuf::RepeatedPtrField<Velda::Api::Challenges::ChallengeOperationList>;

    struct RegisteredChallengeUser
    {
        /// Once an answer for a request that named the user has arrived.
        bool fetched = false;
        Counters counters;
    };

    void Reset();
    void FetchCounters(const Channel& channel);
    void OnServerGetChallenges(const Texts& requested,
                               const Velda::Api::Challenges::ServerGetChallengesResponse& response);
    bool IsSubmissionDue() const;
    /// Sends every pending operation. The last batch may go out while the session is disconnecting.
    void SubmitCounters(bool forced);
    void AddOperation(const std::string& user_id, const std::string& counter_id,
                      const Velda::Api::Challenges::ChallengeEvent& definition);

    /// One list per user, in the order of each user's first pending operation.
    OperationLists pendingOperations;
    std::unordered_map<std::string, RegisteredChallengeUser> registeredUsers;
    /// Of the last calls started; none before the first.
    std::optional<CallTag> fetchCallTag;
    std::optional<CallTag> submitCallTag;
    /// Until the backend's first answer gives its own.
    int64_t flushCountCriteria = 25;
    /// 0 turns the period off.
    int64_t flushTimeCriteriaMs = 30000;
    /// Of the last submission; 0 is unset.
    uint64_t lastSubmitTick = 0;
};

} // namespace Quill
