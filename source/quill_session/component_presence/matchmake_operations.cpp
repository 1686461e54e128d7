// The matchmaking operations of presence: their checks in order, the requests that they send and what becomes of the
// answers. None of them changes the matchmaking record, which follows the backend's pushes, but create, which takes
// the requested settings at once.

#include "Presence/PresenceService.stub.h"
#include "quill_session/component_presence/presence_converters.h"
#include "quill_session/component_presence/quill_session_component_presence.h"

#include <algorithm>

namespace Quill {

using namespace Velda::Api::Presence;

namespace {

/// Two lists of variants are the same when each variant has the same value in both, in any order.
bool SameVariants(const Vector<GameVariantInfo>& one, const Vector<GameVariantInfo>& other)
{
    return one.size() == other.size() && std::ranges::all_of(one, [&](const GameVariantInfo& variant) {
               const auto found = std::ranges::find(other, variant.id, &GameVariantInfo::id);
               return found != other.end() && found->value == variant.value;
           });
}

// The checks of a change of the game session, in their order: presence connected, a game, and unless any member may
// make the change, its owner.
constexpr auto CONNECTED = &PresenceService::CheckPresenceConnected;
constexpr auto GAME = &PresenceService::CheckMatchmakeGame;
constexpr auto OWNER = &PresenceService::CheckMatchmakeOwner;

} // namespace

template <class Request, class Response>
uint32_t PresenceService::SendMatchmakeTagged(Method<Request, Response> method, Request request,
                                              std::function<void(const Response&)> answer, const CodeCallback& done)
{
    CallTag tag = 0;
    auto failed = [done](const dsDEFER_ERROR& failure) {
        if (done)
            done(failure.code);
    };
    const Error sent = SendRequest(method, std::move(request), {std::move(answer), std::move(failed)}, &tag);
    if (sent.IsError())
        return sent.code;
    matchmake->pendingRequestTag = tag;
    return SUCCESS;
}

template <class Request, class Response>
Error PresenceService::SendLongOperation(Method<Request, Response> method, Request request, ErrorCallback done)
{
    const ResultPair pair(std::move(done));
    return SendRequest(
        method, std::move(request),
        {[this, pair](const Response& response) { matchmake->OnLongOperationAnswer(pair, response.correlation_id()); },
         MakeOnErrorCallback(pair)});
}

Error PresenceService::matchmake_session_create(const MatchmakeCreateOptionsInfo& options, ErrorCallback done)
{
    if (Error refused = Checked("QUILL/PRESENCE/MATCHMAKE/session_create", CONNECTED); refused.IsError())
        return refused;

    MatchmakeSessionCreateRequest request;
    *request.mutable_options() = ToProtoMatchmakeCreateOptions(options);
    matchmake->settings = request.options().settings();
    return SendLongOperation(PresenceApi::MatchmakeSessionCreate, std::move(request), std::move(done));
}

Error PresenceService::matchmake_session_join(const std::string& session_id, ErrorCallback done)
{
    if (Error refused = Checked("QUILL/PRESENCE/MATCHMAKE/session_join", CONNECTED); refused.IsError())
        return refused;

    MatchmakeSessionJoinRequest request;
    request.set_session_id(session_id);
    return SendLongOperation(PresenceApi::MatchmakeSessionJoin, std::move(request), std::move(done));
}

uint32_t PresenceService::matchmake_session_leave(CodeCallback done)
{
    if (CheckPresenceConnected() != SUCCESS)
        return SDK_NOT_INITIALIZED;
    if (matchmake->IsBusy(true))
        return SDK_BUSY;
    if (matchmake->CheckMatchmakeGameState() != SUCCESS)
        return SDK_INVALID_STATE;

    return SendMatchmakeTagged<MatchmakeSessionLeaveRequest, MatchmakeSessionLeaveResponse>(
        PresenceApi::MatchmakeSessionLeave, {},
        [this, done](const MatchmakeSessionLeaveResponse& response) {
            matchmake->OnLeaveAnswer(done, response.correlation_id());
        },
        done);
}

Error PresenceService::matchmake_session_remove_members(const Vector<std::string>& user_ids, ErrorCallback done)
{
    if (Error refused = Checked("QUILL/PRESENCE/MATCHMAKE/session_remove_members", CONNECTED, GAME, OWNER);
        refused.IsError())
        return refused;

    MatchmakeSessionRemoveMembersRequest request;
    ToProtoStringList(user_ids, *request.mutable_user_id());
    return SendWithResult(*this, PresenceApi::MatchmakeSessionRemoveMembers, std::move(request),
                          ResultPair(std::move(done)));
}

Error PresenceService::matchmake_session_set_data(const std::string& data)
{
    if (Error refused = Checked("QUILL/PRESENCE/MATCHMAKE/session_set_data", CONNECTED, GAME, OWNER); refused.IsError())
        return refused;
    matchmake->dataRequester.SetWanted(data);
    return {};
}

Error PresenceService::matchmake_session_set_member_data(const std::string& data)
{
    if (Error refused = Checked("QUILL/PRESENCE/MATCHMAKE/session_set_member_data", CONNECTED, GAME); refused.IsError())
        return refused;
    matchmake->memberDataRequester.SetWanted(data);
    return {};
}

Error PresenceService::matchmake_session_set_owner(const std::string& user_id, ErrorCallback done)
{
    if (Error refused = Checked("QUILL/PRESENCE/MATCHMAKE/session_set_owner", CONNECTED, GAME, OWNER);
        refused.IsError())
        return refused;

    MatchmakeSessionSetOwnerRequest request;
    request.set_user_id(user_id);
    return SendWithResult(*this, PresenceApi::MatchmakeSessionSetOwner, std::move(request),
                          ResultPair(std::move(done)));
}

Error PresenceService::matchmake_session_set_settings(const SessionSettingsInfo& settings, ErrorCallback done)
{
    if (Error refused = Checked("QUILL/PRESENCE/MATCHMAKE/session_set_settings", CONNECTED, GAME, OWNER);
        refused.IsError())
        return refused;

    MatchmakeSessionSetSettingsRequest request;
    *request.mutable_settings() = ToProtoMatchmakeSessionSettings(settings);
    return SendWithResult(*this, PresenceApi::MatchmakeSessionSetSettings, std::move(request),
                          ResultPair(std::move(done)));
}

Error PresenceService::matchmake_session_set_variants(const Vector<GameVariantInfo>& variants)
{
    if (Error refused = Checked("QUILL/PRESENCE/MATCHMAKE/session_set_variants", CONNECTED, GAME, OWNER);
        refused.IsError())
        return refused;

    // The same variants in another order are the wanted value again, which the requester sends only if the backend
    // has confirmed others since.
    const Vector<GameVariantInfo>& wanted = matchmake->variantsRequester.GetWanted();
    matchmake->variantsRequester.SetWanted(SameVariants(variants, wanted) ? wanted : variants);
    return {};
}

uint32_t PresenceService::matchmake_start(const MatchmakeSearchOptionsInfo& options, CodeCallback done)
{
    if (CheckPresenceConnected() != SUCCESS)
        return SDK_NOT_INITIALIZED;
    if (matchmake->state != MATCHMAKE_STATE_NONE)
        return SDK_INVALID_STATE;
    if (matchmake->IsBusy(false))
        return SDK_BUSY;

    MatchmakeStartRequest request;
    *request.mutable_options() = ToProtoMatchmakeSearchOptions(options);
    return SendMatchmakeTagged<MatchmakeStartRequest, MatchmakeStartResponse>(
        PresenceApi::MatchmakeStart, std::move(request),
        [done](const MatchmakeStartResponse&) {
            if (done)
                done(SUCCESS);
        },
        done);
}

uint32_t PresenceService::matchmake_stop(CodeCallback done)
{
    if (CheckPresenceConnected() != SUCCESS)
        return SDK_NOT_INITIALIZED;
    if (matchmake->state == MATCHMAKE_STATE_NONE)
        return SDK_INVALID_STATE;
    if (matchmake->IsBusy(false))
        return SDK_BUSY;

    // The answer's correlation id is not read: a stop is complete with its answer.
    return SendMatchmakeTagged<MatchmakeStopRequest, MatchmakeStopResponse>(
        PresenceApi::MatchmakeStop, {},
        [done](const MatchmakeStopResponse&) {
            if (done)
                done(SUCCESS);
        },
        done);
}

void PresenceService::matchmake_subscribe_on_session_update(SessionUpdateCallback callback)
{
    matchmake->onSessionUpdate.callback = std::move(callback);
}

void PresenceService::matchmake_session_set_data_request(const Requester<std::string>& requester)
{
    if (FirstFailed(CONNECTED, GAME, OWNER) != SUCCESS)
        return;
    MatchmakeSessionSetDataRequest request;
    request.set_data(requester.GetWanted());
    SendWithResult(*this, PresenceApi::MatchmakeSessionSetData, std::move(request), {});
}

void PresenceService::matchmake_session_set_member_data_request(const Requester<std::string>& requester)
{
    if (FirstFailed(CONNECTED, GAME) != SUCCESS)
        return;
    MatchmakeSessionSetMemberDataRequest request;
    request.set_member_data(requester.GetWanted());
    SendWithResult(*this, PresenceApi::MatchmakeSessionSetMemberData, std::move(request), {});
}

void PresenceService::matchmake_session_set_variants_request(const Requester<Vector<GameVariantInfo>>& requester)
{
    if (FirstFailed(CONNECTED, GAME, OWNER) != SUCCESS)
        return;
    MatchmakeSessionSetVariantsRequest request;
    ToProtoGameVariants(requester.GetWanted(), *request.mutable_variants());
    SendWithResult(*this, PresenceApi::MatchmakeSessionSetVariants, std::move(request), {});
}

} // namespace Quill
