// The exports of velda5/kova_account.h.

#include "velda5/kova_account.h"

#include "exports/guard.h"
#include "quill_session/component_kova_account/quill_session_component_kova_account.h"
#include "quill_session/quill_auth_session_kova.h"

using namespace Quill;

namespace {

/// The account component, which the kova session has from its creation to velda5_term(). Without the session, the
/// answer is `refuse`'s.
template <class Refusal, class Work>
auto GuardAccount(const Refusal& refuse, Work&& work) noexcept
{
    return GuardSession(&ApiRegistry::kova, refuse,
                        [&](AuthSessionKova& session) { return work(session.GetAccount()); });
}

/// The same for a result that refuses by itself.
template <class Work>
auto GuardAccount(Work&& work) noexcept
{
    return GuardAccount(DefaultRefusal<std::invoke_result_t<Work&, AccountInterface&>>(), work);
}

velda5_kova_account_status ToStatus(const AccountStatus& status)
{
    return {.link_state = status.link_state,
            .registration_link = status.registration_link.c_str(),
            .qr_code_png = status.qr_code_png.bytes(),
            .qr_code_png_size = static_cast<uint32_t>(status.qr_code_png.size()),
            .remaining_seconds = status.remaining_seconds,
            .qr_system_mode = status.qr_system_mode,
            .username = status.username.c_str(),
            .username_postfix = status.username_postfix.c_str(),
            .avatar_link = status.avatar_link.c_str()};
}

} // namespace

void velda5_kova_account_connect(velda5_kova_account_listener listener)
{
    GuardAccount(
        [&](AccountInterface& account) { account.Connect(listener ? AccountInterface::Listener(listener) : nullptr); });
}

void velda5_kova_account_disconnect()
{
    GuardAccount([](AccountInterface& account) { account.Disconnect(); });
}

uint32_t velda5_kova_account_get_link(velda5_kova_account_link_callback callback)
{
    return GuardAccount([&](AccountInterface& account) {
        return account.GetLink(callback ? AccountInterface::LinkCallback(callback) : nullptr);
    });
}

velda5_kova_account_status velda5_kova_account_get_status()
{
    // Without a session, every pointer is null.
    return GuardAccount(RefuseWith<velda5_kova_account_status>{},
                        [](AccountInterface& account) { return ToStatus(account.GetStatus()); });
}
