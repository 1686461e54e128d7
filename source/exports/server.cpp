// The exports of velda5/server.h.

#include "velda5/server.h"

#include "exports/callbacks.h"
#include "exports/guard.h"
#include "quill_session/component_session_control/quill_session_component_session_control_server.h"
#include "quill_session/quill_auth_session_server.h"
#include "quill_session/quill_auth_session_vdsm.h"

using namespace Quill;
using namespace vldv::converter;

namespace {

// Lets the game host a session on a server. Activation hands over two callbacks, one for its
// outcome and one for events about clients, and then reaches the backend either with a ticket and
// an endpoint or through the server manager. After that the game accepts or rejects clients by key
// and at last finishes the session. Each client event arrives as a record that the game owns and
// gives back through velda5_release_client_data, which frees its fields with this function.
void ReleaseClientDataFields(velda5_client_data& record)
{
    ReleaseKeyInfo(record);
    FreeCString(&record.user_identity);
    FreeCString(&record.client_key);
}

// Gathers the separate arguments of an event into one record. The two texts and the key info have
// their counterparts in ReleaseClientDataFields, while the event type is a plain number.
void FromCppClientData(velda5_client_data& record, const std::string& user_identity, const std::string& key,
                       const KeyContainerRecord& key_info, uint32_t event_type)
{
    FromCpp(&record.user_identity, user_identity);
    FromCpp(&record.client_key, key);
    record.event_type = event_type;
    FromCppKeyInfo(record, key_info);
}

ActivateCallback MakeActivateThunk(velda5_server_simple_activate_callback callback)
{
    // A lambda around a null function would look like a usable callback and crash when called, so
    // null is passed on as null.
    if (!callback)
        return nullptr;
    return [callback](const std::string& kernel_session_id, const std::string& server_data, const Error& error) {
        // The texts are lent, not given: the pointers are good only during the callback, and a
        // game that needs them later has to copy them.
        callback(kernel_session_id.c_str(), server_data.c_str(), error.NormalizedCode(), error.text.c_str());
    };
}

/// Without memory for the record the event is dropped, as it would be without a callback.
MemberEventCallback MakeMemberEventThunk(velda5_server_simple_client_callback callback)
{
    if (!callback)
        return nullptr;
    return [callback](const std::string& user_identity, const std::string& key, const KeyContainerRecord& key_info,
                      uint32_t event_type) {
        // Holds the event's arguments by reference, so it may be used only while this event is
        // being handled.
        const auto fill = [&](velda5_client_data& record) {
            FromCppClientData(record, user_identity, key, key_info, event_type);
        };
        if (velda5_client_data* record = MakeRecord(fill, ReleaseClientDataFields))
            callback(record);
    };
}

/// What both ways to activate do first.
void RequestActivation(AuthSessionServer& session, const velda5_server_simple_activate_info& info)
{
    // Returns nothing: the outcome of the activation reaches the game through activate_callback
    // alone, not through the code of the export.
    session.GetSessionControl().Activate(MakeActivateThunk(info.activate_callback),
                                         MakeMemberEventThunk(info.client_callback), ToCppString(info.connection_info),
                                         ToCppString(info.server_property));
}

/// The server, when the registry also has the manager.
AuthSessionServer* FindServerWithManager(const ApiRegistry& registry)
{
    // With a server but no manager this gives null, and the caller is refused as if there were no
    // server.
    return registry.vdsm ? registry.server : nullptr;
}

} // namespace

uint32_t velda5_server_simple_activate_ticket(const velda5_server_simple_activate_info* info,
                                              const velda5_server_simple_ticket_info* ticket)
{
    return GuardSession(&ApiRegistry::server, [&](AuthSessionServer& session) {
        // Both pointers are checked before the activation is requested, so a missing ticket does
        // not leave one begun without an endpoint.
        if (!info || !ticket)
            return SDK_INVALID_PARAMETER;
        RequestActivation(session, *info);
        // Any flag but 0 is secured, so that no value sends the ticket and the title's secret in the clear.
        return session.ConfigureAuthEndpoint(ToCppString(ticket->velda_auth_ticket), ToCppString(ticket->server_token),
                                             ToCppString(ticket->auth_ip), ticket->auth_port,
                                             ticket->auth_secured != 0);
    });
}

uint32_t velda5_server_simple_activate_vdsm(const velda5_server_simple_activate_info* info)
{
    // The finder has already refused when there is no manager, and that is why the lambda can
    // dereference the registry's vdsm without a check.
    return GuardSession(FindServerWithManager, [&](AuthSessionServer& session) {
        if (!info)
            return SDK_INVALID_PARAMETER;
        // Found before the activation's callback, which may run at once, and end the library.
        AuthSessionVdsm& manager = *GetApiRegistry()->vdsm;
        RequestActivation(session, *info);
        return manager.Connect();
    });
}

void velda5_server_simple_client_accept(const char* client_key)
{
    // Returns no code, so the game is not told when there is no server to accept the client.
    GuardSession(&ApiRegistry::server,
                 [&](AuthSessionServer& session) { session.GetSessionControl().AcceptClient(OrEmpty(client_key)); });
}

void velda5_server_simple_client_reject(const char* client_key)
{
    GuardSession(&ApiRegistry::server,
                 [&](AuthSessionServer& session) { session.GetSessionControl().RejectClient(OrEmpty(client_key)); });
}

uint32_t velda5_server_simple_finish_session(void* context, velda5_server_simple_finish_callback callback)
{
    return GuardSession(&ApiRegistry::server, [&](AuthSessionServer& session) {
        // Stays empty when the game gives no callback. The session is finished all the same, and
        // the returned code is then all the game learns.
        ErrorCallback done;
        if (callback)
            done = [callback, context](const Error& error) { callback(context, error.NormalizedCode()); };
        // The context is held as a bare pointer inside the callback, so what it points to has to
        // last until the callback has run.
        return session.GetSessionControl().FinishSession(std::move(done));
    });
}

void velda5_release_client_data(velda5_client_data* data)
{
    // Takes the record itself and not the address of the game's pointer, so that pointer keeps its
    // old value and must not be released a second time.
    Guard([&] { ReleaseRecord(data, ReleaseClientDataFields); });
}
