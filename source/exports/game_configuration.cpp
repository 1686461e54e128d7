// The exports of velda5/game_configuration.h.

#include "velda5/game_configuration.h"

#include "exports/callbacks.h"
#include "exports/guard.h"
#include "quill_session/component_game_configuration/quill_session_component_game_configuration.h"
#include "quill_session/quill_auth_session_client.h"

using namespace Quill;
using namespace vldv::converter;

namespace {

void FromCppLayerInfo(velda5_layer_info& record, const LayerInfo& layer)
{
    FromCpp(&record.name, layer.name);
    FromCpp(&record.version, layer.version);
    FromCpp(&record.component_hash, layer.component_hash);
}

void FromCppLayerData(velda5_layer_data& record, const LayerData& layer)
{
    FromCpp(&record.name, layer.name);
    FromCpp(&record.version, layer.version);
    FromCpp(&record.component_hash, layer.component_hash);
    FromCpp(&record.data, layer.data);
}

void ReleaseLayerInfo(velda5_layer_info& record)
{
    ReleaseCStringTriple(record);
}

void ReleaseLayerData(velda5_layer_data& record)
{
    const auto& [name, version, component_hash, data] = record;
    ReleaseCStringTriple(std::tie(name, version, component_hash));
    FreeCString(&data);
}

void ReleaseLayersInfo(velda5_layers_info_array& record)
{
    ReleaseArray(record.items, record.count, ReleaseLayerInfo);
}

velda5_layers_info_array* MakeLayersInfo(const Vector<LayerInfo>& layers)
{
    return MakeItems(layers, FromCppLayerInfo, ReleaseLayersInfo);
}

InitializeLayersCallback MakeInitializeLayersAdapter(velda5_session* client, void* context,
                                                     velda5_initialize_layers_callback callback)
{
    if (!callback)
        return nullptr;
    return [=](const Error& error) { callback(client, context, error.NormalizedCode()); };
}

// Never empty, even without a callback: the component sends a fetch's data request only for a routine that waits for
// its answer, and a game that passes no callback still asks for the data; the answer alone is dropped.
GameConfigurationCallback MakeGameConfigurationAdapter(velda5_session* client, void* context,
                                                       velda5_get_game_configuration_callback callback)
{
    return [=](const Error& error, const Vector<LayerData>& layers) {
        if (!callback)
            return;
        velda5_layer_data* records = nullptr;
        uint64_t count = 0;
        if (!TryFromCppArray(records, count, layers, FromCppLayerData, ReleaseLayerData))
            return callback(client, context, nullptr, 0, OutOfMemory().code);
        callback(client, context, records, count, error.NormalizedCode());
    };
}

} // namespace

uint32_t velda5_game_configuration_initialize_layers(velda5_session* client, void* context,
                                                     velda5_initialize_layers_callback callback)
{
    return GuardSession(Client{client}, [&](AuthSessionClient& session) {
        return session.GetGameConfiguration().InitializeLayers(MakeInitializeLayersAdapter(client, context, callback));
    });
}

velda5_layers_info_array* velda5_game_configuration_get_layers_info(velda5_session* client)
{
    return GuardSession(
        Client{client}, RefuseWithRecord<velda5_layers_info_array>{[] { return MakeLayersInfo({}); }},
        [](AuthSessionClient& session) { return MakeLayersInfo(session.GetGameConfiguration().GetLayersInfo()); });
}

uint32_t velda5_get_game_configuration(velda5_session* client, const velda5_configuration_component* components,
                                       uint64_t count, void* context, velda5_get_game_configuration_callback callback)
{
    return GuardSession(Client{client}, [&](AuthSessionClient& session) {
        return session.GetGameConfiguration().GetGameConfiguration(
            ToCppArray(components, count, ToCppStringPair<velda5_configuration_component>),
            MakeGameConfigurationAdapter(client, context, callback));
    });
}

void velda5_release_layers_data_array(velda5_layer_data* layers, uint64_t count)
{
    if (layers)
        Guard([&] { ReleaseArray(layers, count, ReleaseLayerData); });
}

void velda5_release_layers_info_array(velda5_layers_info_array* layers)
{
    if (layers)
        Guard([&] { ReleaseRecord(layers, ReleaseLayersInfo); });
}
