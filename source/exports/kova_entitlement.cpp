// The exports of velda5/kova_entitlement.h.

#include "velda5/kova_entitlement.h"

#include "exports/guard.h"
#include "exports/kova_results.h"
#include "quill_session/component_kova_entitlement/quill_session_component_kova_entitlement.h"
#include "quill_session/quill_auth_session_kova.h"

using namespace Quill;
using namespace vldv::converter;

namespace {

void LendEntitlement(velda5_kova_entitlement& record, const quill_kova_entitlement& entitlement)
{
    record.id = entitlement.id.c_str();
    record.name = entitlement.name.c_str();
    record.entitlement_type = entitlement.entitlement_type;
    record.owned = entitlement.owned ? 1 : 0;
    record.picture_url = entitlement.picture_url.c_str();
    record.consume_limit = entitlement.consume_limit;
    record.consume_count = entitlement.consume_count;
    LendKovaArray(record.u_i_name, record.u_i_name_count, entitlement.u_i_name,
                  LendKovaLocalizedString<velda5_kova_localized_string>);
    LendKovaArray(record.u_i_desc, record.u_i_desc_count, entitlement.u_i_desc,
                  LendKovaLocalizedString<velda5_kova_localized_string>);
}

void TakeBackEntitlement(const velda5_kova_entitlement& record)
{
    TakeBackKovaArray(record.u_i_name, record.u_i_name_count);
    TakeBackKovaArray(record.u_i_desc, record.u_i_desc_count);
}

void LendEntitlements(velda5_kova_entitlements& record, const quill_kova_entitlements& entitlements)
{
    record.error_code = entitlements.error_code;
    LendKovaArray(record.entitlements, record.entitlement_count, entitlements.entitlements, LendEntitlement);
}

void TakeBackEntitlements(const velda5_kova_entitlements& record)
{
    TakeBackKovaArray(record.entitlements, record.entitlement_count, TakeBackEntitlement);
}

EntitlementsCallback MakeEntitlementsThunk(velda5_kova_entitlements_callback callback)
{
    return MakeKovaThunk(callback, LendEntitlements, TakeBackEntitlements);
}

} // namespace

uint32_t velda5_kova_entitlements_get(velda5_kova_entitlements_callback callback)
{
    return GuardSession(&ApiRegistry::kova, [&](AuthSessionKova& session) {
        return session.GetEntitlements().GetEntitlements(MakeEntitlementsThunk(callback));
    });
}

uint32_t velda5_kova_entitlement_consume(const char* entitlement_id, velda5_kova_entitlements_callback callback)
{
    // Exactly one id, so the component never finds the list empty; an empty id is sent as it is.
    return GuardSession(&ApiRegistry::kova, [&](AuthSessionKova& session) {
        return session.GetEntitlements().ConsumeEntitlements({ToCppString(entitlement_id)},
                                                             MakeEntitlementsThunk(callback));
    });
}
