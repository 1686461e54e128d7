// The dispatchers of the platform and of the studio: every title has one environment, which is always ready, and each
// dispatcher names its own authorization service.

#include "Auth/AuthorizationService.stub.h"
#include "AuthService/KovaAuthorizationService.stub.h"
#include "EndpointDispatcher/EndpointDispatcherService.stub.h"
#include "EndpointDispatcher/KovaEndpointDispatcherService.stub.h"
#include "local_backend/services.h"

namespace LocalBackend {

using namespace Velda::Api::EndpointDispatcher;

namespace {

// Both dispatchers share this handler body, so Dispatcher::GetEnvironmentInfo must accept the
// response type built here. What differs is Authorization, whose service name decides the endpoint
// that the caller is sent to.
template <class Dispatcher, class Authorization>
void AddDispatcher(Router& router, World& world)
{
    router.Add(Dispatcher::GetEnvironmentInfo, [&world](const auto& request, const Call&) {
        // A copy of the identity that the caller sent. Just the name is replaced; the other fields
        // reach EndpointOf() as they came.
        ServiceIdentity authorization = request.authorization();
        authorization.set_name(std::string(Authorization::SERVICE_NAME));

        GetEnvironmentInfoResponse response;
        response.set_date(Now());
        EnvironmentInfo& environment = *response.mutable_environment();
        environment.set_id("local");
        environment.set_status(ENVIRONMENT_STATUS_READY);
        *environment.mutable_endpoint() = world.EndpointOf(authorization);
        return response;
    });
}

} // namespace

// The handlers keep a reference to the world, so it has to outlive the router's use of them.
void AddDispatcherService(Router& router, World& world)
{
    // Swapping the second arguments would still compile, but would send each dispatcher's callers
    // to the other's authorization service.
    AddDispatcher<EndpointDispatcherApi, Velda::Api::Auth::AuthorizationApi>(router, world);
    AddDispatcher<Holmvik::Api::EndpointDispatcher::EndpointDispatcherApi, Holmvik::Api::Auth::AuthorizationApi>(router,
                                                                                                                 world);
}

} // namespace LocalBackend
