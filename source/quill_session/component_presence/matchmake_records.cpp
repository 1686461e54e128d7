// The matchmaking records and their messages.

#include "quill_session/component_presence/matchmake_records.h"

#include "quill_session/component_presence/presence_converters.h"

namespace Quill {

using Velda::Api::Presence::MatchmakeJIPState;
using Velda::Api::Presence::MatchmakeJoinDelegation;
using Velda::Api::Presence::MatchmakeSessionOptions;

namespace {

MatchmakeSessionOptions ToProtoOptions(const MatchmakeSessionOptionsInfo& info)
{
    MatchmakeSessionOptions options;
    options.set_playlist_id(info.playlist_id);
    vldv::converter::ToRepeatedField(info.pings, *options.mutable_pings(), ToProtoDCPing);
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
    ToProtoGameVariants(info.variants, *message.mutable_variants());
    return message;
}

MatchmakeSearchOptions ToProtoMatchmakeSearchOptions(const MatchmakeSearchOptionsInfo& info)
{
    MatchmakeSearchOptions message;
    *message.mutable_options() = ToProtoOptions(info.options);
    vldv::converter::ToRepeatedField(info.variants, *message.mutable_variants(), ToProtoQueueVariants);
    return message;
}

GameVariant ToProtoGameVariant(const GameVariantInfo& variant)
{
    GameVariant message;
    message.set_id(variant.id);
    message.set_value(variant.value);
    return message;
}

DCPing ToProtoDCPing(const DCPingInfo& ping)
{
    DCPing message;
    message.set_name(ping.name);
    message.set_ping(ping.ping);
    return message;
}

QueueVariants ToProtoQueueVariants(const QueueVariantsInfo& variants)
{
    QueueVariants message;
    message.set_id(variants.id);
    ToProtoStringList(variants.values, *message.mutable_values());
    return message;
}

} // namespace Quill
