// The session of one player with the studio's services: the studio's sign-in, and the studio's components, which the
// session owns and drives itself rather than through the base's list of components.

#pragma once

#include "quill_os/quill_memory.h"
#include "quill_session/quill_auth_session_user.h"

namespace Quill {

// Components: their classes.
class AccountInterface;
class AccountService;
class KovaTelemetrySender;

class AuthSessionKova final : public AuthSessionUser
{
public:
    explicit AuthSessionKova(SessionIdentity identity);
    ~AuthSessionKova() override;

    /// Creates the components, in this order: account, banner, entitlement, cross-save, telemetry sender.
    ErrorCode Initialize(const EndpointConfig& dispatcher) override;
    /// The account component is ticked first, signed in or not.
    void Update() override;
    void Term() noexcept override;

    // Components: their getters. Each exists from Initialize() to Term(), which is as long as the game can reach it.
    AccountInterface& GetAccount();

private:
    /// The components forget the player before the sign-out.
    void DisconnectServices() override;

    // Components: their members, in the order of creation.
    Owned<AccountService> _account;
    /// Last: it uploads the studio's telemetry while the session is online.
    Owned<KovaTelemetrySender> _telemetry;
};

} // namespace Quill
