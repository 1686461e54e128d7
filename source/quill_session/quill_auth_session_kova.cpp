// The order in which the studio's components are made, ticked, told of the end of a sign-in, and ended.

#include "quill_session/quill_auth_session_kova.h"

// Components: their headers.
#include "quill_session/component_kova_account/quill_session_component_kova_account.h"
#include "quill_session/component_telemetry/quill_session_component_telemetry.h"

namespace Quill {

AuthSessionKova::AuthSessionKova(SessionIdentity identity) : AuthSessionUser(std::move(identity), KOVA_SIGN_IN) {}

AuthSessionKova::~AuthSessionKova() = default;

ErrorCode AuthSessionKova::Initialize(const EndpointConfig& dispatcher)
{
    // Components: creation, in this order: account (and its Initialize), banner, entitlement, cross-save, telemetry.
    _account = MakeOwned<AccountService>(*this);
    _account->Initialize();
    _telemetry = MakeOwned<KovaTelemetrySender>(*this);

    // Registers the sign-in, the one component that the base drives.
    return AuthSessionUser::Initialize(dispatcher);
}

AccountInterface& AuthSessionKova::GetAccount()
{
    return *_account;
}

void AuthSessionKova::Update()
{
    // Components: the account component's tick, first of all.
    _account->Tick();

    AuthSessionUser::Update();
}

void AuthSessionKova::Term() noexcept
{
    // Components: the account component's Term, then each is destroyed: account, banner, entitlement, cross-save,
    // telemetry.
    _account->Term();
    _account.reset();
    _telemetry.reset();

    AuthSessionUser::Term();
}

void AuthSessionKova::DisconnectServices()
{
    // Components: in this order, the account component's reset, the banner cache's list emptied, the cross-save
    // cooldown ended.
    _account->Reset();

    // Signs out, resets the sign-in and removes the facts' contexts of the player.
    AuthSessionUser::DisconnectServices();
}

} // namespace Quill
