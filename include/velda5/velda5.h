/* velda5, the client library of the game backend. This header includes all the others.
 *
 * Call velda5_init() once, velda5_update() once a frame, and velda5_term() at the end. Unless a function says
 * otherwise:
 *
 *  - Call it on the game's thread, the one that calls velda5_update().
 *  - A uint32_t result is a code of error_codes.h. VELDA5_SDK_INTERNAL_ERROR can mean that memory ran out.
 *  - Texts are NUL-terminated UTF-8. A null text is empty, and a null callback is none.
 *  - The library keeps no pointer to an argument. */

#ifndef VELDA5_VELDA5_H
#define VELDA5_VELDA5_H

#include "abstract_data.h"
#include "challenges.h"
#include "core.h"
#include "diagnostics.h"
#include "economy.h"
#include "error_codes.h"
#include "facts.h"
#include "game_configuration.h"
#include "kova.h"
#include "kova_account.h"
#include "kova_banner.h"
#include "kova_crosssave.h"
#include "kova_entitlement.h"
#include "leaderboards.h"
#include "matchmake.h"
#include "party.h"
#include "presence.h"
#include "ratings.h"
#include "server.h"
#include "session.h"
#include "session_control.h"
#include "signaling.h"
#include "telemetry.h"
#include "tournaments.h"
#include "udp_echo.h"
#include "user_reports.h"
#include "users.h"

#endif
