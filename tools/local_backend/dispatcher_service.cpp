// The platform's dispatcher: every title has one environment, which is always ready.

#include "Auth/AuthorizationService.stub.h"
#include "EndpointDispatcher/EndpointDispatcherService.stub.h"
#include "local_backend/services.h"

namespace LocalBackend {

using namespace Velda::Api::EndpointDispatcher;

void AddDispatcherService(Router& router, World& world)
{
    router.Add(EndpointDispatcherApi::GetEnvironmentInfo, [&world](const auto& request, const Call&) {
        ServiceIdentity authorization = request.authorization();
        authorization.set_name(std::string(Velda::Api::Auth::AuthorizationApi::SERVICE_NAME));

        GetEnvironmentInfoResponse response;
        response.set_date(Now());
        EnvironmentInfo& environment = *response.mutable_environment();
        environment.set_id("local");
        environment.set_status(ENVIRONMENT_STATUS_READY);
        *environment.mutable_endpoint() = world.EndpointOf(authorization);
        return response;
    });
}

} // namespace LocalBackend
