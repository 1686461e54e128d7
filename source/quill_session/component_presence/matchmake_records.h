// The plain records in which matchmaking crosses the presence interface, and their conversions from and to the
// matchmaking contracts. Other users' presence carries game sessions in the same records.

#pragma once

#include "Presence/MatchmakeStatus.pb.h"
#include "quill_os/quill_memory.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Quill {

using Velda::Api::Presence::GameVariant;
using Velda::Api::Presence::MatchmakeCreateOptions;
using Velda::Api::Presence::MatchmakeSearchOptions;
using Velda::Api::Presence::MatchmakeSessionSettings;
using Velda::Api::Presence::SessionMember;

struct SessionSettingsInfo
{
    int32_t max_players = 0;
    /// A MatchmakeJIPState.
    uint32_t jip = 0;
    /// A MatchmakeJoinDelegation.
    uint32_t join_delegation = 0;
    Vector<std::string> allowed_user_ids;
};

struct SessionMemberInfo
{
    std::string user_id;
    std::string data;
    std::string static_data;
    bool is_owner = false;
    /// The member is the signed-in user.
    bool is_local = false;
    int32_t sorting_index = 0;
    std::string group_id;
    int32_t team_id = 0;
};

struct GameVariantInfo
{
    std::string id;
    std::string value;

    friend bool operator==(const GameVariantInfo&, const GameVariantInfo&) = default;
};

struct GameSessionInfo
{
    std::string id;
    std::string data;
    SessionSettingsInfo settings;
    Vector<GameVariantInfo> variants;
    Vector<SessionMemberInfo> members;
};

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

/// The member is local when its id is the signed-in user's, byte for byte. Its rating is not carried.
SessionMemberInfo ToSessionMemberInfo(const SessionMember& member, const std::string& local_user_id);
SessionSettingsInfo ToSessionSettingsInfo(const MatchmakeSessionSettings& settings);
MatchmakeSessionSettings ToProtoMatchmakeSessionSettings(const SessionSettingsInfo& settings);
MatchmakeCreateOptions ToProtoMatchmakeCreateOptions(const MatchmakeCreateOptionsInfo& info);
MatchmakeSearchOptions ToProtoMatchmakeSearchOptions(const MatchmakeSearchOptionsInfo& info);
GameVariantInfo ToGameVariantInfo(const GameVariant& variant);
GameVariant ToProtoGameVariant(const GameVariantInfo& variant);

/// Appends one converted message for each record, in order.
template <class Records, class Field, class Convert>
void ToProtoGameVariants(const Records& records, Field& field, Convert convert)
{
    for (const auto& record : records)
        *field.Add() = convert(record);
}

/// One converted record for each message, in field order.
template <class Field, class Convert>
auto FromProtoRepeated(const Field& field, Convert convert)
{
    Vector<decltype(convert(*field.begin()))> records;
    records.reserve(static_cast<std::size_t>(field.size()));
    for (const auto& message : field)
        records.push_back(convert(message));
    return records;
}

} // namespace Quill
