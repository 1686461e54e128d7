/* The latency probe: round-trip times over UDP to the echo endpoints of a data centre.
 *
 * The probe belongs to no session. It knows the data centres that any client session's data-centre list has named,
 * and keeps knowing them after that session, and after velda5_term(). It sends on a thread of its own; its callbacks
 * run on the game's thread, inside velda5_update() or inside the call that causes them. These functions may be called
 * while the library is not started: before velda5_init(), after velda5_term(), and from a callback that has called
 * velda5_term() until the call that runs it ends (see velda5_term()). A request then waits for the first
 * velda5_update() of the next start: no velda5_term() before that start drops it, but one after it does. */

#ifndef VELDA5_UDP_ECHO_H
#define VELDA5_UDP_ECHO_H

#include "api.h"

VELDA5_BEGIN_DECLS

/** The outcome of one round: the first echo among the data centre's endpoints. */
typedef struct velda5_udp_echo_round_result
{
    /** VELDA5_SUCCESS; VELDA5_SDK_TIMEOUT when no endpoint answered in time; VELDA5_SDK_INVALID_STATE when nothing
     *  could be sent, as for a data centre without UDP endpoints; VELDA5_SDK_INTERNAL_ERROR when an endpoint answered
     *  with an empty datagram, which ends every round then in flight. */
    uint32_t error_code;
    /** At least 1 on success; 0 otherwise. */
    uint32_t latency_ms;
} velda5_udp_echo_round_result;

/** Yours from the callback on: hand it to velda5_release_udp_echo_async_result(), also after a failure. */
typedef struct velda5_udp_echo_async_result
{
    /** Never null; empty when the request failed. */
    const char* data_center_id;
    /** One for each round, in order. Null, with a count of 0, when the request failed. */
    velda5_udp_echo_round_result* rounds;
    uint64_t rounds_count;
} velda5_udp_echo_async_result;

/** `error_code` is VELDA5_SUCCESS when the request completed, whatever became of its rounds; VELDA5_SDK_CANCELLED after
 *  velda5_udp_echo_cancel_all(); VELDA5_SDK_NOT_INITIALIZED, with "alligator init failed.", when the system's sockets
 *  could not be started. `message` is never null and is valid while the callback runs. `context` is yours, unchanged.
 *  `result` is never null, unless memory ran out, which VELDA5_SDK_INTERNAL_ERROR then says. */
typedef void(VELDA5_CALL* velda5_udp_echo_async_callback)(uint32_t error_code, const char* message, void* context,
                                                          velda5_udp_echo_async_result* result);

/** Measures `count` rounds. Each round sends one datagram to every UDP endpoint of the data centre, and goes out once
 *  more than `interval_ms` have passed since the probe last sent a round; each endpoint has `timeout_ms` to answer. A
 *  `timeout_ms` of 0, or above INT32_MAX, means 2000 ms; an `interval_ms` above INT32_MAX means 10 ms.
 *
 *  The callback runs once, if and only if the result is VELDA5_SUCCESS, unless velda5_term() comes first: that drops
 *  every open request without a call, but for those that wait for the next start. A null callback is none, and the
 *  rounds still go out.
 *
 *  @retval VELDA5_SDK_INVALID_PARAMETER    `count` is 0, above INT32_MAX, or above 10000.
 *  @retval VELDA5_SDK_NO_SERVICE_ENDPOINT  No data-centre list has named `data_center_id`. */
VELDA5_API uint32_t VELDA5_CALL velda5_udp_echo_async(const char* data_center_id, uint32_t timeout_ms, uint32_t count,
                                                      uint32_t interval_ms, void* context,
                                                      velda5_udp_echo_async_callback callback);

/** Ends every open request with VELDA5_SDK_CANCELLED: those that have not been handed to the probe's thread inside
 *  this call, the others in the next velda5_update(). A request made after this call is not cancelled. */
VELDA5_API void VELDA5_CALL velda5_udp_echo_cancel_all(void);

/** Releasing null does nothing. */
VELDA5_API void VELDA5_CALL velda5_release_udp_echo_async_result(velda5_udp_echo_async_result* result);

VELDA5_END_DECLS

#endif
