// Chooses the studio's banners for a player: those of every entitlement that the game names, and those for everybody,
// each once and in the catalog's order.

#include "Banner/BannerService.stub.h"
#include "local_backend/services.h"

#include <algorithm>
#include <memory>

namespace LocalBackend {

namespace {

using namespace Holmvik::Api::Banner;

/// The backend's code and text for a studio without a banner configuration.
constexpr uint32_t BANNER_CONFIGURATION_NOT_FOUND = 22000;

class Banners
{
public:
    Banners(const SignIns& sign_ins, const BannerCatalog& catalog) : _sign_ins(sign_ins), _catalog(catalog) {}

    GetBannersResponse Get(const GetBannersRequest& request, const Call& call) const
    {
        _sign_ins.Authenticate(call, request.user_context());
        if (!_catalog.config)
            throw Refusal(BANNER_CONFIGURATION_NOT_FOUND, "Banner configuration not found.");

        GetBannersResponse response;
        *response.mutable_config() = *_catalog.config;
        for (const BannerCatalog::Entry& entry : _catalog.entries)
        {
            if (entry.entitlement.empty() || std::ranges::count(request.entitlements(), entry.entitlement) > 0)
                *response.add_banners() = entry.banner;
        }
        return response;
    }

private:
    const SignIns& _sign_ins;
    const BannerCatalog& _catalog;
};

} // namespace

void AddBannerService(Router& router, World& world)
{
    const auto service = std::make_shared<Banners>(world.studio_sign_ins, world.banners);
    router.Add(BannerApi::GetBanners, std::bind_front(&Banners::Get, service));
}

} // namespace LocalBackend
