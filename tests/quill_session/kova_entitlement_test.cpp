// The studio's entitlements of a player: reading them, and consuming them up to their limits.

#include "Entitlement/EntitlementService.stub.h"
#include "local_backend/services.h"
#include "support/kova_test.h"

#include <span>
#include <string>
#include <vector>

namespace Quill::Testing {
namespace {

using namespace Holmvik::Api::Entitlement;
using LocalBackend::World;

/// What an entitlements callback was shown, copied while it ran.
struct Localized
{
    std::string language_code;
    std::string country_code;
    std::string text;
};
struct Held
{
    std::string id;
    std::string name;
    uint32_t entitlement_type;
    uint8_t owned;
    std::string picture_url;
    int32_t consume_limit;
    int32_t consume_count;
    std::vector<Localized> u_i_name;
    std::vector<Localized> u_i_desc;
};
struct Answer
{
    uint32_t error_code;
    std::vector<Held> entitlements;
};

std::vector<Localized> Copy(const velda5_kova_localized_string* texts, uint32_t count)
{
    std::vector<Localized> copies;
    for (const velda5_kova_localized_string& text : std::span(texts, count))
        copies.push_back({text.language_code, text.country_code, text.text});
    return copies;
}

Answer Copy(const velda5_kova_entitlements& record)
{
    Answer copy{record.error_code, {}};
    for (const velda5_kova_entitlement& held : std::span(record.entitlements, record.entitlement_count))
        copy.entitlements.push_back({held.id, held.name, held.entitlement_type, held.owned, held.picture_url,
                                     held.consume_limit, held.consume_count, Copy(held.u_i_name, held.u_i_name_count),
                                     Copy(held.u_i_desc, held.u_i_desc_count)});
    return copy;
}

Entitlement MakeEntitlement(const char* id, EntitlementType type, EntitlementStatus status, int32_t limit = 0)
{
    Entitlement entitlement;
    entitlement.set_id(id);
    entitlement.set_name(std::string("name of ") + id);
    entitlement.set_entitlement_type(type);
    entitlement.set_entitlement_status(status);
    entitlement.set_consume_limit(limit);
    return entitlement;
}

class KovaEntitlements : public KovaTest
{
protected:
    ~KovaEntitlements() override { answers.clear(); }

    static void Keep(const velda5_kova_entitlements* entitlements) { answers.push_back(Copy(*entitlements)); }

    static Answer Take()
    {
        EXPECT_EQ(answers.size(), 1u);
        Answer answer = answers.at(0);
        answers.clear();
        return answer;
    }

    static Answer AwaitAnswer(uint32_t started)
    {
        EXPECT_EQ(started, VELDA5_SUCCESS);
        PumpUntil([] { return !answers.empty(); });
        return Take();
    }

    /// Alice owns a skin in two languages, a potion that she may drink twice, and a coupon that she has not claimed.
    void Grant()
    {
        backend.EditWorld([](World& world) {
            Entitlement skin = MakeEntitlement("skin", ENTITLEMENT_TYPE_DURABLE, ENTITLEMENT_STATUS_OWNED);
            skin.set_picture_url("https://images/skin.png");
            for (const auto& [language, text] : {std::pair{"en", "Skin"}, std::pair{"de", "Haut"}})
            {
                auto* name = skin.add_u_i_name();
                name->set_language_code(language);
                name->set_text(text);
            }
            skin.mutable_created()->set_seconds(1700000000);
            Entitlement potion = MakeEntitlement("potion", ENTITLEMENT_TYPE_CONSUMABLE, ENTITLEMENT_STATUS_OWNED, 2);
            potion.add_u_i_desc()->set_text("Heals");
            // Numbers that the enumerations do not list: the type is passed on, and the status is no ownership.
            Entitlement coupon =
                MakeEntitlement("coupon", static_cast<EntitlementType>(7), static_cast<EntitlementStatus>(5), 1);
            world.entitlements.by_user["user-alice"] = {skin, potion, coupon};
        });
    }

    static inline std::vector<Answer> answers;
};

const auto SKIN = FieldsAre("skin", "name of skin", VELDA5_KOVA_ENTITLEMENT_TYPE_DURABLE, 1, "https://images/skin.png",
                            0, 0, ElementsAre(FieldsAre("en", "", "Skin"), FieldsAre("de", "", "Haut")), IsEmpty());
auto Potion(int32_t count)
{
    return FieldsAre("potion", "name of potion", VELDA5_KOVA_ENTITLEMENT_TYPE_CONSUMABLE, 1, "", 2, count, IsEmpty(),
                     ElementsAre(FieldsAre("", "", "Heals")));
}
const auto COUPON = FieldsAre("coupon", "name of coupon", 7u, 0, "", 1, 0, IsEmpty(), IsEmpty());

TEST_F(KovaEntitlements, APlayerReadsWhatTheStudioHasGrantedHer)
{
    SignInKova("alice");
    EXPECT_THAT(AwaitAnswer(velda5_kova_entitlements_get(Keep)), FieldsAre(VELDA5_SUCCESS, IsEmpty()));
    Grant();

    // Calls may overlap, and each has its own answer.
    ASSERT_EQ(velda5_kova_entitlements_get(Keep), VELDA5_SUCCESS);
    ASSERT_EQ(velda5_kova_entitlements_get(Keep), VELDA5_SUCCESS);
    PumpUntil([] { return answers.size() == 2; });
    EXPECT_THAT(answers, Each(FieldsAre(VELDA5_SUCCESS, ElementsAre(SKIN, Potion(0), COUPON))));
    answers.clear();

    const auto requests = backend.Requests(EntitlementApi::GetEntitlements);
    EXPECT_EQ(requests.at(0).message.user_context().data().user_identity(), "user-alice");
    EXPECT_EQ(requests.at(0).message.ByteSizeLong(), requests.at(0).message.user_context().ByteSizeLong() + 2);
    // A successful answer is traced whole.
    EXPECT_THAT(TakeLines("Holmvik/Api/Entitlement/GetEntitlementsResponse:"), Contains(HasSubstr("id: \"skin\"")));
}

TEST_F(KovaEntitlements, AConsumableIsConsumedUpToItsLimitAndNothingElseIs)
{
    SignInKova("alice");
    Grant();

    EXPECT_THAT(AwaitAnswer(velda5_kova_entitlement_consume("potion", Keep)),
                FieldsAre(VELDA5_SUCCESS, ElementsAre(Potion(1))));
    EXPECT_THAT(AwaitAnswer(velda5_kova_entitlement_consume("potion", Keep)),
                FieldsAre(VELDA5_SUCCESS, ElementsAre(Potion(2))));
    EXPECT_THAT(AwaitAnswer(velda5_kova_entitlement_consume("potion", Keep)),
                FieldsAre(VELDA5_ENTITLEMENT_CONSUME_COUNT_EXCEEDS_CONSUME_LIMIT, IsEmpty()));
    EXPECT_THAT(AwaitAnswer(velda5_kova_entitlement_consume("skin", Keep)),
                FieldsAre(VELDA5_ENTITLEMENT_NOT_VALID, IsEmpty()));
    // A null id is empty, and is sent as it is.
    EXPECT_THAT(AwaitAnswer(velda5_kova_entitlement_consume(nullptr, Keep)),
                FieldsAre(VELDA5_ENTITLEMENT_NOT_FOUND, IsEmpty()));
    EXPECT_THAT(backend.Requests(EntitlementApi::ConsumeEntitlements).back().message.entitlement_ids(),
                ElementsAre(""));

    // The refusals cost the player nothing, and the reading shows what was consumed.
    EXPECT_EQ(velda5_kova_get_connection_state(), ONLINE);
    EXPECT_THAT(AwaitAnswer(velda5_kova_entitlements_get(Keep)),
                FieldsAre(VELDA5_SUCCESS, ElementsAre(SKIN, Potion(2), COUPON)));
}

TEST_F(KovaEntitlements, RefusalsComeInOrderAndNullCallbacksAreNone)
{
    EXPECT_EQ(velda5_kova_entitlements_get(Keep), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_EQ(velda5_kova_entitlement_consume("potion", Keep), VELDA5_SDK_NOT_INITIALIZED);
    ASSERT_EQ(CreateKova(), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_kova_entitlements_get(Keep), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    EXPECT_EQ(velda5_kova_entitlement_consume("potion", Keep), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    SignInKova("alice");
    Grant();

    // Without a callback the calls are made all the same.
    EXPECT_EQ(velda5_kova_entitlements_get(nullptr), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_kova_entitlement_consume("potion", nullptr), VELDA5_SUCCESS);
    Settle();
    EXPECT_THAT(answers, IsEmpty());
    EXPECT_EQ(backend.CountRequests(EntitlementApi::GetEntitlements), 1u);
    EXPECT_THAT(AwaitAnswer(velda5_kova_entitlements_get(Keep)),
                FieldsAre(VELDA5_SUCCESS, ElementsAre(SKIN, Potion(1), COUPON)));

    velda5_kova_disconnect();
    AwaitKovaEnd();
    EXPECT_EQ(velda5_kova_entitlements_get(Keep), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    velda5_term();
    EXPECT_EQ(velda5_kova_entitlements_get(Keep), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_THAT(answers, IsEmpty());
}

TEST_F(KovaEntitlements, TheSignInAnnouncesTheServiceAndWithoutItsEndpointNothingIsAsked)
{
    DropEndpointOfNextKovaSignIn(EntitlementApi::SERVICE_NAME);
    SignInKova("alice");
    EXPECT_THAT(AnnouncedServices(),
                Contains(R"(name: "Holmvik.Api.Entitlement.EntitlementApi" version { major: 1 })"));

    EXPECT_EQ(velda5_kova_entitlements_get(Keep), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    EXPECT_EQ(velda5_kova_entitlement_consume("potion", Keep), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    Settle();
    EXPECT_THAT(answers, IsEmpty());
    EXPECT_EQ(backend.CountRequests(EntitlementApi::GetEntitlements), 0u);
    EXPECT_EQ(backend.CountRequests(EntitlementApi::ConsumeEntitlements), 0u);
    EXPECT_EQ(velda5_kova_get_connection_state(), ONLINE);
}

TEST_F(KovaEntitlements, AFailedCallOrAFullRequestTableGivesTheCodeAndNoEntitlements)
{
    SignInKova("alice");
    Grant();
    backend.Next(EntitlementApi::GetEntitlements).Fail(VELDA5_DEADLINE_EXCEEDED, "too slow");
    EXPECT_THAT(AwaitAnswer(velda5_kova_entitlements_get(Keep)), FieldsAre(VELDA5_DEADLINE_EXCEEDED, IsEmpty()));

    const auto reads = HoldReads(SignIn("bob"));
    EXPECT_EQ(velda5_kova_entitlement_consume("potion", Keep), VELDA5_SUCCESS);
    EXPECT_THAT(Take(), FieldsAre(VELDA5_SDK_INTERNAL_ERROR, IsEmpty()));
    for (const auto& read : reads)
        read.Release();
    Settle();
    EXPECT_EQ(backend.CountRequests(EntitlementApi::ConsumeEntitlements), 0u);
    EXPECT_EQ(velda5_kova_get_connection_state(), ONLINE);
}

TEST_F(KovaEntitlements, AnAnswerForWhichThereIsNoMemoryIsToldAsAnErrorWithNoEntitlements)
{
    SignInKova("alice");
    Grant();

    std::size_t failures = 0;
    Answer answer{VELDA5_SDK_INTERNAL_ERROR, {}};
    for (; answer.error_code != VELDA5_SUCCESS; ++failures)
    {
        EXPECT_THAT(answer, FieldsAre(VELDA5_SDK_INTERNAL_ERROR, IsEmpty())) << failures;
        // From the response's trace on, every request for a block is the conversion's.
        on_line = [&](std::string_view line) {
            if (line.starts_with("Holmvik/Api/Entitlement/GetEntitlementsResponse:"))
                heap.FailAfter(failures);
        };
        answer = AwaitAnswer(velda5_kova_entitlements_get(Keep));
    }
    // Three lists of the component's record, and three arrays of the game's.
    EXPECT_GT(failures, 6u);
    EXPECT_THAT(answer, FieldsAre(VELDA5_SUCCESS, ElementsAre(SKIN, Potion(0), COUPON)));
}

} // namespace
} // namespace Quill::Testing
