// Game configuration: the layers of a player's connection, their documents, and what a failed or early attempt and a
// new player leave behind.

#include "GameConfiguration/GameConfigurationService.stub.h"
#include "local_backend/services.h"
#include "support/backend_test.h"

#include <cstring>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace Quill::Testing {
namespace {

using LocalBackend::GameConfigurations;
using LocalBackend::World;
using Velda::Api::GameConfiguration::GameConfigurationApi;

/// A layer as the game read it, or as the backend holds it.
struct Layer
{
    std::string name;
    std::string version;
    std::string component_hash;
    std::string data{};

    friend bool operator==(const Layer&, const Layer&) = default;
    friend void PrintTo(const Layer& layer, std::ostream* out)
    {
        *out << '{' << layer.name << ", " << layer.version << ", " << layer.component_hash << ", " << layer.data << '}';
    }
};

/// What the callbacks of one game's requests were told; the game's context pointer leads here.
struct Told
{
    Told() = default;
    Told(const Told&) = delete;
    Told& operator=(const Told&) = delete;

    velda5_session* client = nullptr;
    std::vector<uint32_t> codes;
    /// Of the last data callback.
    std::vector<Layer> layers;
};

void OnLayers(velda5_session* client, void* context, uint32_t code)
{
    auto& told = *static_cast<Told*>(context);
    told.client = client;
    told.codes.push_back(code);
}

void OnData(velda5_session* client, void* context, velda5_layer_data* layers, uint64_t count, uint32_t code)
{
    auto& told = *static_cast<Told*>(context);
    told.client = client;
    told.codes.push_back(code);
    told.layers.clear();
    EXPECT_EQ(layers == nullptr, count == 0);
    for (const velda5_layer_data& layer : std::span(layers, layers ? count : 0))
        told.layers.push_back({layer.name, layer.version, layer.component_hash, layer.data});
    velda5_release_layers_data_array(layers, count);
}

class GameConfiguration : public BackendTest
{
protected:
    /// Takes the code of the next callback of a request that was sent; a refusal is the answer at once.
    static uint32_t Await(Told& told, uint32_t started)
    {
        if (started != VELDA5_SDK_ASYNC_WAIT_CALLBACK && started != VELDA5_SUCCESS)
        {
            ADD_FAILURE() << "the request was refused with " << started;
            return started;
        }
        const std::size_t seen = told.codes.size();
        PumpUntil([&] { return told.codes.size() > seen; });
        return told.codes.back();
    }

    static std::vector<Layer> ListLayers(velda5_session* client)
    {
        velda5_layers_info_array* info = velda5_game_configuration_get_layers_info(client);
        EXPECT_NE(info, nullptr);
        EXPECT_EQ(info->items == nullptr, info->count == 0);
        std::vector<Layer> layers;
        for (const velda5_layer_info& layer : std::span(info->items, info->count))
            layers.push_back({layer.name, layer.version, layer.component_hash});
        velda5_release_layers_info_array(info);
        return layers;
    }

    static uint32_t Initialize(velda5_session* client, Told& told)
    {
        return velda5_game_configuration_initialize_layers(client, &told, OnLayers);
    }

    static uint32_t Fetch(velda5_session* client, Told& told, std::span<const velda5_configuration_component> wanted)
    {
        return velda5_get_game_configuration(client, wanted.data(), wanted.size(), &told, OnData);
    }

    /// The backend's layers, with their documents when `with_data`.
    std::vector<Layer> BackendLayers(bool with_data)
    {
        std::vector<Layer> layers;
        backend.EditWorld([&](World& world) {
            for (const GameConfigurations::Layer& layer : world.configurations.layers)
                layers.push_back({layer.name, layer.version, GameConfigurations::HashOf(layer),
                                  with_data ? layer.document : std::string()});
        });
        return layers;
    }

    static constexpr std::span<const velda5_configuration_component> ALL{};
};

TEST_F(GameConfiguration, ThePlayersLayersAreListedAndTheirDocumentsFetchedAllOrByName)
{
    auto* alice = SignIn("alice");
    Told told;
    EXPECT_THAT(ListLayers(alice), IsEmpty());

    EXPECT_EQ(Await(told, Initialize(alice, told)), VELDA5_SUCCESS);
    EXPECT_EQ(told.client, alice);
    const std::vector<Layer> listed = BackendLayers(false);
    ASSERT_THAT(listed, SizeIs(3));
    EXPECT_EQ(ListLayers(alice), listed);
    // Once ready, the layers are not fetched again, and nothing is told.
    EXPECT_EQ(Initialize(alice, told), VELDA5_SUCCESS);

    EXPECT_EQ(Await(told, Fetch(alice, told, ALL)), VELDA5_SUCCESS);
    EXPECT_EQ(told.layers, BackendLayers(true));
    // A count of 0 is no list, whatever the pointer.
    const velda5_configuration_component wanted[] = {{"events", "2026-12"}, {"base", "11"}, {nullptr, nullptr}};
    EXPECT_EQ(Await(told, Fetch(alice, told, std::span(wanted, 0))), VELDA5_SUCCESS);
    EXPECT_THAT(told.layers, SizeIs(3));

    // Pairs that no snapshot names are asked for as they are; the backend knows only one of these.
    EXPECT_EQ(Await(told, Fetch(alice, told, wanted)), VELDA5_SUCCESS);
    EXPECT_THAT(told.layers, ElementsAre(BackendLayers(true).at(2)));
    auto request = backend.Requests(GameConfigurationApi::GetConfigurationComponentData).at(2).message;
    EXPECT_THAT(request.context().signature(), StartsWith("configuration-signature-"));
    request.clear_context();
    EXPECT_EQ(request.ShortDebugString(), R"(components { name: "events" version: "2026-12" })"
                                          R"( components { name: "base" version: "11" } components { })");
    EXPECT_EQ(told.codes, (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(backend.CountRequests(GameConfigurationApi::GetConfigurationContext), 1u);
}

TEST_F(GameConfiguration, AFetchFindsTheLayersFirstAndDeliversADocumentWhole)
{
    // With the literal's own terminator. NOLINTNEXTLINE(bugprone-string-constructor)
    const std::string document("{\"motd\":\"hi\"}\0\x01tail", 20);
    backend.EditWorld([&](World& world) { world.configurations.layers.at(1).document = document; });
    auto* alice = SignIn("alice");
    Told told;

    // The block holds the whole document and a terminator, though a game reads only up to the first NUL.
    struct Raw
    {
        std::string document;
        std::vector<std::string> read{};
        bool is_whole = false;
    } raw{document};
    const auto keep_raw = [](velda5_session*, void* context, velda5_layer_data* layers, uint64_t count, uint32_t code) {
        auto& kept = *static_cast<Raw*>(context);
        EXPECT_EQ(code, VELDA5_SUCCESS);
        for (const velda5_layer_data& layer : std::span(layers, count))
        {
            kept.read.emplace_back(layer.data);
            if (std::strcmp(layer.name, "economy") == 0)
                kept.is_whole = std::memcmp(layer.data, kept.document.c_str(), kept.document.size() + 1) == 0;
        }
        velda5_release_layers_data_array(layers, count);
    };
    EXPECT_EQ(velda5_get_game_configuration(alice, nullptr, 7, &raw, keep_raw), VELDA5_SUCCESS);
    PumpUntil([&] { return !raw.read.empty(); });
    ASSERT_THAT(raw.read, SizeIs(3));
    EXPECT_EQ(raw.read[1], "{\"motd\":\"hi\"}");
    EXPECT_TRUE(raw.is_whole);
    EXPECT_EQ(ListLayers(alice), BackendLayers(false));

    // Without callbacks, the requests are made all the same, also the layers' and then the documents' of a player
    // whose layers are not yet known.
    EXPECT_EQ(velda5_get_game_configuration(alice, nullptr, 0, nullptr, nullptr), VELDA5_SUCCESS);
    Settle();
    EXPECT_EQ(backend.CountRequests(GameConfigurationApi::GetConfigurationComponentData), 2u);
    auto* carol = SignIn("carol");
    EXPECT_EQ(velda5_get_game_configuration(carol, nullptr, 0, nullptr, nullptr), VELDA5_SUCCESS);
    Settle();
    EXPECT_EQ(backend.CountRequests(GameConfigurationApi::GetConfigurationComponentData), 3u);
    EXPECT_THAT(ListLayers(carol), SizeIs(3));
    auto* bob = SignIn("bob");
    EXPECT_EQ(velda5_game_configuration_initialize_layers(bob, nullptr, nullptr), VELDA5_SDK_ASYNC_WAIT_CALLBACK);
    Settle();
    EXPECT_THAT(ListLayers(bob), SizeIs(3));
}

TEST_F(GameConfiguration, TheLogShowsTheLayersButNoneOfTheirDocuments)
{
    auto* alice = SignIn("alice");
    Told told;

    EXPECT_EQ(Await(told, Fetch(alice, told, ALL)), VELDA5_SUCCESS);
    ASSERT_THAT(told.layers, SizeIs(3));
    EXPECT_THAT(TakeLines("GameConfiguration/GetConfigurationContextResponse"),
                ElementsAre(HasSubstr(R"(component { name: "events" version: "2026-12" })")));
    EXPECT_THAT(TakeLines("GameConfiguration/GetConfigurationComponentDataResponse"),
                ElementsAre("Velda/Api/GameConfiguration/GetConfigurationComponentDataResponse:log_empty"));
    for (const Layer& layer : told.layers)
        EXPECT_THAT(TakeLines(layer.data), IsEmpty()) << layer.name;
}

TEST_F(GameConfiguration, AFailedFetchOfTheLayersRefusesThemUntilTheSessionDisconnects)
{
    auto* alice = SignIn("alice");
    Told told;

    backend.Next(GameConfigurationApi::GetConfigurationContext).Fail(VELDA5_UNAVAILABLE);
    EXPECT_EQ(Await(told, Fetch(alice, told, ALL)), VELDA5_UNAVAILABLE);
    EXPECT_THAT(told.layers, IsEmpty());
    EXPECT_EQ(Initialize(alice, told), VELDA5_SDK_INVALID_STATE);
    EXPECT_EQ(Fetch(alice, told, ALL), VELDA5_SDK_INVALID_STATE);
    EXPECT_THAT(ListLayers(alice), IsEmpty());

    // While the context is on its way, the layers are refused likewise.
    velda5_client_disconnect(alice);
    AwaitEnd(alice);
    SignIn(alice, "alice");
    backend.Next(GameConfigurationApi::GetConfigurationContext).Fail(VELDA5_SDK_NOT_FOUND);
    EXPECT_EQ(Initialize(alice, told), VELDA5_SDK_ASYNC_WAIT_CALLBACK);
    EXPECT_EQ(Fetch(alice, told, ALL), VELDA5_SDK_INVALID_STATE);
    EXPECT_EQ(Await(told, VELDA5_SDK_ASYNC_WAIT_CALLBACK), VELDA5_SDK_NOT_FOUND);
    EXPECT_EQ(Initialize(alice, told), VELDA5_SDK_INVALID_STATE);

    velda5_client_disconnect(alice);
    AwaitEnd(alice);
    SignIn(alice, "alice");
    EXPECT_EQ(Await(told, Initialize(alice, told)), VELDA5_SUCCESS);
    EXPECT_THAT(ListLayers(alice), SizeIs(3));
    EXPECT_EQ(told.codes, (std::vector<uint32_t>{VELDA5_UNAVAILABLE, VELDA5_SDK_NOT_FOUND, VELDA5_SUCCESS}));
}

TEST_F(GameConfiguration, WithTooManyCallsInFlightTheCallbackHearsSoBeforeTheCallReturns)
{
    auto* alice = SignIn("alice");
    Told told;
    std::vector<LocalBackend::Answer<Velda::Api::Leaderboards::GetLeaderboardsResponse>> held;
    while (results.empty())
    {
        held.push_back(backend.Next(LeaderboardsApi::GetLeaderboards).Hold());
        ReadBoard(alice);
    }

    EXPECT_EQ(Initialize(alice, told), VELDA5_SDK_ASYNC_WAIT_CALLBACK);
    EXPECT_THAT(told.codes, ElementsAre(VELDA5_SDK_INTERNAL_ERROR));
    EXPECT_EQ(Fetch(alice, told, ALL), VELDA5_SDK_INVALID_STATE);

    for (const auto& answer : held)
        answer.Release();
    PumpUntil([&] { return results.size() == held.size(); });
    results.clear();
    EXPECT_EQ(backend.CountRequests(GameConfigurationApi::GetConfigurationContext), 0u);
}

TEST_F(GameConfiguration, AnAttemptBeforeTheSessionIsOnlineLeavesTheLayersToItsConnection)
{
    auto* alice = CreateClient();
    Told told;
    const char* const refusal = "QUILL/GC,WARNING:no game configuration service endpoint.";

    EXPECT_EQ(Initialize(alice, told), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    EXPECT_EQ(Fetch(alice, told, ALL), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    ASSERT_EQ(velda5_client_connect_developer(alice, "alice"), VELDA5_SUCCESS);
    PumpUntilState(alice, CONNECTING);
    EXPECT_EQ(Initialize(alice, told), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    EXPECT_THAT(TakeLines(",WARNING:"), ElementsAre(refusal, refusal, refusal));

    PumpUntilState(alice, ONLINE);
    EXPECT_EQ(Await(told, Initialize(alice, told)), VELDA5_SUCCESS);
    EXPECT_THAT(ListLayers(alice), SizeIs(3));
    EXPECT_THAT(told.codes, ElementsAre(VELDA5_SUCCESS));

    // Online, a sign-in that named no endpoint for the service refuses the layers for the whole connection.
    DropEndpointOfNextSignIn(GameConfigurationApi::SERVICE_NAME);
    auto* bob = SignIn("bob");
    EXPECT_EQ(Initialize(bob, told), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    EXPECT_EQ(Initialize(bob, told), VELDA5_SDK_INVALID_STATE);
    EXPECT_THAT(TakeLines(",WARNING:"), ElementsAre(refusal));
}

TEST_F(GameConfiguration, AContextThatArrivesAfterTheSignOutIsNotTheNextPlayers)
{
    auto* client = SignIn("alice");
    Told alices;
    Told bobs;
    const auto late = backend.Next(GameConfigurationApi::GetConfigurationContext).Hold();
    EXPECT_EQ(Initialize(client, alices), VELDA5_SDK_ASYNC_WAIT_CALLBACK);
    PumpUntil([&] { return late.HasArrived(); });

    velda5_client_disconnect(client);
    PumpUntil([&] { return velda5_client_get_connection_state(client) == DISCONNECTING; });
    late.Release();
    AwaitEnd(client);
    EXPECT_THAT(alices.codes, ElementsAre(VELDA5_SDK_NO_SERVICE_ENDPOINT));

    SignIn(client, "bob");
    EXPECT_THAT(ListLayers(client), IsEmpty());
    EXPECT_EQ(Await(bobs, Fetch(client, bobs, ALL)), VELDA5_SUCCESS);
    EXPECT_THAT(bobs.layers, SizeIs(3));
    EXPECT_EQ(backend.CountRequests(GameConfigurationApi::GetConfigurationContext), 2u);
    EXPECT_THAT(bobs.codes, ElementsAre(VELDA5_SUCCESS));
}

} // namespace
} // namespace Quill::Testing
