// The game configuration of a client session: the player's signed configuration context and the layers that apply to
// the player, fetched at most once per connection, and the data documents of layers. The economy and the challenges
// carry the context in their requests.

#pragma once

#include "GameConfiguration/GameConfigurationContracts.pb.h"
#include "quill_session/service_client.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace Quill {

using Velda::Api::Infrastructure::Context::ConfigurationContext;

/// One layer as selected for the player.
struct LayerInfo
{
    std::string name;
    std::string version;
    std::string component_hash;
};

/// One fetched layer. `data` holds the document's bytes exactly as received, NUL bytes included.
struct LayerData
{
    std::string name;
    std::string version;
    std::string component_hash;
    std::string data;
};

/// (name, version) pairs of the layers whose data are wanted. An empty list asks for every cached layer.
using ComponentsList = Vector<std::pair<std::string, std::string>>;

using InitializeLayersCallback = ErrorCallback;
using GameConfigurationCallback = ResultCallback<Vector<LayerData>>;

/// What the game reaches. A refusal is the result, and then the callback never runs; a request that is sent calls its
/// callback exactly once, in a later frame, or before the operation returns when the request table is full.
class GameConfigurationInterface
{
public:
    /// SUCCESS when the layers are ready already (the callback never runs), SDK_ASYNC_WAIT_CALLBACK once the request
    /// is sent, SDK_NO_SERVICE_ENDPOINT without a channel, SDK_INVALID_STATE after an attempt of this connection.
    virtual ErrorCode InitializeLayers(InitializeLayersCallback done) = 0;
    /// Empty unless the layers are ready.
    virtual Vector<LayerInfo> GetLayersInfo() const = 0;
    /// Fetches the layers first when nobody has. SUCCESS once a request is sent, 121 or 123 as above.
    virtual ErrorCode GetGameConfiguration(const ComponentsList& components, GameConfigurationCallback done) = 0;

protected:
    ~GameConfigurationInterface() = default;
};

class GameConfigurationComponent final : public ServiceClient, public GameConfigurationInterface
{
public:
    enum LayersState : uint32_t
    {
        /// Nothing was attempted since the component was made or reset.
        LAYERS_NONE = 0,
        /// The context request of this connection is in flight, has failed, or found no endpoint.
        LAYERS_IN_PROGRESS = 1,
        LAYERS_READY = 2,
    };

    explicit GameConfigurationComponent(AuthSessionUser& owner);

    ErrorCode InitializeLayers(InitializeLayersCallback done) override;
    Vector<LayerInfo> GetLayersInfo() const override;
    ErrorCode GetGameConfiguration(const ComponentsList& components, GameConfigurationCallback done) override;

    // For the other components of the session, which carry the context

    bool IsReady() const { return _state == LAYERS_READY; }
    /// Starts the initialisation when nothing was attempted yet; whether the layers are ready now.
    bool EnsureInitialized();
    /// The empty context unless the layers are ready.
    const ConfigurationContext& GetCachedContext() const { return _cached.context(); }

    /// Forgets the layers; an answer that is still on its way is then dropped. Before the session's next player.
    void Reset();

private:
    using ContextAnswer = Velda::Api::GameConfiguration::GetConfigurationContextResponse;

    /// Sends the context request from LAYERS_NONE (123 in any other state). Before the session is online it refuses
    /// with 121 and stays in LAYERS_NONE; online without an endpoint it refuses with 121 too, but for the rest of the
    /// connection. Once sent, `answered` receives SUCCESS when the answer is cached, the failure's code, or 121 for an
    /// answer to an earlier connection, which is not cached.
    ErrorCode RequestContext(std::function<void(uint32_t code)> answered);
    ErrorCode RequestComponentData(const ComponentsList& components, GameConfigurationCallback done);

    ContextAnswer _cached;
    LayersState _state = LAYERS_NONE;
    /// Raised by Reset(), so that an answer to an earlier connection is known.
    uint64_t _generation = 0;
};

} // namespace Quill
