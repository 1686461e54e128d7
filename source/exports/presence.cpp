// The exports of velda5/presence.h.

#include "velda5/presence.h"

#include "exports/callbacks.h"
#include "exports/guard.h"
#include "quill_session/component_presence/quill_session_component_presence.h"
#include "quill_session/quill_auth_session_client.h"

using namespace Quill;
using namespace vldv::converter;

void velda5_presence_connect(velda5_session* client, velda5_presence_state_callback state_callback,
                             const char* static_property)
{
    GuardSession(Client{client}, [&](AuthSessionClient& session) {
        session.GetPresence().connect(MakeClientStateThunk(client, state_callback), ToCppString(static_property));
    });
}

void velda5_presence_disconnect(velda5_session* client)
{
    GuardSession(Client{client}, [](AuthSessionClient& session) { session.GetPresence().disconnect(); });
}
