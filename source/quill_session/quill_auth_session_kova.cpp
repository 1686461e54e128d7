// The order in which the studio's components are made, ticked, told of the end of a sign-in, and ended.

#include "quill_session/quill_auth_session_kova.h"

// Components: their headers.

namespace Quill {

AuthSessionKova::AuthSessionKova(SessionIdentity identity) : AuthSessionUser(std::move(identity), KOVA_SIGN_IN) {}

AuthSessionKova::~AuthSessionKova() = default;

ErrorCode AuthSessionKova::Initialize(const EndpointConfig& dispatcher)
{
    // Components: creation, in this order: account (and its Initialize), banner, entitlement, cross-save, telemetry.

    // Registers the sign-in, the one component that the base drives.
    return AuthSessionUser::Initialize(dispatcher);
}

void AuthSessionKova::Update()
{
    // Components: the account component's tick, first of all.

    AuthSessionUser::Update();
}

void AuthSessionKova::Term() noexcept
{
    // Components: the account component's Term, then each is destroyed: account, banner, entitlement, cross-save,
    // telemetry.

    AuthSessionUser::Term();
}

void AuthSessionKova::DisconnectServices()
{
    // Components: in this order, the account component's reset, the banner cache's list emptied, the cross-save
    // cooldown ended.

    // Signs out, resets the sign-in and removes the facts' contexts of the player.
    AuthSessionUser::DisconnectServices();
}

} // namespace Quill
