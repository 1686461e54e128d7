// The order in which the studio's components are made, ticked, told of the end of a sign-in, and ended.

#include "quill_session/quill_auth_session_kova.h"

#include "quill_os/quill_scope.h"
#include "quill_session/component_kova_account/quill_session_component_kova_account.h"
#include "quill_session/component_kova_banner/quill_session_component_kova_banner.h"
#include "quill_session/component_kova_cross_save/quill_session_component_kova_cross_save.h"
#include "quill_session/component_kova_entitlement/quill_session_component_kova_entitlement.h"
#include "quill_session/component_telemetry/quill_session_component_telemetry.h"

namespace Quill {

AuthSessionKova::AuthSessionKova(SessionIdentity identity) : AuthSessionUser(std::move(identity), KOVA_SIGN_IN) {}

AuthSessionKova::~AuthSessionKova() = default;

ErrorCode AuthSessionKova::Initialize(const EndpointConfig& dispatcher)
{
    // Checks the dispatcher, and registers the sign-in, the one component that the base drives.
    if (const ErrorCode refused = AuthSessionUser::Initialize(dispatcher); refused != SUCCESS)
        return refused;

    _account = MakeOwned<AccountService>(*this);
    _account->Initialize();
    _banner = MakeOwned<BannerService>(*this);
    _entitlement = MakeOwned<EntitlementService>(*this);
    _cross_save = MakeOwned<CrossSaveService>(*this);
    _telemetry = MakeOwned<KovaTelemetrySender>(*this);
    return SUCCESS;
}

void AuthSessionKova::Update()
{
    // A tick that runs out of memory has put the component back as it was; the session's own update still runs.
    BestEffort([this] { _account->Tick(); });
    AuthSessionUser::Update();
}

void AuthSessionKova::Term() noexcept
{
    _account->Term();
    _account.reset();
    _banner.reset();
    _entitlement.reset();
    _cross_save.reset();
    _telemetry.reset();
    AuthSessionUser::Term();
}

AccountInterface& AuthSessionKova::GetAccount()
{
    return *_account;
}

BannerInterface& AuthSessionKova::GetBanner()
{
    return *_banner;
}

EntitlementInterface& AuthSessionKova::GetEntitlements()
{
    return *_entitlement;
}

CrossSaveInterface& AuthSessionKova::GetCrossSave()
{
    return *_cross_save;
}

void AuthSessionKova::DisconnectServices()
{
    _account->Reset();
    _banner->ForgetBanners();
    _cross_save->OnSignInEnded();

    // Signs out, resets the sign-in and removes the facts' contexts of the player.
    AuthSessionUser::DisconnectServices();
}

} // namespace Quill
