// What the studio offers its players: the banners that it shows for their entitlements, and the entitlements that
// each player holds. A test may change both.

#pragma once

#include "Banner/BannerContracts.pb.h"
#include "Entitlement/EntitlementContracts.pb.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace LocalBackend {

struct BannerCatalog
{
    struct Entry
    {
        /// A player sees the banner if the game names this entitlement; one with the empty text everybody sees.
        std::string entitlement;
        Holmvik::Api::Banner::BannerInfo banner;
    };

    /// None: the studio has configured no banners, and refuses every request.
    std::optional<Holmvik::Api::Banner::BannerConfig> config = Holmvik::Api::Banner::BannerConfig();
    /// In the order in which they are shown.
    std::vector<Entry> entries;
};

struct StudioEntitlements
{
    /// By the player's user id, in the order in which they were granted.
    std::map<std::string, std::vector<Holmvik::Api::Entitlement::Entitlement>> by_user;
};

} // namespace LocalBackend
