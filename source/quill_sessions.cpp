// Creates, drives and ends the sessions.

#include "quill_sessions.h"

#include "quill_session/quill_auth_session_client.h"

#include <algorithm>
#include <utility>

namespace Quill {

bool SessionList::Add(Owned<AuthSessionBase> session, const EndpointConfig& dispatcher, const SessionOptions& options)
{
    for (const PluginVersion& plugin : options.plugins)
    {
        if (session->AddPluginVersion(plugin.name, plugin.major, plugin.minor) != SUCCESS)
        {
            // Studios search their logs for this spelling.
            q3l_log("QUILL/CORE,ERROR: invlid plugin specification!");
            return false;
        }
    }

    if (session->Initialize(dispatcher) != SUCCESS)
    {
        q3l_log("QUILL/CORE,ERROR: authorization init failed!");
        return false;
    }

    if (options.state_callback)
    {
        session->SetStateChangeCallback([callback = options.state_callback, handle = session.get()](
                                            VELDA5_SERVICE_STATE state, uint32_t code, const char* message) {
            callback(handle, static_cast<uint32_t>(state), code, message);
        });
    }
    _sessions.push_back(std::move(session));
    return true;
}

void SessionList::Update()
{
    // By index, because a callback may create a session. NOLINTNEXTLINE(modernize-loop-convert)
    for (std::size_t index = 0; index < _sessions.size(); ++index)
        BestEffort([&] { _sessions[index]->Update(); });
}

void SessionList::QueueDisconnect(const char* message)
{
    for (const auto& session : _sessions)
        session->QueueDisconnect(SUCCESS, message);
}

void SessionList::Term() noexcept
{
    for (const auto& session : _sessions)
        session->Term();
    _sessions.clear();
}

int32_t ApiRegistry::IndexOfClient(const velda5_session* handle) const
{
    const auto found = std::ranges::find_if(clients, [&](const velda5_session* client) { return client == handle; });
    return found != clients.end() ? static_cast<int32_t>(found - clients.begin()) : -1;
}

} // namespace Quill
