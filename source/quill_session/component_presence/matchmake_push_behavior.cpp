// The matchmaking record: how session pushes change it, and how long operations meet their results, in either order.

#include "quill_session/component_presence/matchmake_push_behavior.h"

#include "quill_session/component_presence/presence_converters.h"
#include "quill_session/component_presence/quill_session_component_presence.h"

namespace Quill {

using Velda::Api::Presence::GAME_SESSION_ID_CHANGE_REASON_NONE;
using Velda::Api::Presence::MATCHMAKE_STATE_GAME;
using Velda::Api::Presence::MATCHMAKE_STATE_NONE;
using Velda::Api::Presence::MATCHMAKE_STATE_QUEUE;
using Velda::Api::Push::Presence::PresenceSessionMemberUpdate;

namespace {

constexpr const char* LONG_OPERATION_TEXT = "QUILL/PRESENCE/MATCHMAKE_LONG_OPERATION_CALLBACK";

/// That of an answer without a correlation id, which names nothing that a result could complete.
Error NoCorrelationId()
{
    return {SDK_INTERNAL_ERROR, LONG_OPERATION_TEXT};
}

constexpr MemberListLines SESSION_MEMBER_LINES{
    "QUILL/PRESENCE/MATCHMAKE_SESSION,ERROR: on member add, member with id '%s' already in session!",
    // "not in in" as studios know it from the log.
    "QUILL/PRESENCE/MATCHMAKE_SESSION,ERROR: on member remove, member with id '%s' not in in session!",
    "QUILL/PRESENCE/MATCHMAKE_SESSION,ERROR: on member update, member with id '%s' not in in session!"};

} // namespace

MatchmakePushBehavior::MatchmakePushBehavior(PresenceService& presence)
    : memberDataRequester([&presence](const Requester<std::string>& requester) {
          presence.matchmake_session_set_member_data_request(requester);
      }),
      dataRequester([&presence](const Requester<std::string>& requester) {
          presence.matchmake_session_set_data_request(requester);
      }),
      variantsRequester([&presence](const Requester<Vector<GameVariantInfo>>& requester) {
          presence.matchmake_session_set_variants_request(requester);
      }),
      owner(presence)
{
    ApplySessionUpdate({});
}

void MatchmakePushBehavior::Tick()
{
    memberDataRequester.SendIfDue();
    dataRequester.SendIfDue();
    variantsRequester.SendIfDue();
}

void MatchmakePushBehavior::Reset()
{
    members.clear();
    playListId.clear();
    sessionId.clear();
    state = MATCHMAKE_STATE_NONE;
    memberDataRequester.Clear();
    dataRequester.Clear();
    variantsRequester.Clear();
    // A leave whose result may never come now does not keep the next one busy. Its entry stays, so that a result
    // that comes still reaches its callback.
    leaveCorrelationId.clear();
}

void MatchmakePushBehavior::OnSessionPush(const PresenceSessionUpdate& update)
{
    if (owner.CheckPresenceConnected() != SUCCESS)
        return;

    state = update.state();
    ApplySessionUpdate(update);
    const quill_presence_matchmake_session_status_update_reasons reasons{static_cast<uint32_t>(update.id().reason())};
    onSessionUpdate.Call(GetStatus(), reasons);
}

void MatchmakePushBehavior::ApplySessionUpdate(const PresenceSessionUpdate& update)
{
    if (update.has_id() && update.id().reason() != GAME_SESSION_ID_CHANGE_REASON_NONE)
        sessionId = update.id().id();

    if (state != MATCHMAKE_STATE_GAME)
    {
        if (state == MATCHMAKE_STATE_QUEUE)
            playListId = update.queue_data().play_list_id();
        else
        {
            playListId.clear();
            settings.Clear();
        }
        memberDataRequester.Clear();
        dataRequester.Clear();
        variantsRequester.Clear();
        members.clear();
        return;
    }

    if (update.has_game_data())
    {
        const auto& game = update.game_data();
        if (game.has_data())
            dataRequester.Confirm(FromNullable(game.data()));
        if (game.has_play_list_id())
            playListId = FromNullable(game.play_list_id());
        if (game.has_settings())
            settings = game.settings();
        if (!game.variants().empty())
            variantsRequester.Confirm(ToVector(game.variants(), ToGameVariantInfo));
        ApplySessionMembersUpdate(game.members_update());
    }
    if (const auto local = members.find(owner.GetLocalUserId()); local != members.end())
        memberDataRequester.Confirm(local->second.data());
}

void MatchmakePushBehavior::ApplySessionMembersUpdate(
    const google::protobuf::RepeatedPtrField<PresenceSessionMemberUpdate>& updates)
{
    ApplyMemberList(
        members, updates, [](const PresenceSessionMemberUpdate& update) { return update.update_type(); },
        [](const PresenceSessionMemberUpdate& update) -> const SessionMember& { return update.member_data(); },
        SESSION_MEMBER_LINES);
}

void MatchmakePushBehavior::OnLongOperationResult(const LongOperationResultUpdate& result)
{
    if (result.correlation_id().empty())
        return;

    const Error error{static_cast<uint32_t>(result.result_code()), LONG_OPERATION_TEXT};
    if (const auto callbacks = longOperations.Complete(result.correlation_id(), true, error))
        callbacks->Call(error);
}

void MatchmakePushBehavior::OnLongOperationAnswer(const CallbackPair<void(const Error&)>& callbacks,
                                                  const std::string& correlationId)
{
    if (correlationId.empty())
        return callbacks.Call(NoCorrelationId());
    // A result that came first is delivered now, with its code.
    if (const auto early = longOperations.Register(correlationId, LongOperation(callbacks.callback)))
        callbacks.Call(*early);
}

void MatchmakePushBehavior::OnLeaveAnswer(const CodeCallback& callback, const std::string& correlationId)
{
    // The leave's own callback takes a code, and its result reaches it normalised.
    CallbackPair<void(const Error&)> callbacks;
    if (callback)
        callbacks.callback = [callback](const Error& error) { callback(error.NormalizedCode()); };
    leaveCorrelationId = correlationId;
    OnLongOperationAnswer(callbacks, correlationId);
}

bool MatchmakePushBehavior::IsBusy(bool leaving) const
{
    if (RequestTable::IsPending(pendingRequestTag))
        return true;
    return leaving && longOperations.IsPending(leaveCorrelationId);
}

ErrorCode MatchmakePushBehavior::CheckMatchmakeSessionOwner() const
{
    const auto local = members.find(owner.GetLocalUserId());
    return local != members.end() && local->second.is_owner() ? SUCCESS : SDK_NOT_AN_OWNER;
}

quill_presence_matchmake_session_status MatchmakePushBehavior::GetStatus() const
{
    quill_presence_matchmake_session_status status;
    status.play_list_id = playListId;
    status.state = static_cast<uint32_t>(state);
    status.session.id = sessionId;
    status.session.data = dataRequester.GetConfirmed();
    status.session.settings = ToSessionSettingsInfo(settings);
    status.session.variants = variantsRequester.GetConfirmed();
    status.session.members = ToVector(
        members, [this](const auto& entry) { return ToSessionMemberInfo(entry.second, owner.GetLocalUserId()); });
    return status;
}

} // namespace Quill
