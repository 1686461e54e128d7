// The list of services, and what several of them need.

#include "local_backend/services.h"

#include "local_backend/certificates.h"

#include <chrono>

namespace LocalBackend {

using namespace Velda::Api::EndpointDispatcher;

EndpointInfo World::EndpointOf(const ServiceIdentity& service) const
{
    EndpointInfo endpoint;
    endpoint.set_name(service.name());
    endpoint.set_ip(HOST_NAME);
    endpoint.set_port(service.name() == "Velda.Api.Push.PushServiceStub" ? push_port : port);
    endpoint.set_scheme(ENDPOINT_SCHEME_SECURED);
    *endpoint.mutable_version() = service.version();
    return endpoint;
}

int64_t Now()
{
    return std::chrono::system_clock::now().time_since_epoch() / std::chrono::milliseconds(1);
}

std::string Fingerprint(const std::string& bytes)
{
    constexpr uint64_t OFFSET_BASIS = 14695981039346656037u;
    constexpr uint64_t PRIME = 1099511628211u;
    constexpr std::string_view DIGITS = "0123456789abcdef";
    constexpr int BITS_PER_DIGIT = 4;

    uint64_t hash = OFFSET_BASIS;
    for (const char byte : bytes)
        hash = (hash ^ static_cast<uint8_t>(byte)) * PRIME;
    std::string text(sizeof(hash) * 2, '0');
    for (auto digit = text.rbegin(); digit != text.rend(); ++digit, hash >>= BITS_PER_DIGIT)
        *digit = DIGITS[hash & 0xf];
    return text;
}

bool IsWellFormedId(std::string_view id)
{
    constexpr std::size_t MAX_ID_SIZE = 64;
    constexpr std::string_view ID_CHARACTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
    return !id.empty() && id.size() <= MAX_ID_SIZE && id.find_first_not_of(ID_CHARACTERS) == std::string_view::npos;
}

void AddServices(Router& router, World& world)
{
    AddAbstractDataService(router, world);
    AddAccountService(router, world);
    AddAuthorizationService(router, world);
    AddBannerService(router, world);
    AddChallengesService(router, world);
    AddCrossSaveService(router, world);
    AddDiagnosticsService(router, world);
    AddDispatcherService(router, world);
    AddEconomyService(router, world);
    AddEntitlementService(router, world);
    AddFactsService(router, world);
    AddGameConfigurationService(router, world);
    AddLeaderboardsService(router, world);
    AddPartyService(router, world);
    AddPresenceService(router, world);
    AddRatingService(router, world);
    AddMatchmakeService(router, world);
    AddUsersPresenceService(router, world);
    AddServerManagerService(router, world);
    AddSessionControlServices(router, world);
    AddTelemetryService(router, world);
    AddUserService(router, world);
    AddUserReportsService(router, world);
    AddVixTournamentsService(router, world);
}

} // namespace LocalBackend
