/* The studio's banners for the player who is signed in to the kova session: tips and promotions to show, and the last
 * answer, which the game may read again at any time. */

#ifndef VELDA5_KOVA_BANNER_H
#define VELDA5_KOVA_BANNER_H

#include "api.h"

VELDA5_BEGIN_DECLS

/** A banner's link leads to one of these. A number that is none of them is passed on as it came, as are those of the
 *  other enumerations. */
#define VELDA5_KOVA_BANNER_URL_TYPE_EXTERNAL_URL 0u
#define VELDA5_KOVA_BANNER_URL_TYPE_IN_APP_GAME_CONTENT 1u
#define VELDA5_KOVA_BANNER_URL_TYPE_IN_APP_EXTERNAL_CONTENT 2u

#define VELDA5_KOVA_BANNER_SEVERITY_NONE 0u
#define VELDA5_KOVA_BANNER_SEVERITY_IMPORTANT 1u

#define VELDA5_KOVA_BANNER_TYPE_TIPS 0u
#define VELDA5_KOVA_BANNER_TYPE_PROMO 1u

/** With TURN_OFF the studio asks the game to show no banner; the banners are passed on all the same. */
#define VELDA5_KOVA_BANNER_SYSTEM_MODE_NORMAL 0u
#define VELDA5_KOVA_BANNER_SYSTEM_MODE_TURN_OFF 1u

/* What the kova functions hand to a callback lives while the callback runs: copy what you keep. Texts are never null.
 * With a count of 0, the array is not to be read. */

/** One text in one language; the studio sends one for each language, and the game chooses. */
typedef struct velda5_kova_localized_string
{
    const char* language_code;
    const char* country_code;
    const char* text;
} velda5_kova_localized_string;

typedef struct velda5_kova_banner_message
{
    const char* id;
    const velda5_kova_localized_string* descriptions;
    uint32_t description_count;
} velda5_kova_banner_message;

typedef struct velda5_kova_banner
{
    const char* campaign_id;
    const char* image_url;
    const char* redirect_url;
    uint32_t url_type;
    uint32_t severity;
    uint32_t banner_type;
    const velda5_kova_banner_message* messages;
    uint32_t message_count;
} velda5_kova_banner;

/** After a failure only `error_code` is set: the rest is 0, and there are no banners. */
typedef struct velda5_kova_banners
{
    uint32_t error_code;
    /** As the studio sent it. */
    int32_t display_duration_ms;
    uint32_t system_mode;
    const velda5_kova_banner* banners;
    uint32_t banner_count;
} velda5_kova_banners;

typedef void(VELDA5_CALL* velda5_kova_banners_callback)(const velda5_kova_banners* banners);

/** Asks which banners to show for the given entitlements. The arguments are read during the call only; a null
 *  `reference_id` or entitlement is empty.
 *
 *  The callback, if any, runs once, inside velda5_update(), if and only if the result is VELDA5_SUCCESS (at once, with
 *  VELDA5_SDK_INTERNAL_ERROR, when too many calls are in flight). A successful answer also becomes the cache.
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      There is no kova session.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    `entitlement_count` is negative, or above 0 while `entitlements` is null.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The kova session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_kova_banner_get_banners(const char* const* entitlements,
                                                               int32_t entitlement_count, const char* reference_id,
                                                               velda5_kova_banners_callback callback);

/** Hands the last successful answer to the callback, if any, before it returns. After the player has signed out it is
 *  still there, with its configuration and no banners.
 *
 *  @return Whether there is such an answer; false also without a kova session. */
VELDA5_API bool VELDA5_CALL velda5_kova_banner_get_banners_from_cache(velda5_kova_banners_callback callback);

VELDA5_END_DECLS

#endif
