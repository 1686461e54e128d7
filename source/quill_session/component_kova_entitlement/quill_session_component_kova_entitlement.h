// The studio's entitlements of the signed-in player: reading them and consuming them. There is no state: each
// operation is one call.

#pragma once

#include "quill_session/kova_records.h"

#include <cstdint>
#include <string>

namespace Quill {

/// The times of the answer are not passed on, and its status only as whether the player owns it.
struct quill_kova_entitlement
{
    std::string id;
    std::string name;
    /// As it came, also a number that the contract does not list.
    uint32_t entitlement_type = 0;
    bool owned = false;
    std::string picture_url;
    int32_t consume_limit = 0;
    int32_t consume_count = 0;
    /// "u_i" is the backend's spelling.
    quill_kova_localized_strings u_i_name;
    quill_kova_localized_strings u_i_desc;
};

/// One answer, or one failure, which has its code and no entitlements.
struct quill_kova_entitlements
{
    uint32_t error_code = SUCCESS;
    /// In the answer's order.
    Vector<quill_kova_entitlement> entitlements;
};

using EntitlementsCallback = KovaCallback<quill_kova_entitlements>;

class EntitlementInterface
{
public:
    /// On success `done`, if any, runs exactly once: in a later tick, or at once when too many calls are in flight.
    /// Calls may overlap; each has its own answer.
    ///
    /// @retval SDK_NO_SERVICE_ENDPOINT  The session is not online, or has no endpoint for the service.
    virtual ErrorCode GetEntitlements(EntitlementsCallback done) = 0;

    /// Ids are sent as they are, empty and repeated ones too.
    ///
    /// @retval SDK_NO_SERVICE_ENDPOINT  As above; it comes before the check of the ids.
    /// @retval SDK_INVALID_PARAMETER    No id is given.
    virtual ErrorCode ConsumeEntitlements(const Texts& ids, EntitlementsCallback done) = 0;

protected:
    ~EntitlementInterface() = default;
};

class EntitlementService final : public ServiceClient, public EntitlementInterface
{
public:
    explicit EntitlementService(AuthSessionUser& owner);

    ErrorCode GetEntitlements(EntitlementsCallback done) override;
    ErrorCode ConsumeEntitlements(const Texts& ids, EntitlementsCallback done) override;
};

} // namespace Quill
