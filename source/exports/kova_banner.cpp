// The exports of velda5/kova_banner.h.

#include "velda5/kova_banner.h"

#include "exports/guard.h"
#include "exports/kova_results.h"
#include "quill_session/component_kova_banner/quill_session_component_kova_banner.h"
#include "quill_session/quill_auth_session_kova.h"

using namespace Quill;
using namespace vldv::converter;

namespace {

void LendBannerMessage(velda5_kova_banner_message& record, const quill_kova_banner_message& message)
{
    record.id = message.id.c_str();
    LendKovaArray(record.descriptions, record.description_count, message.descriptions,
                  LendKovaLocalizedString<velda5_kova_localized_string>);
}

void TakeBackBannerMessage(const velda5_kova_banner_message& record)
{
    TakeBackKovaArray(record.descriptions, record.description_count);
}

void LendBanner(velda5_kova_banner& record, const quill_kova_banner& banner)
{
    record.campaign_id = banner.campaign_id.c_str();
    record.image_url = banner.image_url.c_str();
    record.redirect_url = banner.redirect_url.c_str();
    record.url_type = banner.url_type;
    record.severity = banner.severity;
    record.banner_type = banner.banner_type;
    LendKovaArray(record.messages, record.message_count, banner.messages, LendBannerMessage);
}

void TakeBackBanner(const velda5_kova_banner& record)
{
    TakeBackKovaArray(record.messages, record.message_count, TakeBackBannerMessage);
}

void LendBanners(velda5_kova_banners& record, const quill_kova_banners& banners)
{
    record.error_code = banners.error_code;
    record.display_duration_ms = banners.display_duration_ms;
    record.system_mode = banners.system_mode;
    LendKovaArray(record.banners, record.banner_count, banners.banners, LendBanner);
}

void TakeBackBanners(const velda5_kova_banners& record)
{
    TakeBackKovaArray(record.banners, record.banner_count, TakeBackBanner);
}

} // namespace

uint32_t velda5_kova_banner_get_banners(const char* const* entitlements, int32_t entitlement_count,
                                        const char* reference_id, velda5_kova_banners_callback callback)
{
    return GuardSession(&ApiRegistry::kova, [&](AuthSessionKova& session) {
        if (!IsValidKovaArray(entitlements, entitlement_count))
            return SDK_INVALID_PARAMETER;
        return session.GetBanner().GetBanners(
            ToCppArray(entitlements, static_cast<uint64_t>(entitlement_count), ToCppString), ToCppString(reference_id),
            MakeKovaThunk(callback, LendBanners, TakeBackBanners));
    });
}

bool velda5_kova_banner_get_banners_from_cache(velda5_kova_banners_callback callback)
{
    return GuardSession(&ApiRegistry::kova, [&](AuthSessionKova& session) {
        const BannerInterface& banner = session.GetBanner();
        if (!banner.HasCache())
            return false;
        if (callback)
            LendKovaRecord(callback, banner.GetCache(), LendBanners, TakeBackBanners);
        return true;
    });
}
