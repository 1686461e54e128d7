// The exported record of a leaderboard entry, which the leaderboards and the tournaments both hand out.

#pragma once

#include "exports/converter.h"
#include "quill_session/component_leaderboards/quill_session_component_leaderboards.h"
#include "velda5/leaderboards.h"

namespace vldv::converter {

inline void FromCppLeaderboardEntry(velda5_leaderboard_entry& record, const Quill::quill_leaderboards_entry& entry)
{
    FromCpp(&record.user_id, entry.user_id);
    record.rating = entry.rating;
    FromCpp(&record.custom_data, entry.custom_data);
    record.last_updated = entry.last_updated;
    record.position = entry.position;
    record.count = entry.count;
}

inline void ReleaseLeaderboardEntry(velda5_leaderboard_entry& record)
{
    FreeCString(&record.user_id);
    FreeCString(&record.custom_data);
}

} // namespace vldv::converter
