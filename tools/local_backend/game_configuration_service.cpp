// Game configuration: the layers that apply to a player, under a signed context, and the layers' documents.

#include "Errors/ErrorCode.pb.h"
#include "GameConfiguration/GameConfigurationService.stub.h"
#include "local_backend/game_configurations.h"
#include "local_backend/services.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace LocalBackend {

using namespace Velda::Api::GameConfiguration;
using Velda::Api::Errors::UNAUTHENTICATED;

namespace {

ConfigurationComponentSnapshot SnapshotOf(const GameConfigurations::Layer& layer)
{
    ConfigurationComponentSnapshot snapshot;
    snapshot.mutable_component()->set_name(layer.name);
    snapshot.mutable_component()->set_version(layer.version);
    snapshot.set_component_hash(GameConfigurations::HashOf(layer));
    return snapshot;
}

std::vector<GameConfigurations::Layer> DefaultLayers()
{
    return {{"base", "12", R"({"difficulty":"normal","max_players":8})"},
            {"economy", "4", R"({"currencies":["gold","gems"],"starting_gold":100})"},
            {"events", "2026-12", R"({"winter_festival":{"active":true}})"}};
}

class GameConfigurationService
{
public:
    GameConfigurationService(const SignIns& sign_ins, GameConfigurations& configurations)
        : _sign_ins(sign_ins), _configurations(configurations)
    {}

    /// Every layer applies; the components that a request may name select nothing here.
    GetConfigurationContextResponse GetContext(const GetConfigurationContextRequest& request, const Call& call)
    {
        _sign_ins.Authenticate(call, request.context());

        GetConfigurationContextResponse response;
        *response.mutable_context() = _configurations.Issue(request.context());
        for (const GameConfigurations::Layer& layer : _configurations.layers)
            *response.add_snapshots() = SnapshotOf(layer);
        return response;
    }

    /// The documents of the named layers that exist, in the request's order. Others are passed over.
    GetConfigurationComponentDataResponse GetData(const GetConfigurationComponentDataRequest& request, const Call& call)
    {
        _sign_ins.Authenticate(call, _configurations.Check(request.context()));

        GetConfigurationComponentDataResponse response;
        for (const ConfigurationComponent& wanted : request.components())
        {
            const auto& layers = _configurations.layers;
            const auto layer = std::ranges::find_if(layers, [&](const GameConfigurations::Layer& candidate) {
                return candidate.name == wanted.name() && candidate.version == wanted.version();
            });
            if (layer == layers.end())
                continue;
            ComponentDataResult& result = *response.add_results();
            *result.mutable_component_snapshot() = SnapshotOf(*layer);
            result.set_data_result(layer->document);
            result.set_data_type(COMPONENT_DATA_TYPE_JSON);
        }
        return response;
    }

private:
    const SignIns& _sign_ins;
    GameConfigurations& _configurations;
};

} // namespace

GameConfigurations::GameConfigurations(SignIns& sign_ins) : layers(DefaultLayers()), _sign_ins(sign_ins) {}

ConfigurationContext GameConfigurations::Issue(const UserContext& user)
{
    std::string hashes;
    for (const Layer& layer : layers)
        hashes += HashOf(layer);

    ConfigurationContext context;
    context.mutable_data()->set_title_id(user.data().title_id());
    context.mutable_data()->set_configuration_hash(Fingerprint(hashes));
    context.set_signature(_sign_ins.IssueSecret("configuration-signature"));
    _by_signature[context.signature()] = {context.data().SerializeAsString(), user};
    return context;
}

const UserContext& GameConfigurations::Check(const ConfigurationContext& context) const
{
    const auto issued = _by_signature.find(context.signature());
    if (issued == _by_signature.end() || issued->second.context != context.data().SerializeAsString())
        throw Refusal(UNAUTHENTICATED, "The configuration context was not issued here.");
    return issued->second.user;
}

std::string GameConfigurations::HashOf(const Layer& layer)
{
    return Fingerprint(layer.name + '\0' + layer.version + '\0' + layer.document);
}

void AddGameConfigurationService(Router& router, World& world)
{
    const auto service = std::make_shared<GameConfigurationService>(world.sign_ins, world.configurations);
    router.Add(GameConfigurationApi::GetConfigurationContext,
               std::bind_front(&GameConfigurationService::GetContext, service));
    router.Add(GameConfigurationApi::GetConfigurationComponentData,
               std::bind_front(&GameConfigurationService::GetData, service));
}

} // namespace LocalBackend
