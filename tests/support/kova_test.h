// The fixture of the tests of the studio's session and services: the local backend is also the studio's dispatcher.

#pragma once

#include "AuthService/KovaAuthorizationService.stub.h"
#include "EndpointDispatcher/KovaEndpointDispatcherService.stub.h"
#include "support/backend_test.h"

namespace Quill::Testing {

using KovaAuthorizationApi = Holmvik::Api::Auth::AuthorizationApi;
using KovaDispatcherApi = Holmvik::Api::EndpointDispatcher::EndpointDispatcherApi;

class KovaTest : public BackendTest
{
protected:
    KovaTest();

    /// The studio's session, whose changes of state go to TakeKovaChanges() and `on_kova_change`.
    static uint32_t CreateKova();
    /// Creates the session if there is none, signs it in and settles; its changes so far have been taken.
    void SignInKova(const char* login);
    /// Pumps until the session is offline, and gives what it was told with DISCONNECTING.
    Change AwaitKovaEnd();
    static Changes TakeKovaChanges();

    /// The services, with their versions, that the session's one studio sign-in so far announced.
    Texts AnnouncedServices() const;

    /// Makes the next studio sign-in of a developer name no endpoint for the service.
    void DropEndpointOfNextKovaSignIn(std::string_view service_name)
    {
        DropEndpointOfNextSignIn(service_name, KovaAuthorizationApi::SignInVelda);
    }

    /// The studio's default dispatcher.
    const ScopedVariable kova_dispatcher_setting{"VELDA5_KOVA_HOST", backend.Address()};

    /// Runs inside the session's state callback.
    static inline std::function<void(const Change& change)> on_kova_change;

private:
    static inline Changes _kova_changes;
};

} // namespace Quill::Testing
