// The entitlements' requests, and the records made of their answers, which both have the same shape.

#include "quill_session/component_kova_entitlement/quill_session_component_kova_entitlement.h"

#include "Entitlement/EntitlementService.stub.h"

namespace Quill {

using namespace Holmvik::Api::Entitlement;

namespace {

quill_kova_entitlement ToEntitlement(const Entitlement& entitlement)
{
    return {.id = entitlement.id(),
            .name = entitlement.name(),
            .entitlement_type = static_cast<uint32_t>(entitlement.entitlement_type()),
            .owned = entitlement.entitlement_status() == ENTITLEMENT_STATUS_OWNED,
            .picture_url = entitlement.picture_url(),
            .consume_limit = entitlement.consume_limit(),
            .consume_count = entitlement.consume_count(),
            .u_i_name = ToKovaLocalizedStrings(entitlement.u_i_name()),
            .u_i_desc = ToKovaLocalizedStrings(entitlement.u_i_desc())};
}

template <class Response>
quill_kova_entitlements ToEntitlements(const Response& response)
{
    return {.error_code = SUCCESS, .entitlements = ToVector(response.entitlements(), ToEntitlement)};
}

} // namespace

EntitlementService::EntitlementService(AuthSessionUser& owner) : ServiceClient(owner, EntitlementApi::SERVICE_NAME) {}

ErrorCode EntitlementService::GetEntitlements(EntitlementsCallback done)
{
    const auto channel = GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;

    GetEntitlementsRequest request;
    *request.mutable_user_context() = GetUserContext();

    Call(*channel, EntitlementApi::GetEntitlements, request,
         DeliverKova(std::move(done), ToEntitlements<GetEntitlementsResponse>));
    return SUCCESS;
}

ErrorCode EntitlementService::ConsumeEntitlements(const Texts& ids, EntitlementsCallback done)
{
    const auto channel = GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;
    if (ids.empty())
        return SDK_INVALID_PARAMETER;

    ConsumeEntitlementsRequest request;
    *request.mutable_user_context() = GetUserContext();
    request.mutable_entitlement_ids()->Add(ids.begin(), ids.end());

    Call(*channel, EntitlementApi::ConsumeEntitlements, request,
         DeliverKova(std::move(done), ToEntitlements<ConsumeEntitlementsResponse>));
    return SUCCESS;
}

} // namespace Quill
