/* Reports of one player about another. */

#ifndef VELDA5_USER_REPORTS_H
#define VELDA5_USER_REPORTS_H

#include "api.h"
#include "session.h"

VELDA5_BEGIN_DECLS

/** The backend's verdict on a report, which arrives with VELDA5_SUCCESS. A number that is none of these is passed on
 *  as it came. */
#define VELDA5_SEND_USER_REPORT_RESULT_NONE 0u
#define VELDA5_SEND_USER_REPORT_RESULT_SUCCESS 1u
#define VELDA5_SEND_USER_REPORT_RESULT_DAILY_LIMIT_REACHED 2u
#define VELDA5_SEND_USER_REPORT_RESULT_USER_LIMIT_REACHED 3u

typedef struct velda5_user_report_property
{
    const char* name;
    const char* value;
} velda5_user_report_property;

/** A null text is empty; null properties are none. */
typedef struct velda5_user_report
{
    /** The player who is reported. */
    const char* to_user_id;
    const char* report_reason_id;
    const char* user_message;
    const velda5_user_report_property* properties;
    uint64_t property_count;
} velda5_user_report;

/** Gets the client and the user data that were given with the report. After a failure `result` is 0, and `code` is
 *  the backend's as it came. */
typedef void(VELDA5_CALL* velda5_user_report_callback)(velda5_session* client, void* user_data, uint32_t code,
                                                       uint32_t result);

/** Reports a player. The report is read during the call only.
 *
 *  The callback, if any, runs once, inside velda5_update(), if and only if the result is VELDA5_SUCCESS (at once, with
 *  VELDA5_SDK_INTERNAL_ERROR, when too many calls are in flight).
 *
 *  @retval VELDA5_SDK_NOT_INITIALIZED      `client` is not a client session.
 *  @retval VELDA5_SDK_INVALID_PARAMETER    `report` is null.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  The session is not online. */
VELDA5_API uint32_t VELDA5_CALL velda5_send_user_report(velda5_session* client, void* user_data,
                                                        const velda5_user_report* report,
                                                        velda5_user_report_callback callback);

VELDA5_END_DECLS

#endif
