// The matchmaking records and their messages.

#include "quill_session/component_presence/matchmake_records.h"

#include "quill_session/component_presence/presence_converters.h"

namespace Quill {

using Velda::Api::Presence::DCPing;
using Velda::Api::Presence::MatchmakeJIPState;
using Velda::Api::Presence::MatchmakeJoinDelegation;
using Velda::Api::Presence::MatchmakeSessionOptions;
using Velda::Api::Presence::QueueVariants;

namespace {

MatchmakeSessionOptions ToProtoOptions(const MatchmakeSessionOptionsInfo& info)
{
    MatchmakeSessionOptions options;
    options.set_playlist_id(info.playlist_id);
    ToProtoGameVariants(info.pings, *options.mutable_pings(), [](const DCPingInfo& ping) {
        DCPing message;
        message.set_name(ping.name);
        message.set_ping(ping.ping);
        return message;
    });
    return options;
}

} // namespace

MatchmakeSessionSettings ToProtoMatchmakeSessionSettings(const SessionSettingsInfo& settings)
{
    MatchmakeSessionSettings message;
    message.set_max_players(settings.max_players);
    // Numbers that are no value of the enums travel as they are, as proto3 lets them.
    message.set_jip(static_cast<MatchmakeJIPState>(settings.jip));
    message.set_join_delegation(static_cast<MatchmakeJoinDelegation>(settings.join_delegation));
    ToProtoStringList(settings.allowed_user_ids, *message.mutable_allowed_user_ids());
    return message;
}

MatchmakeCreateOptions ToProtoMatchmakeCreateOptions(const MatchmakeCreateOptionsInfo& info)
{
    MatchmakeCreateOptions message;
    *message.mutable_options() = ToProtoOptions(info.options);
    *message.mutable_settings() = ToProtoMatchmakeSessionSettings(info.settings);
    ToProtoGameVariants(info.variants, *message.mutable_variants(), ToProtoGameVariant);
    return message;
}

MatchmakeSearchOptions ToProtoMatchmakeSearchOptions(const MatchmakeSearchOptionsInfo& info)
{
    MatchmakeSearchOptions message;
    *message.mutable_options() = ToProtoOptions(info.options);
    ToProtoGameVariants(info.variants, *message.mutable_variants(), [](const QueueVariantsInfo& variant) {
        QueueVariants queue;
        queue.set_id(variant.id);
        ToProtoStringList(variant.values, *queue.mutable_values());
        return queue;
    });
    return message;
}

GameVariant ToProtoGameVariant(const GameVariantInfo& variant)
{
    GameVariant message;
    message.set_id(variant.id);
    message.set_value(variant.value);
    return message;
}

} // namespace Quill
