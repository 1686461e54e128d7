// The fixture of the studio's session.

#include "support/kova_test.h"

#include <utility>

namespace Quill::Testing {

KovaTest::KovaTest()
{
    _kova_changes.clear();
    on_kova_change = nullptr;
}

uint32_t KovaTest::CreateKova()
{
    return velda5_kova_create_once(TITLE_SECRET, [](uint32_t state, uint32_t code, const char* message) {
        const Change change{state, code, message};
        _kova_changes.push_back(change);
        if (const auto on_change = on_kova_change)
            on_change(change);
    });
}

Texts KovaTest::AnnouncedServices() const
{
    const auto sign_ins = backend.Requests(KovaAuthorizationApi::SignInVelda);
    EXPECT_EQ(sign_ins.size(), 1u);
    Texts versions;
    if (!sign_ins.empty())
    {
        for (const auto& service : sign_ins[0].message.data().versions())
            versions.push_back(service.ShortDebugString());
    }
    return versions;
}

void KovaTest::SignInKova(const char* login)
{
    const uint32_t created = CreateKova();
    EXPECT_THAT(created, AnyOf(VELDA5_SUCCESS, VELDA5_SDK_BUSY));
    if (created == VELDA5_SUCCESS)
        TakeKovaChanges();
    EXPECT_EQ(velda5_kova_connect_developer(login), VELDA5_SUCCESS);
    PumpUntil([] { return velda5_kova_get_connection_state() != CONNECTING; });
    Settle();
    EXPECT_THAT(TakeKovaChanges(), ElementsAre(Change{CONNECTING}, Change{ONLINE}));
}

Change KovaTest::AwaitKovaEnd()
{
    PumpUntil([] { return velda5_kova_get_connection_state() == OFFLINE; });
    return ReasonOfEnd(TakeKovaChanges());
}

Changes KovaTest::TakeKovaChanges()
{
    return std::exchange(_kova_changes, {});
}

} // namespace Quill::Testing
