/* The studio's entitlements of the player who is signed in to the kova session: what the player holds, and consuming
 * it. */

#ifndef VELDA5_KOVA_ENTITLEMENT_H
#define VELDA5_KOVA_ENTITLEMENT_H

#include "api.h"
#include "kova_banner.h"

VELDA5_BEGIN_DECLS

/** A number that is none of these is passed on as it came. */
#define VELDA5_KOVA_ENTITLEMENT_TYPE_UNKNOWN 0u
#define VELDA5_KOVA_ENTITLEMENT_TYPE_DURABLE 1u
#define VELDA5_KOVA_ENTITLEMENT_TYPE_CONSUMABLE 2u

/** Lives while the callback runs, as the banners do. */
typedef struct velda5_kova_entitlement
{
    const char* id;
    const char* name;
    uint32_t entitlement_type;
    /** 1 if the player owns it, else 0. */
    uint8_t owned;
    const char* picture_url;
    int32_t consume_limit;
    int32_t consume_count;
    /* "u_i" is the backend's spelling. */
    const velda5_kova_localized_string* u_i_name;
    uint32_t u_i_name_count;
    const velda5_kova_localized_string* u_i_desc;
    uint32_t u_i_desc_count;
} velda5_kova_entitlement;

/** After a failure only `error_code` is set, and there are no entitlements. */
typedef struct velda5_kova_entitlements
{
    uint32_t error_code;
    const velda5_kova_entitlement* entitlements;
    uint32_t entitlement_count;
} velda5_kova_entitlements;

typedef void(VELDA5_CALL* velda5_kova_entitlements_callback)(const velda5_kova_entitlements* entitlements);

/** Reads the player's entitlements.
 *
 *  The callback, if any, runs once, inside velda5_update(), if and only if the result is VELDA5_SUCCESS (at once, with
 *  VELDA5_SDK_INTERNAL_ERROR, when too many calls are in flight).
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      There is no kova session.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The kova session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_entitlements_get(velda5_kova_entitlements_callback callback);

/** Consumes one entitlement; a null id is empty, and is sent as it is. The callback gets the consumed entitlement as it
 *  is now, or the backend's refusal. It runs as that of velda5_kova_entitlements_get() does.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      There is no kova session.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The kova session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_entitlement_consume(const char* entitlement_id,
                                                                velda5_kova_entitlements_callback callback);

VELDA5_END_DECLS

#endif
