// The studio's banners, from the game's entitlements to the game's records, and the cache of the last answer.

#include "Banner/BannerService.stub.h"
#include "local_backend/services.h"
#include "support/kova_test.h"

#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Quill::Testing {
namespace {

using namespace Holmvik::Api::Banner;
using Holmvik::Api::Localization::LocalizedString;

/// What a banners callback was shown, copied while it ran.
struct Localized
{
    std::string language_code;
    std::string country_code;
    std::string text;
};
struct Message
{
    std::string id;
    std::vector<Localized> descriptions;
};
struct Banner
{
    std::string campaign_id;
    std::string image_url;
    std::string redirect_url;
    uint32_t url_type;
    uint32_t severity;
    uint32_t banner_type;
    std::vector<Message> messages;
};
struct Banners
{
    uint32_t error_code;
    int32_t display_duration_ms;
    uint32_t system_mode;
    std::vector<Banner> banners;
};

template <class Record, class Copy, class Convert>
std::vector<Copy> CopyArray(const Record* records, uint32_t count, Convert convert)
{
    std::vector<Copy> copies;
    for (uint32_t i = 0; i < count; ++i)
        copies.push_back(convert(records[i]));
    return copies;
}

Localized CopyLocalized(const velda5_kova_localized_string& text)
{
    return {text.language_code, text.country_code, text.text};
}

Banners Copy(const velda5_kova_banners& record)
{
    Banners copy{record.error_code, record.display_duration_ms, record.system_mode, {}};
    for (const velda5_kova_banner& banner : std::span(record.banners, record.banner_count))
    {
        Banner& banner_copy = copy.banners.emplace_back(Banner{banner.campaign_id,
                                                               banner.image_url,
                                                               banner.redirect_url,
                                                               banner.url_type,
                                                               banner.severity,
                                                               banner.banner_type,
                                                               {}});
        for (const velda5_kova_banner_message& message : std::span(banner.messages, banner.message_count))
        {
            Message& message_copy = banner_copy.messages.emplace_back(Message{message.id, {}});
            for (const velda5_kova_localized_string& text : std::span(message.descriptions, message.description_count))
                message_copy.descriptions.push_back(CopyLocalized(text));
        }
    }
    return copy;
}

LocalizedString* AddText(google::protobuf::RepeatedPtrField<LocalizedString>& texts, const char* language,
                         const char* country, const char* text)
{
    LocalizedString* added = texts.Add();
    added->set_language_code(language);
    added->set_country_code(country);
    added->set_text(text);
    return added;
}

using LocalBackend::World;

class KovaBanner : public KovaTest
{
protected:
    ~KovaBanner() override { shown.clear(); }

    static void Keep(const velda5_kova_banners* banners) { shown.push_back(Copy(*banners)); }

    /// Asks for the banners and waits for the answer.
    static Banners Ask(std::vector<const char*> entitlements, const char* reference_id = "")
    {
        EXPECT_EQ(velda5_kova_banner_get_banners(entitlements.data(), static_cast<int32_t>(entitlements.size()),
                                                 reference_id, Keep),
                  VELDA5_SUCCESS);
        PumpUntil([] { return !shown.empty(); });
        return Take();
    }

    static Banners Take()
    {
        EXPECT_EQ(shown.size(), 1u);
        Banners banners = shown.at(0);
        shown.clear();
        return banners;
    }

    /// What the cache shows, which it does before it returns; none if it has nothing.
    static std::optional<Banners> FromCache()
    {
        if (!velda5_kova_banner_get_banners_from_cache(Keep))
        {
            EXPECT_THAT(shown, IsEmpty());
            return std::nullopt;
        }
        return Take();
    }

    /// A tip for everybody in two languages, a promotion for holders of "vip", and one for holders of "gold".
    void StockCatalog()
    {
        backend.EditWorld([](World& world) {
            world.banners.config->set_display_duration_ms(8000);
            BannerInfo tip;
            tip.set_campaign_id("tips");
            tip.set_image_url("https://images/tip.png");
            tip.set_url_type(BANNER_URL_TYPE_IN_APP_GAME_CONTENT);
            BannerMessage* message = tip.add_messages();
            message->set_id("m1");
            AddText(*message->mutable_descriptions(), "en", "GB", "Hello");
            AddText(*message->mutable_descriptions(), "fr", "", "Bonjour");
            BannerInfo vip;
            vip.set_campaign_id("vip");
            vip.set_redirect_url("https://shop/vip");
            // Numbers that the enumerations do not list are passed on as they came.
            vip.set_url_type(static_cast<BannerUrlType>(9));
            vip.set_severity(BANNER_SEVERITY_IMPORTANT);
            vip.set_banner_type(BANNER_TYPE_PROMO);
            BannerInfo gold;
            gold.set_campaign_id("gold");
            world.banners.entries = {{"", tip}, {"vip", vip}, {"gold", gold}};
        });
    }

    static inline std::vector<Banners> shown;
};

const auto TIP = FieldsAre(
    "tips", "https://images/tip.png", "", VELDA5_KOVA_BANNER_URL_TYPE_IN_APP_GAME_CONTENT,
    VELDA5_KOVA_BANNER_SEVERITY_NONE, VELDA5_KOVA_BANNER_TYPE_TIPS,
    ElementsAre(FieldsAre("m1", ElementsAre(FieldsAre("en", "GB", "Hello"), FieldsAre("fr", "", "Bonjour")))));
const auto VIP = FieldsAre("vip", "", "https://shop/vip", 9u, VELDA5_KOVA_BANNER_SEVERITY_IMPORTANT,
                           VELDA5_KOVA_BANNER_TYPE_PROMO, IsEmpty());

TEST_F(KovaBanner, ThePlayerSeesTheBannersOfTheNamedEntitlementsAndTheCacheKeepsThem)
{
    SignInKova("alice");
    StockCatalog();
    EXPECT_EQ(FromCache(), std::nullopt);

    EXPECT_THAT(Ask({"vip", nullptr}, "main-menu"),
                FieldsAre(VELDA5_SUCCESS, 8000, VELDA5_KOVA_BANNER_SYSTEM_MODE_NORMAL, ElementsAre(TIP, VIP)));
    const auto request = backend.Requests(BannerApi::GetBanners).at(0).message;
    EXPECT_THAT(request.entitlements(), ElementsAre("vip", ""));
    EXPECT_EQ(request.reference_id(), "main-menu");
    EXPECT_EQ(request.user_context().data().user_identity(), "user-alice");
    // A successful answer is traced by its type alone.
    EXPECT_THAT(TakeLines("Holmvik/Api/Banner/GetBannersResponse"),
                ElementsAre("Holmvik/Api/Banner/GetBannersResponse:log_empty"));

    // The cache shows the last answer, as often as it is asked, also with odd numbers of the studio's.
    EXPECT_THAT(FromCache(), Optional(FieldsAre(VELDA5_SUCCESS, 8000, 0u, ElementsAre(TIP, VIP))));
    backend.EditWorld([](World& world) {
        world.banners.config->set_display_duration_ms(-1);
        world.banners.config->set_system_mode(BANNER_SYSTEM_MODE_TURN_OFF);
    });
    EXPECT_THAT(Ask({}), FieldsAre(VELDA5_SUCCESS, -1, VELDA5_KOVA_BANNER_SYSTEM_MODE_TURN_OFF, ElementsAre(TIP)));
    EXPECT_THAT(FromCache(), Optional(FieldsAre(VELDA5_SUCCESS, -1, 1u, ElementsAre(TIP))));
    EXPECT_THAT(backend.Requests(BannerApi::GetBanners).at(1).message.ShortDebugString(),
                Not(HasSubstr("entitlements")));
}

TEST_F(KovaBanner, OfTwoCallsInFlightEachGetsItsOwnAnswerAndTheCacheTheOneThatCameLast)
{
    SignInKova("alice");
    StockCatalog();
    const auto first = backend.Next(BannerApi::GetBanners).Hold();
    const char* const vip[] = {"vip"};
    ASSERT_EQ(velda5_kova_banner_get_banners(vip, 1, "", Keep), VELDA5_SUCCESS);
    WaitUntil([&] { return first.HasArrived(); });

    EXPECT_THAT(Ask({}), FieldsAre(VELDA5_SUCCESS, 8000, 0u, ElementsAre(TIP)));
    first.Release();
    PumpUntil([] { return !shown.empty(); });
    EXPECT_THAT(Take(), FieldsAre(VELDA5_SUCCESS, 8000, 0u, ElementsAre(TIP, VIP)));
    EXPECT_THAT(FromCache(), Optional(FieldsAre(VELDA5_SUCCESS, 8000, 0u, ElementsAre(TIP, VIP))));
}

TEST_F(KovaBanner, AFailureReachesTheCallbackAndLeavesTheCacheAsItWas)
{
    SignInKova("alice");
    StockCatalog();
    Ask({"vip"});

    // Without a configuration the studio refuses.
    backend.EditWorld([](World& world) { world.banners.config.reset(); });
    EXPECT_THAT(Ask({"vip"}), FieldsAre(VELDA5_BANNER_CONFIGURATION_NOT_FOUND, 0, 0u, IsEmpty()));
    backend.Next(BannerApi::GetBanners).Fail(VELDA5_DEADLINE_EXCEEDED, "too slow");
    EXPECT_THAT(Ask({"vip"}), FieldsAre(VELDA5_DEADLINE_EXCEEDED, 0, 0u, IsEmpty()));
    EXPECT_THAT(TakeLines("Holmvik/Api/Banner/GetBannersResponse,"),
                ElementsAre(HasSubstr("(22000). Error message (Banner configuration not found.)"),
                            "Holmvik/Api/Banner/GetBannersResponse,ERROR:Failed with internal error (4). Error "
                            "message (too slow)"));

    EXPECT_THAT(FromCache(), Optional(FieldsAre(VELDA5_SUCCESS, 8000, 0u, ElementsAre(TIP, VIP))));
    EXPECT_EQ(velda5_kova_get_connection_state(), ONLINE);
}

TEST_F(KovaBanner, AfterTheSignOutTheCacheHasNoBannersAndALateAnswerIsNotCached)
{
    SignInKova("alice");
    StockCatalog();
    Ask({"vip"});
    const auto late = backend.Next(BannerApi::GetBanners).Hold();
    const char* const vip[] = {"vip"};
    ASSERT_EQ(velda5_kova_banner_get_banners(vip, 1, nullptr, Keep), VELDA5_SUCCESS);
    WaitUntil([&] { return late.HasArrived(); });

    velda5_kova_disconnect();
    PumpUntil([] { return velda5_kova_get_connection_state() == DISCONNECTING; });
    // The configuration stays, the banners go.
    EXPECT_THAT(FromCache(), Optional(FieldsAre(VELDA5_SUCCESS, 8000, 0u, IsEmpty())));

    // The answer to the call made before the sign-out reaches its callback, but the cache shows no banner of the
    // player who has gone.
    late.Release();
    PumpUntil([] { return !shown.empty(); });
    EXPECT_THAT(Take(), FieldsAre(VELDA5_SUCCESS, 8000, 0u, ElementsAre(TIP, VIP)));
    AwaitKovaEnd();
    EXPECT_THAT(FromCache(), Optional(FieldsAre(VELDA5_SUCCESS, 8000, 0u, IsEmpty())));
    EXPECT_EQ(velda5_kova_banner_get_banners(vip, 1, nullptr, Keep), VELDA5_SDK_NO_SERVICE_ENDPOINT);

    // The next player's answers are cached again.
    SignInKova("bob");
    Ask({});
    EXPECT_THAT(FromCache(), Optional(FieldsAre(VELDA5_SUCCESS, 8000, 0u, ElementsAre(TIP))));
    EXPECT_EQ(backend.Requests(BannerApi::GetBanners).back().message.user_context().data().user_identity(), "user-bob");
}

TEST_F(KovaBanner, RefusalsComeInOrderAndNothingIsSent)
{
    const char* const vip[] = {"vip"};
    EXPECT_EQ(velda5_kova_banner_get_banners(vip, 1, "", Keep), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_FALSE(velda5_kova_banner_get_banners_from_cache(Keep));

    // The arguments are looked at before the session.
    ASSERT_EQ(CreateKova(), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_kova_banner_get_banners(nullptr, 1, "", Keep), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_kova_banner_get_banners(vip, -1, "", Keep), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_kova_banner_get_banners(vip, 1, "", Keep), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    EXPECT_FALSE(velda5_kova_banner_get_banners_from_cache(Keep));
    SignInKova("alice");
    EXPECT_EQ(velda5_kova_banner_get_banners(vip, std::numeric_limits<int32_t>::min(), "", Keep),
              VELDA5_SDK_INVALID_PARAMETER);

    // Without a callback the answer is cached all the same, and no entitlement with no array is none.
    EXPECT_EQ(velda5_kova_banner_get_banners(nullptr, 0, nullptr, nullptr), VELDA5_SUCCESS);
    Settle();
    EXPECT_TRUE(velda5_kova_banner_get_banners_from_cache(nullptr));
    EXPECT_THAT(shown, IsEmpty());
    EXPECT_EQ(backend.CountRequests(BannerApi::GetBanners), 1u);

    velda5_term();
    EXPECT_EQ(velda5_kova_banner_get_banners(vip, 1, "", Keep), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_FALSE(velda5_kova_banner_get_banners_from_cache(Keep));
}

TEST_F(KovaBanner, TheSignInAnnouncesTheServiceAndWithoutItsEndpointNothingIsAsked)
{
    DropEndpointOfNextKovaSignIn(BannerApi::SERVICE_NAME);
    SignInKova("alice");
    EXPECT_THAT(AnnouncedServices(), Contains(R"(name: "Holmvik.Api.Banner.BannerApi" version { major: 1 })"));

    const char* const vip[] = {"vip"};
    EXPECT_EQ(velda5_kova_banner_get_banners(vip, 1, "", Keep), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    Settle();
    EXPECT_THAT(shown, IsEmpty());
    EXPECT_FALSE(velda5_kova_banner_get_banners_from_cache(Keep));
    EXPECT_EQ(backend.CountRequests(BannerApi::GetBanners), 0u);
}

TEST_F(KovaBanner, WithTheRequestTableFullTheCallbackRunsBeforeTheCallReturns)
{
    SignInKova("alice");
    StockCatalog();
    Ask({});
    const auto reads = HoldReads(SignIn("bob"));

    EXPECT_EQ(velda5_kova_banner_get_banners(nullptr, 0, "", Keep), VELDA5_SUCCESS);
    EXPECT_THAT(Take(), FieldsAre(VELDA5_SDK_INTERNAL_ERROR, 0, 0u, IsEmpty()));
    EXPECT_THAT(FromCache(), Optional(FieldsAre(VELDA5_SUCCESS, 8000, 0u, ElementsAre(TIP))));

    for (const auto& read : reads)
        read.Release();
    Settle();
    EXPECT_EQ(backend.CountRequests(BannerApi::GetBanners), 1u);
}

TEST_F(KovaBanner, RunningOutOfMemoryNeverLeavesPartOfAnAnswer)
{
    /// So many requests for blocks come before the heap fails again: never, in this test.
    constexpr std::size_t NEVER = 1'000'000'000;
    SignInKova("alice");
    StockCatalog();
    Ask({});

    // Each answer is new, by its duration. Whatever block fails, the game gets the whole answer or the error alone,
    // and the cache holds either the whole answer or the one before it.
    std::size_t failures = 0;
    for (bool is_cached = false; !is_cached; ++failures)
    {
        const auto duration = static_cast<int32_t>(failures);
        backend.EditWorld([&](World& world) { world.banners.config->set_display_duration_ms(duration); });
        const std::optional<Banners> before = FromCache();
        ASSERT_TRUE(before);
        // From the response's trace on, every request for a block is the conversion's.
        on_line = [&](std::string_view line) {
            if (line == "Holmvik/Api/Banner/GetBannersResponse:log_empty")
                heap.FailAfter(failures);
        };
        const Banners answer = Ask({"vip"});
        on_line = nullptr;
        heap.FailAfter(NEVER);

        const auto whole = FieldsAre(VELDA5_SUCCESS, duration, 0u, ElementsAre(TIP, VIP));
        EXPECT_THAT(answer, AnyOf(FieldsAre(VELDA5_SDK_INTERNAL_ERROR, 0, 0u, IsEmpty()), whole)) << failures;
        const std::optional<Banners> after = FromCache();
        ASSERT_TRUE(after);
        is_cached = after->display_duration_ms == duration;
        if (is_cached)
            EXPECT_THAT(*after, whole) << failures;
        else
            EXPECT_THAT(*after,
                        FieldsAre(VELDA5_SUCCESS, before->display_duration_ms, 0u, SizeIs(before->banners.size())));
    }
    // The record of the answer, the cache's copy of it, and the game's arrays.
    EXPECT_GT(failures, 6u);
}

} // namespace
} // namespace Quill::Testing
