// The game-session records of the exports, which the matchmaking status and other users' presence both carry.

#pragma once

#include "quill_session/component_presence/matchmake_records.h"
#include "velda5/matchmake.h"

namespace Quill {

void FromCppSessionData(velda5_matchmake_session_data& record, const GameSessionInfo& session);
/// What the record holds, and not the record.
void ReleaseSessionData(velda5_matchmake_session_data& record);

} // namespace Quill
