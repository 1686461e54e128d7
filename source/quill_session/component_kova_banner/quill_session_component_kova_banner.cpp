// The banners' request, and the cache of the last answer.

#include "quill_session/component_kova_banner/quill_session_component_kova_banner.h"

#include "Banner/BannerService.stub.h"

namespace Quill {

using namespace Holmvik::Api::Banner;

namespace {

quill_kova_banner_message ToBannerMessage(const BannerMessage& message)
{
    return {message.id(), ToKovaLocalizedStrings(message.descriptions())};
}

quill_kova_banner ToBanner(const BannerInfo& banner)
{
    return {.campaign_id = banner.campaign_id(),
            .image_url = banner.image_url(),
            .redirect_url = banner.redirect_url(),
            .url_type = static_cast<uint32_t>(banner.url_type()),
            .severity = static_cast<uint32_t>(banner.severity()),
            .banner_type = static_cast<uint32_t>(banner.banner_type()),
            .messages = ToVector(banner.messages(), ToBannerMessage)};
}

/// An answer without a configuration reads as one with both fields 0.
quill_kova_banners ToBanners(const GetBannersResponse& response)
{
    return {.error_code = SUCCESS,
            .display_duration_ms = response.config().display_duration_ms(),
            .system_mode = static_cast<uint32_t>(response.config().system_mode()),
            .banners = ToVector(response.banners(), ToBanner)};
}

} // namespace

BannerService::BannerService(AuthSessionUser& owner) : ServiceClient(owner, BannerApi::SERVICE_NAME) {}

ErrorCode BannerService::GetBanners(const Texts& entitlements, const std::string& reference_id, BannersCallback done)
{
    const auto channel = GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;

    GetBannersRequest request;
    *request.mutable_user_context() = GetUserContext();
    request.mutable_entitlements()->Add(entitlements.begin(), entitlements.end());
    request.set_reference_id(reference_id);

    auto on_success = [this, done, generation = _generation](const GetBannersResponse& response) {
        OnGetBannersResponse(response, generation, done);
    };
    auto on_failure = [done](const dsDEFER_ERROR& error) {
        // The cache keeps the earlier answer.
        if (done)
            done(FailedKovaRecord<quill_kova_banners>(error.code));
    };
    Call(*channel, BannerApi::GetBanners, request, {std::move(on_success), std::move(on_failure)},
         {.quiet_response = true});
    return SUCCESS;
}

void BannerService::ForgetBanners() noexcept
{
    ++_generation;
    _cache.banners.clear();
}

void BannerService::OnGetBannersResponse(const GetBannersResponse& response, uint64_t generation,
                                         const BannersCallback& done)
{
    const quill_kova_banners answer = ToKovaRecord(response, ToBanners);
    if (answer.error_code == SUCCESS && generation == _generation)
    {
        // Copied before the cache changes, so that running out of memory leaves the earlier answer whole.
        BestEffort([&] {
            quill_kova_banners copy = answer;
            _cache = std::move(copy);
            _has_cache = true;
        });
    }
    if (done)
        done(answer);
}

} // namespace Quill
