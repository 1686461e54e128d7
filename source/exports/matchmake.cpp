// The exports of velda5/matchmake.h. Start, stop and leave hand the game their codes as they come; the others
// normalise theirs, as the rest of presence does.

#include "velda5/matchmake.h"

#include "exports/callbacks.h"
#include "exports/presence_guard.h"
#include "exports/session_records.h"

using namespace Quill;
using namespace vldv::converter;

namespace {

void ReleaseStatusFields(velda5_matchmake_session_status& record)
{
    ReleaseSessionData(record.session);
    FreeCString(&record.play_list_id);
}

/// Null if there is no memory for it.
velda5_matchmake_session_status* FromCppSessionStatus(const quill_presence_matchmake_session_status& status)
{
    return MakeRecord(
        [&](velda5_matchmake_session_status& record) {
            FromCppSessionData(record.session, status.session);
            FromCpp(&record.play_list_id, status.play_list_id);
            record.state = status.state;
        },
        ReleaseStatusFields);
}

/// The empty status, whose texts are empty as those of every status are.
velda5_matchmake_session_status g_no_status_abandoned{
    .session = {"", "", 0, 0, 0, nullptr, 0, nullptr, 0}, .play_list_id = "", .state = VELDA5_MATCHMAKE_STATE_NONE};

/// For the start, stop and leave, whose codes reach the game unchanged.
MatchmakePushBehavior::CodeCallback MakeCodeThunk(const velda5_result_callback* record)
{
    if (!record || !record->function)
        return nullptr;
    return [function = record->function, context = record->context](uint32_t code) { function(code, context); };
}

MatchmakePushBehavior::SessionUpdateCallback MakeSessionUpdateThunk(velda5_session* client,
                                                                    velda5_matchmake_session_update_callback callback)
{
    if (!callback)
        return nullptr;
    return [client, callback](const quill_presence_matchmake_session_status& status,
                              const quill_presence_matchmake_session_status_update_reasons& reasons) {
        callback(client, FromCppSessionStatus(status), reasons.reason);
    };
}

SessionSettingsInfo ToSessionSettings(const velda5_matchmake_session_settings& settings)
{
    return {.max_players = settings.max_players,
            .jip = settings.jip,
            .join_delegation = settings.join_delegation,
            .allowed_user_ids = {}};
}

MatchmakeSessionOptionsInfo ToSessionOptions(const velda5_matchmake_session_options& options)
{
    return {.playlist_id = ToCppString(options.play_list_id),
            .pings = ToCppArray(options.pings, options.pings_count, [](const velda5_matchmake_dc_ping& ping) {
                return DCPingInfo{ToCppString(ping.name), ping.ping};
            })};
}

Vector<GameVariantInfo> ToVariants(const velda5_matchmake_variant* variants, uint64_t count)
{
    return ToCppArray(variants, count, [](const velda5_matchmake_variant& variant) {
        return GameVariantInfo{ToCppString(variant.id), ToCppString(variant.value)};
    });
}

} // namespace

uint32_t velda5_matchmake_start(velda5_session* client, const velda5_matchmake_start_params* params,
                                const velda5_result_callback* callback)
{
    return GuardPresence(client, RefuseCode{}, [&](PresenceService& presence) -> uint32_t {
        if (!params)
            return SDK_INVALID_PARAMETER;
        const MatchmakeSearchOptionsInfo options{
            .options = ToSessionOptions(params->options),
            .variants = ToCppArray(params->queue_variants, params->queue_variants_count,
                                   [](const velda5_matchmake_queue_variants& variant) {
                                       auto [id, values] = ToCppKeyValues(variant);
                                       return QueueVariantsInfo{std::move(id), std::move(values)};
                                   })};
        return presence.matchmake_start(options, MakeCodeThunk(callback));
    });
}

uint32_t velda5_matchmake_stop(velda5_session* client, const velda5_result_callback* callback)
{
    return GuardPresence(client, RefuseCode{},
                         [&](PresenceService& presence) { return presence.matchmake_stop(MakeCodeThunk(callback)); });
}

uint32_t velda5_matchmake_session_create(velda5_session* client, const velda5_matchmake_session_create_params* params,
                                         const velda5_result_callback* callback)
{
    return GuardPresence(client, [&](PresenceService& presence) -> Error {
        if (!params)
            return {SDK_INVALID_PARAMETER, "QUILL/PRESENCE/MATCHMAKE/session_create"};
        const MatchmakeCreateOptionsInfo options{.options = ToSessionOptions(params->options),
                                                 .settings = ToSessionSettings(params->settings),
                                                 .variants = ToVariants(params->variants, params->variants_count)};
        return presence.matchmake_session_create(options, MakeResultThunk(callback));
    });
}

uint32_t velda5_matchmake_session_join(velda5_session* client, const char* session_id,
                                       const velda5_result_callback* callback)
{
    return GuardPresence(client, [&](PresenceService& presence) {
        return presence.matchmake_session_join(ToCppString(session_id), MakeResultThunk(callback));
    });
}

uint32_t velda5_matchmake_session_leave(velda5_session* client, const velda5_result_callback* callback)
{
    return GuardPresence(client, RefuseCode{}, [&](PresenceService& presence) {
        return presence.matchmake_session_leave(MakeCodeThunk(callback));
    });
}

uint32_t velda5_matchmake_session_remove_members(velda5_session* client, const char* const* user_ids, uint64_t count,
                                                 const velda5_result_callback* callback)
{
    return GuardPresence(client, [&](PresenceService& presence) {
        return presence.matchmake_session_remove_members(ToCppArray(user_ids, count, ToCppString),
                                                         MakeResultThunk(callback));
    });
}

uint32_t velda5_matchmake_session_set_data(velda5_session* client, const char* data)
{
    return GuardPresence(
        client, [&](PresenceService& presence) { return presence.matchmake_session_set_data(ToCppString(data)); });
}

uint32_t velda5_matchmake_session_set_member_data(velda5_session* client, const char* data)
{
    return GuardPresence(client, [&](PresenceService& presence) {
        return presence.matchmake_session_set_member_data(ToCppString(data));
    });
}

uint32_t velda5_matchmake_session_set_owner(velda5_session* client, const char* user_id,
                                            const velda5_result_callback* callback)
{
    return GuardPresence(client, [&](PresenceService& presence) {
        return presence.matchmake_session_set_owner(ToCppString(user_id), MakeResultThunk(callback));
    });
}

uint32_t velda5_matchmake_session_set_settings(velda5_session* client,
                                               const velda5_matchmake_session_settings* settings,
                                               const velda5_result_callback* callback)
{
    return GuardPresence(client, [&](PresenceService& presence) -> Error {
        if (!settings)
            return {SDK_INVALID_PARAMETER, "QUILL/PRESENCE/MATCHMAKE/session_set_settings"};
        return presence.matchmake_session_set_settings(ToSessionSettings(*settings), MakeResultThunk(callback));
    });
}

uint32_t velda5_matchmake_session_set_variants(velda5_session* client, const velda5_matchmake_variant* variants,
                                               uint64_t count)
{
    return GuardPresence(client, [&](PresenceService& presence) {
        return presence.matchmake_session_set_variants(ToVariants(variants, count));
    });
}

void velda5_matchmake_subscribe_on_session_update(velda5_session* client,
                                                  velda5_matchmake_session_update_callback callback)
{
    GuardPresence(client, [&](PresenceService& presence) {
        presence.matchmake_subscribe_on_session_update(MakeSessionUpdateThunk(client, callback));
    });
}

velda5_matchmake_session_status* velda5_matchmake_session_get_status(velda5_session* client)
{
    return GuardPresence(
        client,
        RefuseWithRecord<velda5_matchmake_session_status>{[] { return FromCppSessionStatus({}); },
                                                          &g_no_status_abandoned},
        [](PresenceService& presence) { return FromCppSessionStatus(presence.matchmake_session_get_status()); });
}

void velda5_release_matchmake_session_status(velda5_matchmake_session_status** status)
{
    Guard([record = TakeAt(status)] { ReleaseRecord(record, ReleaseStatusFields); });
}
