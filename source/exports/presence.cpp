// The exports of velda5/presence.h.

#include "velda5/presence.h"

#include "exports/callbacks.h"
#include "exports/presence_guard.h"
#include "exports/session_records.h"

using namespace Quill;
using namespace vldv::converter;

// Gives the game a C interface to the presence of a client's session. The calls that need a
// presence go through GuardPresence, which finds it from the handle and runs a small lambda on it.
// Arguments are turned into C++ values on the way in, and results into C records on the way out.
// Such a record, whether returned or given to a callback, then belongs to the game, which hands it
// back through one of the two release exports at the end. Each of those walks the record with the
// same function that was paired with its filling.
void velda5_presence_connect(velda5_session* client, velda5_presence_state_callback state_callback,
                             const char* static_property)
{
    GuardPresence(client, [&](PresenceService& presence) {
        presence.connect(MakeClientStateThunk(client, state_callback), ToCppString(static_property));
    });
}

void velda5_presence_disconnect(velda5_session* client)
{
    GuardPresence(client, [](PresenceService& presence) { presence.disconnect(); });
}

namespace {

// Whatever this allocates, ReleaseUserPresenceFields has to free. A new text or array in the
// record needs a line in both.
void FromCppUserPresence(velda5_presence_user_presence_data& record, const quill_presence_user_presence_data& data)
{
    FromCpp(&record.user_id, data.user_id);
    record.is_online = data.is_online;
    record.is_invitable = data.is_invitable;
    FromCpp(&record.static_data, data.static_data);
    // The pointer and its count are filled as a pair, and the release later walks the sessions by
    // that stored count.
    FromCppArray({&record.sessions, &record.sessions_count}, data.sessions, FromCppSessionData);
}

// Frees what the record owns but not the record itself, so it serves both for a single record and
// for an element of a users array.
void ReleaseUserPresenceFields(velda5_presence_user_presence_data& record)
{
    FreeCString(&record.user_id);
    FreeCString(&record.static_data);
    ReleaseArray(record.sessions, record.sessions_count, ReleaseSessionData);
}

void ReleaseUsersPresenceFields(velda5_presence_users_presence& record)
{
    ReleaseArray(record.users, record.users_count, ReleaseUserPresenceFields);
}

/// Null if there is no memory for it.
velda5_presence_user_presence_data* MakeUserPresence(const quill_presence_user_presence_data& data)
{
    return MakeRecord<velda5_presence_user_presence_data>(
        [&](velda5_presence_user_presence_data& record) { FromCppUserPresence(record, data); },
        ReleaseUserPresenceFields);
}

UsersPresenceCallback MakeUsersPresenceThunk(const velda5_presence_users_presence_callback* callback)
{
    // Both the struct and the function in it may be null, and either gives a null thunk.
    if (!callback || !callback->function)
        return nullptr;
    // The context and the function are copied out of the struct, so the game's struct need not
    // outlive this call. What the context points to must last until the answer comes.
    return
        [context = callback->context, function = callback->function](const Error& error, const UsersPresence& users) {
            // The list is built whatever the error says, so a failed request can still hand over a
            // record that has to be released.
            auto* record = MakeRecord<velda5_presence_users_presence>(
                [&](velda5_presence_users_presence& list) {
                    FromCppArray({&list.users, &list.users_count}, users, FromCppUserPresence);
                },
                ReleaseUsersPresenceFields);
            // With no record, the out-of-memory code takes the place of the request's own, so the
            // game can tell a lost list from an answered request.
            function(record ? static_cast<uint32_t>(error.NormalizedCode()) : OutOfMemory().code, context, record);
        };
}

UserPresenceUpdateCallback MakeUserPresenceUpdateThunk(velda5_session* client,
                                                       velda5_presence_user_presence_data_update_callback callback)
{
    if (!callback)
        return nullptr;
    // The handle is kept as a bare pointer and only passed back to the callback. It is not looked
    // up again when an update arrives.
    return [client, callback](const quill_presence_user_presence_data& data) {
        // Without memory for the record, the game is not told of this one.
        if (velda5_presence_user_presence_data* record = MakeUserPresence(data))
            callback(client, record);
    };
}

} // namespace

uint32_t velda5_presence_get_users_presence_data(velda5_session* client, const char* const* user_ids,
                                                 uint64_t user_ids_count,
                                                 const velda5_presence_users_presence_callback* callback)
{
    return GuardPresence(client, [&](PresenceService& presence) {
        // The returned code is about making the request. The users themselves come later to the
        // callback, or nowhere if the thunk is null.
        return presence.get_users_presence_status(ToCppArray(user_ids, user_ids_count, ToCppString),
                                                  MakeUsersPresenceThunk(callback));
    });
}

velda5_presence_user_presence_data* velda5_presence_retrieve_cached_user_presence_data(velda5_session* client,
                                                                                       const char* user_id)
{
    // A pointer cannot carry a code, so null has to be named as the refusal. The game sees the
    // same null for a bad handle, a null user id, a user who is not cached and a lack of memory.
    return GuardPresence(client, RefuseWith<velda5_presence_user_presence_data*>{nullptr},
                         [&](PresenceService& presence) -> velda5_presence_user_presence_data* {
                             // The id is passed on as it is, without ToCppString, so null has to
                             // be stopped here.
                             if (!user_id)
                                 return nullptr;
                             const CachedPresenceLookup cached = presence.retrieve_cached_user_presence_data(user_id);
                             return cached.has_data ? MakeUserPresence(cached.data) : nullptr;
                         });
}

void velda5_presence_subscribe_user_presence_data_update(velda5_session* client,
                                                         velda5_presence_user_presence_data_update_callback callback)
{
    GuardPresence(client, [&](PresenceService& presence) {
        presence.subscribe_user_presence_data_update(MakeUserPresenceUpdateThunk(client, callback));
    });
}

void velda5_release_presence_user_presence_data(velda5_presence_user_presence_data** data)
{
    // TakeAt runs while the lambda is being made, before Guard is entered, and the lambda then
    // holds the record's pointer by value.
    Guard([record = TakeAt(data)] { ReleaseRecord(record, ReleaseUserPresenceFields); });
}

void velda5_release_presence_users_presence(velda5_presence_users_presence** users)
{
    Guard([record = TakeAt(users)] { ReleaseRecord(record, ReleaseUsersPresenceFields); });
}
