// The fixture of every test that talks to the local backend, as a game does: through the exports and over sockets.

#pragma once

#include "Auth/AuthorizationService.stub.h"
#include "EndpointDispatcher/EndpointDispatcherService.stub.h"
#include "Leaderboards/LeaderboardsService.stub.h"
#include "local_backend/backend.h"
#include "support/library_test.h"
#include "support/scoped_variable.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Quill::Testing {

using Velda::Api::Auth::AuthorizationApi;
using Velda::Api::EndpointDispatcher::EndpointDispatcherApi;
using Velda::Api::Leaderboards::LeaderboardsApi;

constexpr uint32_t OFFLINE = VELDA5_SERVICE_STATE_OFFLINE;
constexpr uint32_t CONNECTING = VELDA5_SERVICE_STATE_CONNECTING;
constexpr uint32_t ONLINE = VELDA5_SERVICE_STATE_ONLINE;
constexpr uint32_t DISCONNECTING = VELDA5_SERVICE_STATE_DISCONNECTING;

/// What a state callback was told.
struct Change
{
    uint32_t state = OFFLINE;
    uint32_t code = VELDA5_SUCCESS;
    std::string message{};

    friend bool operator==(const Change&, const Change&) = default;
    friend void PrintTo(const Change& change, std::ostream* out)
    {
        *out << '{' << change.state << ", " << change.code << ", \"" << change.message << "\"}";
    }
};
using Changes = std::vector<Change>;

/// What a result callback was told.
struct Result
{
    uint32_t code = VELDA5_SUCCESS;
    std::string message{};
};

/// All that the backend issues counts as a secret, which no log line may hold.
class BackendTest : public LibraryTest
{
protected:
    static constexpr const char* TITLE_SECRET = "the-title-secret";

    BackendTest();
    ~BackendTest() override;

    void SetUp() override;
    /// Ends the library and starts it again, with the settings as they are now.
    void Restart();

    /// Runs frames, while the clock stands still, until the condition holds. Throws if it never does.
    static void PumpUntil(const std::function<bool()>& condition);
    /// Waits likewise, but runs no frame.
    static void WaitUntil(const std::function<bool()>& condition);
    /// Until no call is in flight.
    static void Settle();
    static void PumpUntilState(velda5_session* client, uint32_t state);

    /// Its changes of state go to TakeChanges() and `on_change`.
    static velda5_session* CreateClient(const std::vector<velda5_plugin_version>& plugins = {});
    /// A new client, online and settled, whose changes so far have been taken.
    velda5_session* SignIn(const char* login);
    /// The same for a client that exists.
    velda5_session* SignIn(velda5_session* client, const char* login);
    /// Pumps until the client is offline, and gives what it was told with DISCONNECTING.
    Change AwaitEnd(velda5_session* client);
    /// What the changes told with DISCONNECTING; an empty change without one.
    static Change ReasonOfEnd(const Changes& changes);
    Changes TakeChanges(velda5_session* client);

    /// Starts to read the top of a board: a request for any test that needs one. Its result goes to `results`.
    static uint32_t ReadBoard(velda5_session* client, const char* board_id = "weekly");
    /// The request table's slots that an ordinary call may take.
    static constexpr std::size_t ORDINARY_SLOTS = 22;
    using HeldReads = std::vector<LocalBackend::Answer<Velda::Api::Leaderboards::GetLeaderboardsResponse>>;
    /// Starts reads whose answers wait, and returns once all have reached the backend.
    HeldReads HoldReads(velda5_session* client, std::size_t count = ORDINARY_SLOTS);
    /// A result callback that adds to `results`, and then runs `on_result`.
    static void Collect(uint32_t code, const char* message);
    /// Takes the next result, of a request whose start has answered `started`.
    Result Await(uint32_t started = VELDA5_SUCCESS);

    /// The method's last request, without the data that all sign-ins have, whose title secret it checks.
    template <class Method>
    std::function<std::string()> CredentialsOf(Method method)
    {
        return [=, this] {
            auto request = backend.Requests(method).back().message;
            EXPECT_EQ(request.data().title().title_secret(), TITLE_SECRET);
            request.clear_data();
            return request.ShortDebugString();
        };
    }

    /// That of the method's last request; empty without one.
    template <class Method>
    std::string LastBearerToken(Method method)
    {
        const auto headers = backend.Requests(method).back().http.headers;
        const auto header = std::ranges::find(headers, "Authorization", [](const auto& each) { return each.first; });
        return header != headers.end() ? header->second.substr(std::strlen("Bearer ")) : "";
    }

    /// A developer's sign-in, at the platform's authorization service or at another with the same messages.
    using DeveloperSignIn = std::remove_const_t<decltype(AuthorizationApi::SignInVelda)>;
    /// Makes the next sign-in of a developer answer differently.
    template <class Edit>
    void EditNextSignIn(Edit edit, DeveloperSignIn method = AuthorizationApi::SignInVelda)
    {
        backend.Next(method).Edit([=](auto& response) { edit(*response.mutable_data()); });
    }
    using Endpoints = google::protobuf::RepeatedPtrField<Velda::Api::EndpointDispatcher::EndpointInfo>;
    /// Removes the service's endpoint from those that a sign-in's answer names.
    static void DropEndpoint(Endpoints& endpoints, std::string_view service_name);
    /// Makes the next sign-in of a developer name no endpoint for the service.
    void DropEndpointOfNextSignIn(std::string_view service_name,
                                  DeveloperSignIn method = AuthorizationApi::SignInVelda);

    /// Ends the library and then the backend. The fixture does it, unless the test ends its process first.
    void EndBackend();

    std::optional<LocalBackend::Backend> backend_storage{std::in_place};
    LocalBackend::Backend& backend = *backend_storage;
    const ScopedVariable dispatcher_setting{"VELDA5_PRODUCTION_HOST", backend.Address()};
    const ScopedVariable ca_file_setting{"VELDA5_CA_FILE", backend.CaFile()};

    std::deque<Result> results;
    /// These run inside the game's callbacks.
    std::function<void(velda5_session* client, const Change& change)> on_change;
    std::function<void()> on_result;

private:
    const ScopedVariable _no_proxy{"no_proxy", "*"};
    std::map<velda5_session*, Changes> _changes;
};

} // namespace Quill::Testing
