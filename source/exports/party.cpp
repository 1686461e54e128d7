// The exports of velda5/party.h.

#include "velda5/party.h"

#include "exports/callbacks.h"
#include "exports/presence_guard.h"

#include <utility>

using namespace Quill;
using namespace vldv::converter;

namespace {

PartySettingsInfo ToCppPartySettings(const velda5_party_settings& settings)
{
    return {.party_max_count = settings.party_max_count,
            .invite_delegation = settings.invite_delegation,
            .join_delegation = settings.join_delegation,
            .allowed_user_ids = {},
            .joinable = settings.joinable != 0,
            .disband_on_owner_leave = settings.disband_on_owner_leave != 0};
}

void FromCppPartyMember(velda5_party_member& record, const PartyMemberInfo& member)
{
    FromCpp(&record.user_id, member.user_id);
    FromCpp(&record.data, member.data);
    FromCpp(&record.static_data, member.static_data);
    record.is_owner = member.is_owner;
    record.sort_index = member.sort_index;
    record.is_local = member.is_local;
}

void FromCppPartyStatus(velda5_party_status& record, const quill_presence_squad_status& status)
{
    FromCpp(&record.id, status.id);
    FromCpp(&record.data, status.data);
    FromCpp(&record.join_code, status.join_code);
    record.party_max_count = status.settings.party_max_count;
    record.invite_delegation = status.settings.invite_delegation;
    record.join_delegation = status.settings.join_delegation;
    record.joinable = status.settings.joinable;
    record.disband_on_owner_leave = status.settings.disband_on_owner_leave;
    FromCppArray({&record.members, &record.members_count}, status.members, FromCppPartyMember);
}

void ReleasePartyStatus(velda5_party_status& record)
{
    FreeCString(&record.id);
    FreeCString(&record.data);
    FreeCString(&record.join_code);
    ReleaseArray(record.members, record.members_count, [](const velda5_party_member& member) {
        ReleaseCStringTriple(std::tie(member.user_id, member.data, member.static_data));
    });
}

void ReleaseStringArray(velda5_string_array& record)
{
    ReleaseArray(record.items, record.count, ReleaseCString);
}

velda5_party_status* MakePartyStatus(const quill_presence_squad_status& status)
{
    return MakeRecord<velda5_party_status>([&](velda5_party_status& record) { FromCppPartyStatus(record, status); },
                                           ReleasePartyStatus);
}

velda5_string_array* MakeStringArray(const Vector<std::string>& texts)
{
    return MakeItems(texts, FromCppString, ReleaseStringArray);
}

/// One of the party's lists of users. Never null, unless memory has run out: without a client it is empty.
velda5_string_array* GetUserList(velda5_session* client, Vector<std::string> (PresenceInterface::*list)() const)
{
    return GuardPresence(client, RefuseWithRecord<velda5_string_array>{[] { return MakeStringArray({}); }},
                         [&](PresenceInterface& presence) { return MakeStringArray((presence.*list)()); });
}

/// What the presence interface takes for one of the game's user callbacks.
PresenceInterface::UserSubscription MakeUserThunk(velda5_session* client, velda5_party_user_callback callback)
{
    if (!callback)
        return nullptr;
    return [client, callback](const std::string& user_id) { callback(client, user_id.c_str()); };
}

} // namespace

uint32_t velda5_party_create(velda5_session* client, const velda5_party_create_params* params,
                             const velda5_result_callback* callback)
{
    return GuardPresence(client, [&](PresenceInterface& presence) {
        if (!params)
            return Error(SDK_INVALID_PARAMETER, "QUILL/PRESENCE/PARTY/create");
        const PartyCreateParamsInfo info{.settings = ToCppPartySettings(params->settings),
                                         .data = ToCppString(params->data),
                                         .member_data = ToCppString(params->member_data)};
        return presence.party_create(info, MakeResultThunk(callback));
    });
}

uint32_t velda5_party_disband(velda5_session* client, const velda5_result_callback* callback)
{
    return GuardPresence(
        client, [&](PresenceInterface& presence) { return presence.party_disband(MakeResultThunk(callback)); });
}

uint32_t velda5_party_invite_send(velda5_session* client, const char* user_id, const velda5_result_callback* callback)
{
    return GuardPresence(client, [&](PresenceInterface& presence) {
        return presence.party_invite_send(ToCppString(user_id), MakeResultThunk(callback), nullptr);
    });
}

uint32_t velda5_party_invite_revoke(velda5_session* client, const char* user_id, const velda5_result_callback* callback)
{
    return GuardPresence(client, [&](PresenceInterface& presence) {
        return presence.party_invite_revoke(ToCppString(user_id), MakeResultThunk(callback), nullptr);
    });
}

uint32_t velda5_party_invite_accept(velda5_session* client, const char* user_id, const velda5_result_callback* callback)
{
    return GuardPresence(client, [&](PresenceInterface& presence) {
        return presence.party_invite_accept(ToCppString(user_id), MakeResultThunk(callback), nullptr);
    });
}

uint32_t velda5_party_invite_reject(velda5_session* client, const char* user_id, const velda5_result_callback* callback)
{
    return GuardPresence(client, [&](PresenceInterface& presence) {
        return presence.party_invite_reject(ToCppString(user_id), MakeResultThunk(callback), nullptr);
    });
}

uint32_t velda5_party_remove_member(velda5_session* client, const char* user_id, const velda5_result_callback* callback)
{
    return GuardPresence(client, [&](PresenceInterface& presence) {
        return presence.party_remove_member(ToCppString(user_id), MakeResultThunk(callback));
    });
}

uint32_t velda5_party_set_leader(velda5_session* client, const char* user_id, const velda5_result_callback* callback)
{
    return GuardPresence(client, [&](PresenceInterface& presence) {
        return presence.party_set_owner(ToCppString(user_id), MakeResultThunk(callback));
    });
}

uint32_t velda5_party_set_settings(velda5_session* client, const velda5_party_settings* settings,
                                   const velda5_result_callback* callback)
{
    return GuardPresence(client, [&](PresenceInterface& presence) {
        if (!settings)
            return Error(SDK_INVALID_PARAMETER, "QUILL/PRESENCE/PARTY/set_settings");
        return presence.party_set_settings(ToCppPartySettings(*settings), MakeResultThunk(callback));
    });
}

uint32_t velda5_party_set_data(velda5_session* client, const char* data)
{
    return GuardPresence(client,
                         [&](PresenceInterface& presence) { return presence.party_set_data(ToCppString(data)); });
}

uint32_t velda5_party_set_member_data(velda5_session* client, const char* data)
{
    return GuardPresence(
        client, [&](PresenceInterface& presence) { return presence.party_set_member_data(ToCppString(data)); });
}

uint32_t velda5_party_join_code_generate(velda5_session* client, const velda5_result_callback* callback)
{
    return GuardPresence(client, [&](PresenceInterface& presence) {
        return presence.party_generate_join_code(MakeResultThunk(callback));
    });
}

uint32_t velda5_party_join_code_reset(velda5_session* client, const velda5_result_callback* callback)
{
    return GuardPresence(client, [&](PresenceInterface& presence) {
        return presence.party_revert_join_code(MakeResultThunk(callback));
    });
}

uint32_t velda5_party_join_code_use(velda5_session* client, const char* join_code,
                                    const velda5_result_callback* callback)
{
    return GuardPresence(client, [&](PresenceInterface& presence) {
        return presence.party_use_join_code(ToCppString(join_code), MakeResultThunk(callback));
    });
}

uint32_t velda5_party_leave(velda5_session* client, const velda5_result_callback* callback)
{
    return GuardPresence(client,
                         [&](PresenceInterface& presence) { return presence.party_leave(MakeResultThunk(callback)); });
}

uint32_t velda5_party_join(velda5_session* client, const char* user_id, const velda5_result_callback* callback)
{
    return GuardPresence(client, [&](PresenceInterface& presence) {
        return presence.party_join(ToCppString(user_id), MakeResultThunk(callback));
    });
}

velda5_party_status* velda5_party_get_status(velda5_session* client)
{
    return GuardPresence(client, RefuseWith<velda5_party_status*>{nullptr},
                         [](PresenceInterface& presence) { return MakePartyStatus(presence.party_get_status()); });
}

velda5_string_array* velda5_party_get_invited_users(velda5_session* client)
{
    return GetUserList(client, &PresenceInterface::party_get_invited_users);
}

velda5_string_array* velda5_party_get_received_invites(velda5_session* client)
{
    return GetUserList(client, &PresenceInterface::party_get_received_invites);
}

void velda5_party_subscribe_on_get_invite(velda5_session* client, velda5_party_user_callback callback)
{
    GuardPresence(client, [&](PresenceInterface& presence) {
        presence.party_subscribe_on_get_invite(MakeUserThunk(client, callback));
    });
}

void velda5_party_subscribe_on_get_revoke(velda5_session* client, velda5_party_user_callback callback)
{
    GuardPresence(client, [&](PresenceInterface& presence) {
        presence.party_subscribe_on_get_revoke(MakeUserThunk(client, callback));
    });
}

void velda5_party_subscribe_on_invite_accept_confirmed(velda5_session* client, velda5_party_user_callback callback)
{
    GuardPresence(client, [&](PresenceInterface& presence) {
        presence.party_subscribe_on_invite_accept_confirmed(MakeUserThunk(client, callback));
    });
}

void velda5_party_subscribe_on_invite_reject_confirmed(velda5_session* client, velda5_party_user_callback callback)
{
    GuardPresence(client, [&](PresenceInterface& presence) {
        presence.party_subscribe_on_invite_reject_confirmed(MakeUserThunk(client, callback));
    });
}

void velda5_party_subscribe_on_get_invite_answer(velda5_session* client, velda5_party_invite_answer_callback callback)
{
    GuardPresence(client, [&](PresenceInterface& presence) {
        if (!callback)
            return presence.party_subscribe_on_get_invite_answer(nullptr);
        presence.party_subscribe_on_get_invite_answer(
            [client, callback](const std::string& user_id, SQUAD_INVITE_ANSWER answer) {
                callback(client, user_id.c_str(), answer);
            });
    });
}

void velda5_party_subscribe_on_party_update(velda5_session* client, velda5_party_update_callback callback)
{
    GuardPresence(client, [&](PresenceInterface& presence) {
        if (!callback)
            return presence.party_subscribe_on_party_update(nullptr);
        presence.party_subscribe_on_party_update([client, callback](const quill_presence_squad_status& status) {
            // Without memory for the record the notice is lost, as it would be for any other record.
            if (velda5_party_status* record = MakePartyStatus(status))
                callback(client, record);
        });
    });
}

void velda5_release_party_status(velda5_party_status** status)
{
    Guard([record = TakeAt(status)] { ReleaseRecord(record, ReleasePartyStatus); });
}

void velda5_release_string_array(velda5_string_array** array)
{
    Guard([record = TakeAt(array)] { ReleaseRecord(record, ReleaseStringArray); });
}
