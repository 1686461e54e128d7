// The plain records in which the player's matchmaking crosses the presence interface, besides those of a game session,
// and their conversions to the matchmaking contracts.

#pragma once

#include "Presence/MatchmakeStatus.pb.h"
#include "quill_os/quill_memory.h"
#include "quill_session/component_presence/session_records.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Quill {

using Velda::Api::Presence::DCPing;
using Velda::Api::Presence::GameVariant;
using Velda::Api::Presence::MatchmakeCreateOptions;
using Velda::Api::Presence::MatchmakeSearchOptions;
using Velda::Api::Presence::MatchmakeSessionSettings;
using Velda::Api::Presence::QueueVariants;
using Velda::Api::Presence::SessionMember;

struct quill_presence_matchmake_session_status
{
    std::string play_list_id;
    /// A MatchmakeState.
    uint32_t state = 0;
    GameSessionInfo session;
};

struct quill_presence_matchmake_session_status_update_reasons
{
    /// The GameSessionIdChangeReason of the update.
    uint32_t reason = 0;
};

struct DCPingInfo
{
    std::string name;
    int32_t ping = 0;
};

struct QueueVariantsInfo
{
    std::string id;
    Vector<std::string> values;
};

struct MatchmakeSessionOptionsInfo
{
    std::string playlist_id;
    Vector<DCPingInfo> pings;
};

struct MatchmakeCreateOptionsInfo
{
    MatchmakeSessionOptionsInfo options;
    SessionSettingsInfo settings;
    Vector<GameVariantInfo> variants;
};

struct MatchmakeSearchOptionsInfo
{
    MatchmakeSessionOptionsInfo options;
    Vector<QueueVariantsInfo> variants;
};

MatchmakeSessionSettings ToProtoMatchmakeSessionSettings(const SessionSettingsInfo& settings);
MatchmakeCreateOptions ToProtoMatchmakeCreateOptions(const MatchmakeCreateOptionsInfo& info);
MatchmakeSearchOptions ToProtoMatchmakeSearchOptions(const MatchmakeSearchOptionsInfo& info);
GameVariant ToProtoGameVariant(const GameVariantInfo& variant);
DCPing ToProtoDCPing(const DCPingInfo& ping);
QueueVariants ToProtoQueueVariants(const QueueVariantsInfo& variants);

} // namespace Quill

namespace vldv::converter {

/// Appends one converted message for each record, in order, after what the field holds.
template <class Records, class Field, class Convert>
void ToRepeatedField(const Records& records, Field& field, Convert convert)
{
    for (const auto& record : records)
        *field.Add() = convert(record);
}

} // namespace vldv::converter

namespace Quill {

/// Appends the variants, in order, after those that the field holds.
template <class Field>
void ToProtoGameVariants(const Vector<GameVariantInfo>& variants, Field& field)
{
    vldv::converter::ToRepeatedField(variants, field, ToProtoGameVariant);
}

} // namespace Quill
