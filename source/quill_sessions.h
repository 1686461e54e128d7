// The sessions that the game has created: the list that owns them, and the registry of their handles.

#pragma once

#include "quill_data_types/quill_endpoint_config.h"
#include "quill_os/quill_memory.h"
#include "quill_session/quill_auth_session_base.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Quill {

class AuthSessionClient;
class AuthSessionCustomDevString;
class AuthSessionKova;
class AuthSessionServer;
class AuthSessionVdsm;

struct PluginVersion
{
    std::string name;
    uint32_t major = 0;
    uint32_t minor = 0;
};

/// What the game gives for a new session.
struct SessionOptions
{
    using StateCallback =
        std::function<void(velda5_session* handle, uint32_t state, uint32_t code, const char* message)>;

    std::string title_secret;
    Vector<PluginVersion> plugins{};
    StateCallback state_callback{};
};

/// In the order of their creation. A session stays until the library ends.
class SessionList
{
public:
    /// Configures and initialises a session that has just been made. One that fails is logged and destroyed.
    bool Add(Owned<AuthSessionBase> session, const EndpointConfig& dispatcher, const SessionOptions& options);

    void Update();
    void QueueDisconnect(const char* message);
    void Term() noexcept;

private:
    Vector<Owned<AuthSessionBase>> _sessions;
};

/// The sessions that the exports can reach. It ends before they do, so their last callbacks find none of them.
struct ApiRegistry
{
    static constexpr std::size_t MAX_CLIENTS = 10;

    ApiRegistry() { clients.reserve(MAX_CLIENTS); }

    /// The position in `clients`, or -1. `handle` may be anything, and is never read through.
    int32_t IndexOfClient(const velda5_session* handle) const;

    Vector<AuthSessionClient*> clients;
    AuthSessionServer* server = nullptr;
    /// Linked to the server.
    AuthSessionVdsm* vdsm = nullptr;
    AuthSessionCustomDevString* custom_dev_string = nullptr;
    /// The studio's sessions, each apart from the platform's.
    AuthSessionKova* kova = nullptr;
    AuthSessionCustomDevString* kova_custom_dev_string = nullptr;
};

} // namespace Quill
