// The layers' state, the context request and the data request.

#include "quill_session/component_game_configuration/quill_session_component_game_configuration.h"

#include "GameConfiguration/GameConfigurationService.stub.h"

namespace Quill {

using namespace Velda::Api::GameConfiguration;

namespace {

constexpr const char* TAG = "QUILL/GC";

ErrorCode RefuseWithoutEndpoint()
{
    q3l_log("QUILL/GC,WARNING:no game configuration service endpoint.");
    return SDK_NO_SERVICE_ENDPOINT;
}

LayerInfo ToLayerInfo(const ConfigurationComponentSnapshot& snapshot)
{
    return {snapshot.component().name(), snapshot.component().version(), snapshot.component_hash()};
}

LayerData ToLayerData(const ComponentDataResult& result)
{
    const ConfigurationComponentSnapshot& snapshot = result.component_snapshot();
    return {snapshot.component().name(), snapshot.component().version(), snapshot.component_hash(),
            result.data_result()};
}

Vector<LayerData> ToLayersData(const GetConfigurationComponentDataResponse& response)
{
    return ToVector(response.results(), ToLayerData);
}

} // namespace

GameConfigurationComponent::GameConfigurationComponent(AuthSessionUser& owner)
    : ServiceClient(owner, GameConfigurationApi::SERVICE_NAME)
{}

ErrorCode GameConfigurationComponent::InitializeLayers(InitializeLayersCallback done)
{
    if (_state == LAYERS_READY)
        return SUCCESS;

    const ErrorCode sent = RequestContext([done](uint32_t code) {
        if (done)
            done({code, TAG});
    });
    return sent == SUCCESS ? SDK_ASYNC_WAIT_CALLBACK : sent;
}

Vector<LayerInfo> GameConfigurationComponent::GetLayersInfo() const
{
    if (_state != LAYERS_READY)
        return {};
    return ToVector(_cached.snapshots(), ToLayerInfo);
}

ErrorCode GameConfigurationComponent::GetGameConfiguration(const ComponentsList& components,
                                                           GameConfigurationCallback done)
{
    if (_state == LAYERS_READY)
        return RequestComponentData(components, std::move(done));

    // clang-tidy takes this routine for one that must not throw. NOLINTNEXTLINE(bugprone-exception-escape)
    return RequestContext([this, components, done](uint32_t code) {
        if (!done)
            return;
        if (code == SUCCESS)
            code = RequestComponentData(components, done);
        if (code != SUCCESS)
            done({code, TAG}, {});
    });
}

bool GameConfigurationComponent::EnsureInitialized()
{
    if (_state == LAYERS_NONE)
        InitializeLayers({});
    return IsReady();
}

void GameConfigurationComponent::Reset()
{
    ++_generation;
    _cached.Clear();
    _state = LAYERS_NONE;
}

ErrorCode GameConfigurationComponent::RequestContext(std::function<void(uint32_t code)> answered)
{
    if (_state != LAYERS_NONE)
        return SDK_INVALID_STATE;
    // Before the session is online nothing is attempted, so that the connection to come can fetch the layers.
    if (!IsSessionOnline())
        return RefuseWithoutEndpoint();

    _state = LAYERS_IN_PROGRESS;
    const auto channel = GetChannel();
    if (!channel)
        return RefuseWithoutEndpoint();

    GetConfigurationContextRequest request;
    *request.mutable_context() = GetUserContext();
    auto on_answer = [this, answered, generation = _generation](const GetConfigurationContextResponse& answer) {
        // The session's next player must not carry this one's context.
        if (generation != _generation)
            return answered(SDK_NO_SERVICE_ENDPOINT);
        _cached = answer;
        _state = LAYERS_READY;
        answered(SUCCESS);
    };
    // The layers stay refused until the session resets the component.
    auto on_failure = [answered](const dsDEFER_ERROR& error) { answered(error.code); };
    Call(*channel, GameConfigurationApi::GetConfigurationContext, request,
         {std::move(on_answer), std::move(on_failure)});
    return SUCCESS;
}

ErrorCode GameConfigurationComponent::RequestComponentData(const ComponentsList& components,
                                                           GameConfigurationCallback done)
{
    const auto channel = GetChannel();
    if (!channel)
        return RefuseWithoutEndpoint();

    GetConfigurationComponentDataRequest request;
    *request.mutable_context() = GetCachedContext();
    for (const auto& [name, version] : components)
    {
        ConfigurationComponent& component = *request.add_components();
        component.set_name(name);
        component.set_version(version);
    }
    if (components.empty())
    {
        for (const ConfigurationComponentSnapshot& snapshot : _cached.snapshots())
            *request.add_components() = snapshot.component();
    }
    Call(*channel, GameConfigurationApi::GetConfigurationComponentData, request, Deliver(std::move(done), ToLayersData),
         {.quiet_response = true});
    return SUCCESS;
}

} // namespace Quill
