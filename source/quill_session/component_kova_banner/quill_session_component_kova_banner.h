// The studio's banners for the signed-in player: each request is one call, and the last answer stays as a cache that
// the game may read at any time without one.

#pragma once

#include "quill_session/kova_records.h"

#include <cstdint>
#include <string>

namespace Holmvik::Api::Banner {
class GetBannersResponse;
}

namespace Quill {

struct quill_kova_banner_message
{
    std::string id;
    quill_kova_localized_strings descriptions;
};

/// The enumerations' numbers are as they came, also those that the contract does not list.
struct quill_kova_banner
{
    std::string campaign_id;
    std::string image_url;
    std::string redirect_url;
    uint32_t url_type = 0;
    uint32_t severity = 0;
    uint32_t banner_type = 0;
    Vector<quill_kova_banner_message> messages;
};

/// One answer, or one failure, which has its code and nothing else.
struct quill_kova_banners
{
    uint32_t error_code = SUCCESS;
    /// As the studio sent it, a negative one too.
    int32_t display_duration_ms = 0;
    uint32_t system_mode = 0;
    /// In the answer's order.
    Vector<quill_kova_banner> banners;
};

using BannersCallback = KovaCallback<quill_kova_banners>;

class BannerInterface
{
public:
    /// Neither argument is checked. On success `done`, if any, runs exactly once: in a later tick, or at once when too
    /// many calls are in flight.
    ///
    /// @retval SDK_NO_SERVICE_ENDPOINT  The session is not online, or has no endpoint for the service.
    virtual ErrorCode GetBanners(const Texts& entitlements, const std::string& reference_id, BannersCallback done) = 0;

    /// Whether an answer has arrived since the component was made.
    virtual bool HasCache() const = 0;
    /// The last answer. It stays as it is until the next one, or until the player signs out, which empties its list
    /// of banners and keeps the rest.
    virtual const quill_kova_banners& GetCache() const = 0;

protected:
    ~BannerInterface() = default;
};

class BannerService final : public ServiceClient, public BannerInterface
{
public:
    explicit BannerService(AuthSessionUser& owner);

    ErrorCode GetBanners(const Texts& entitlements, const std::string& reference_id, BannersCallback done) override;
    bool HasCache() const override { return _has_cache; }
    const quill_kova_banners& GetCache() const override { return _cache; }

    /// At the player's sign-out. An answer to a call made before it still reaches its callback, but is not cached, so
    /// that no banner of one player is shown to the next.
    void ForgetBanners() noexcept;

private:
    void OnGetBannersResponse(const Holmvik::Api::Banner::GetBannersResponse& response, uint64_t generation,
                              const BannersCallback& done);

    bool _has_cache = false;
    quill_kova_banners _cache;
    /// Raised by ForgetBanners(), to tell the answers to earlier calls.
    uint64_t _generation = 0;
};

} // namespace Quill
