// The session of one player with the studio's services: the studio's sign-in, and the studio's components, which the
// session owns and drives itself rather than through the base's list of components.

#pragma once

#include "quill_os/quill_memory.h"
#include "quill_session/quill_auth_session_user.h"

namespace Quill {

class AccountInterface;
class AccountService;
class BannerInterface;
class BannerService;
class CrossSaveInterface;
class CrossSaveService;
class EntitlementInterface;
class EntitlementService;
class KovaTelemetrySender;

class AuthSessionKova final : public AuthSessionUser
{
public:
    explicit AuthSessionKova(SessionIdentity identity);
    ~AuthSessionKova() override;

    /// Creates the components, in this order: account, banner, entitlement, cross-save, telemetry sender. A session
    /// that refuses its dispatcher makes none.
    ErrorCode Initialize(const EndpointConfig& dispatcher) override;
    /// The account component is ticked first, signed in or not.
    void Update() override;
    void Term() noexcept override;

    /// The components exist from Initialize() to Term(), which is as long as the game can reach the session.
    AccountInterface& GetAccount();
    BannerInterface& GetBanner();
    EntitlementInterface& GetEntitlements();
    CrossSaveInterface& GetCrossSave();

private:
    /// The components forget the player before the sign-out.
    void DisconnectServices() override;

    /// In the order of their creation.
    Owned<AccountService> _account;
    Owned<BannerService> _banner;
    Owned<EntitlementService> _entitlement;
    Owned<CrossSaveService> _cross_save;
    /// Last: it uploads the studio's telemetry while the session is online.
    Owned<KovaTelemetrySender> _telemetry;
};

} // namespace Quill
