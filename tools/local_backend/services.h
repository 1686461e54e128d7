// The services, and the state that they share. Handlers run one at a time, so none of them needs a lock.

#pragma once

#include "EndpointDispatcher/EndpointDispatcherContracts.pb.h"
#include "local_backend/push_service.h"
#include "local_backend/router.h"
#include "local_backend/sign_ins.h"
#include "local_backend/uploads.h"

#include <cstdint>
#include <vector>

namespace LocalBackend {

struct World
{
    /// Every service is at the same place.
    Velda::Api::EndpointDispatcher::EndpointInfo
    EndpointOf(const Velda::Api::EndpointDispatcher::ServiceIdentity& service) const;

    uint16_t port = 0;
    /// Of the push streams, which are no calls.
    uint16_t push_port = 0;
    SignIns sign_ins;
    PushStreams push;
    std::vector<ReceivedFact> facts;
    std::vector<ReceivedEvent> events;
};

/// UTC milliseconds since 1970.
int64_t Now();

/// Adds the methods of all services. The world must outlive the router.
void AddServices(Router& router, World& world);

void AddAuthorizationService(Router& router, World& world);
void AddDispatcherService(Router& router, World& world);
void AddFactsService(Router& router, World& world);
void AddLeaderboardsService(Router& router, World& world);
void AddTelemetryService(Router& router, World& world);

} // namespace LocalBackend
