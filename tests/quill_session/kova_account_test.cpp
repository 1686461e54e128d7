// Linking the kova player to a studio account, through the exports: the code with its link and image, the polls on the
// backend's schedule, and the resets that end a link.

#include "Account/AccountService.stub.h"
#include "support/account_links.h"
#include "support/kova_test.h"

#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace Quill::Testing {
namespace {

using Holmvik::Api::Account::AccountApi;
using Holmvik::Api::Account::GetRegistrationQRCodeResponse;
using Holmvik::Api::Account::GetRegistrationStatusResponse;

constexpr uint32_t NONE = VELDA5_KOVA_ACCOUNT_LINK_STATE_NONE;
constexpr uint32_t POLLING = VELDA5_KOVA_ACCOUNT_LINK_STATE_POLLING;
constexpr uint32_t LINKED = VELDA5_KOVA_ACCOUNT_LINK_STATE_LINKED;
constexpr uint32_t REQUESTING = VELDA5_KOVA_ACCOUNT_LINK_STATE_REQUESTING;
constexpr uint32_t ALREADY_LINKED = VELDA5_KOVA_ACCOUNT_LINK_STATE_ALREADY_LINKED;

constexpr uint64_t SECOND = 1000;

class KovaAccount : public KovaTest
{
protected:
    // The library ends after the destructor, and its end may still tell the listener.
    KovaAccount()
    {
        states.clear();
        links = 0;
        on_state = nullptr;
        on_link = nullptr;
    }

    /// Signs the player in to the kova session and follows the account link.
    void Begin(const char* login = "alice")
    {
        SignInKova(login);
        velda5_kova_account_connect(Listen);
    }

    static void Listen(uint32_t state)
    {
        states.push_back(state);
        if (on_state)
            on_state(state);
    }

    static void CountLink()
    {
        ++links;
        if (on_link)
            on_link();
    }

    static std::vector<uint32_t> TakeStates() { return std::exchange(states, {}); }

    /// Asks for a code, and pumps until the link callback has run.
    static void GetLink()
    {
        const int before = links;
        ASSERT_EQ(velda5_kova_account_get_link(CountLink), VELDA5_SUCCESS);
        PumpUntil([&] { return links > before; });
    }

    static std::size_t Polls(LocalBackend::Backend& backend)
    {
        return backend.CountRequests(AccountApi::GetRegistrationStatus);
    }

    /// Moves the clock, runs a frame, and waits for the answer of any poll that it sent.
    void Step(uint64_t ms)
    {
        UpdateAfter(ms);
        Settle();
    }

    static std::string Text(const char* text) { return text ? text : "<null>"; }
    static std::string ImageOf(const velda5_kova_account_status& status)
    {
        return {reinterpret_cast<const char*>(status.qr_code_png), status.qr_code_png_size};
    }

    static inline std::vector<uint32_t> states;
    static inline int links = 0;
    /// These run inside the listener and the link callback.
    static inline std::function<void(uint32_t state)> on_state;
    static inline std::function<void()> on_link;
};

TEST_F(KovaAccount, ACodeComesWithItsLinkAndImageAndIsPolledUntilTheAccountIsLinked)
{
    Begin();
    GetLink();
    EXPECT_THAT(TakeStates(), ElementsAre(REQUESTING, POLLING));

    const auto registration = LatestRegistrationOf(backend, "user-alice");
    ASSERT_TRUE(registration);
    auto status = velda5_kova_account_get_status();
    EXPECT_EQ(status.link_state, POLLING);
    EXPECT_EQ(Text(status.registration_link), registration->link);
    EXPECT_EQ(ImageOf(status), registration->image);
    EXPECT_EQ(status.remaining_seconds, 300u);
    EXPECT_EQ(status.qr_system_mode, VELDA5_KOVA_QR_CODE_SYSTEM_MODE_NORMAL);
    EXPECT_EQ(Text(status.username), "");
    // The request carries the player's context and nothing else.
    const auto requests = backend.Requests(AccountApi::GetRegistrationQRCode);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].message.user_context().data().user_identity(), "user-alice");

    // The first poll is due one delay after the answer, and sends the code back.
    Step(SECOND);
    EXPECT_EQ(velda5_kova_account_get_status().remaining_seconds, 299u);
    EXPECT_EQ(Polls(backend), 0u);
    Step(SECOND);
    ASSERT_EQ(Polls(backend), 1u);
    EXPECT_EQ(backend.Requests(AccountApi::GetRegistrationStatus)[0].message.code(),
              LatestCodeOf(backend, "user-alice"));

    // Opening the link is no change of state; linking is.
    ASSERT_TRUE(OpenLink(backend, LatestCodeOf(backend, "user-alice")));
    Step(2 * SECOND);
    EXPECT_EQ(Polls(backend), 2u);
    ASSERT_TRUE(LinkAccount(backend, LatestCodeOf(backend, "user-alice"), "Alice", "#0042", "https://avatars/alice"));
    Step(2 * SECOND);
    EXPECT_EQ(Polls(backend), 3u);
    EXPECT_THAT(TakeStates(), ElementsAre(LINKED));
    status = velda5_kova_account_get_status();
    EXPECT_EQ(status.link_state, LINKED);
    EXPECT_EQ(Text(status.username), "Alice");
    EXPECT_EQ(Text(status.username_postfix), "#0042");
    EXPECT_EQ(Text(status.avatar_link), "https://avatars/alice");

    // Polling has stopped.
    Step(10 * SECOND);
    EXPECT_EQ(Polls(backend), 3u);

    // A new code may be asked for; the backend gives none now, but the account, and no code is asked for again.
    GetLink();
    EXPECT_THAT(TakeStates(), ElementsAre(REQUESTING, ALREADY_LINKED));
    EXPECT_EQ(Text(velda5_kova_account_get_status().username), "Alice");
    GetLink();
    EXPECT_THAT(TakeStates(), IsEmpty());
    EXPECT_EQ(backend.CountRequests(AccountApi::GetRegistrationQRCode), 2u);
}

TEST_F(KovaAccount, ThePollsFollowTheBackendsScheduleUntilItRunsOutAndAnExpiredCodeKeepsPolling)
{
    // A code that has expired on the backend's side before the first poll: each answer says so, and the polls go on.
    SetSchedule(backend, 0,
                {AccountLinks::Interval(1, 10, 2), AccountLinks::Interval(2, 0, 1), AccountLinks::Interval(3, 20, 5)});
    Begin();
    GetLink();
    TakeStates();
    EXPECT_EQ(velda5_kova_account_get_status().remaining_seconds, 0u);

    std::vector<uint64_t> poll_seconds;
    for (uint64_t second = 1; second <= 40; ++second)
    {
        const std::size_t before = Polls(backend);
        Step(SECOND);
        if (Polls(backend) > before)
            poll_seconds.push_back(second);
    }
    // Two seconds apart for the first ten, an interval of no length passed over, then five apart until 30 s have
    // passed: at the first due poll after that the schedule has run out.
    EXPECT_THAT(poll_seconds, ElementsAre(2, 4, 6, 8, 10, 15, 20, 25));
    EXPECT_THAT(TakeStates(), ElementsAre(NONE));
    for (const auto& poll : backend.Requests(AccountApi::GetRegistrationStatus))
        EXPECT_EQ(poll.message.code(), LatestCodeOf(backend, "user-alice"));
}

TEST_F(KovaAccount, APollThatIsDueWhileTheLastIsOutGoesOutAfterItsAnswer)
{
    Begin();
    GetLink();
    const auto held = backend.Next(AccountApi::GetRegistrationStatus).Hold();
    UpdateAfter(2 * SECOND);
    WaitUntil([&] { return held.HasArrived(); });
    for (int frame = 0; frame < 5; ++frame)
        UpdateAfter(SECOND);
    EXPECT_EQ(Polls(backend), 1u);

    held.Release();
    PumpUntil([&] { return Polls(backend) == 2u; });
}

TEST_F(KovaAccount, AFailedRequestEndsItAndAFailedPollOnlyWaitsForTheNext)
{
    Begin();
    backend.Next(AccountApi::GetRegistrationQRCode).Fail(14, "unavailable");
    GetLink();
    EXPECT_THAT(TakeStates(), ElementsAre(REQUESTING, NONE));

    GetLink();
    backend.Next(AccountApi::GetRegistrationStatus).Fail(14, "unavailable");
    Step(2 * SECOND);
    Step(2 * SECOND);
    EXPECT_EQ(Polls(backend), 2u);
    EXPECT_EQ(velda5_kova_account_get_status().link_state, POLLING);
    EXPECT_EQ(velda5_kova_get_connection_state(), ONLINE);
}

TEST_F(KovaAccount, ALinkCallbackWaitsForTheRequestThatIsOutAndRunsInTurn)
{
    Begin();
    std::vector<int> order;
    on_link = [&] { order.push_back(links); };
    ASSERT_EQ(velda5_kova_account_get_link(CountLink), VELDA5_SUCCESS);
    ASSERT_EQ(velda5_kova_account_get_link(CountLink), VELDA5_SUCCESS);
    PumpUntil([] { return links == 2; });
    EXPECT_THAT(order, ElementsAre(1, 2));
    EXPECT_EQ(backend.CountRequests(AccountApi::GetRegistrationQRCode), 1u);

    // While polling, a new call asks for nothing, and its callback runs in the next frame.
    ASSERT_EQ(velda5_kova_account_get_link(CountLink), VELDA5_SUCCESS);
    UpdateAfter(0);
    EXPECT_EQ(links, 3);
    EXPECT_EQ(backend.CountRequests(AccountApi::GetRegistrationQRCode), 1u);
    EXPECT_THAT(TakeStates(), ElementsAre(REQUESTING, POLLING));
}

TEST_F(KovaAccount, WhatTheAnswerSaysOfItsCodeDecidesWhetherItIsPolled)
{
    struct Case
    {
        const char* name;
        std::function<void(GetRegistrationQRCodeResponse&)> edit;
        std::vector<uint32_t> states;
        std::size_t polls;
    };
    const std::vector<Case> cases = {
        // The schedule runs out at the first tick.
        {"no schedule", [](auto& answer) { answer.clear_retrieval_intervals(); }, {REQUESTING, POLLING, NONE}, 0},
        // Nothing to poll with, until a reset.
        {"no code", [](auto& answer) { answer.clear_code(); }, {REQUESTING, POLLING}, 0},
        {"a status without a name",
         [](auto& answer) { answer.set_link_status(static_cast<Holmvik::Api::Account::LinkStatus>(7)); },
         {REQUESTING, NONE},
         0},
        {"linked, with an account of empty texts",
         [](auto& answer) {
             answer.set_link_status(Holmvik::Api::Account::LINK_STATUS_LINKED);
             answer.mutable_account_info();
         },
         {REQUESTING, ALREADY_LINKED},
         0},
        {"the code read already",
         [](auto& answer) { answer.set_link_status(Holmvik::Api::Account::LINK_STATUS_CODE_READ); },
         {REQUESTING, POLLING},
         5},
    };
    Begin();
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        velda5_kova_account_connect(Listen);
        TakeStates();
        const std::size_t before = Polls(backend);
        backend.Next(AccountApi::GetRegistrationQRCode).Edit(test.edit);
        GetLink();
        for (int second = 0; second < 10; ++second)
            Step(SECOND);
        EXPECT_EQ(TakeStates(), test.states);
        EXPECT_EQ(Polls(backend) - before, test.polls);
    }
}

TEST_F(KovaAccount, AResetKeepsTheCodesSecondsAndSystemModeAndTellsTheNewListener)
{
    Begin();
    backend.Next(AccountApi::GetRegistrationQRCode).Edit([](GetRegistrationQRCodeResponse& answer) {
        answer.mutable_config()->set_system_mode(Holmvik::Api::Account::QR_CODE_SYSTEM_MODE_TURN_OFF);
    });
    GetLink();
    TakeStates();

    velda5_kova_account_connect(Listen);
    EXPECT_THAT(TakeStates(), ElementsAre(NONE));
    velda5_kova_account_connect(Listen);
    EXPECT_THAT(TakeStates(), IsEmpty());
    UpdateAfter(SECOND);
    const auto status = velda5_kova_account_get_status();
    EXPECT_EQ(status.link_state, NONE);
    EXPECT_EQ(Text(status.registration_link), "");
    EXPECT_EQ(status.remaining_seconds, 299u);
    EXPECT_EQ(status.qr_system_mode, VELDA5_KOVA_QR_CODE_SYSTEM_MODE_TURN_OFF);
}

TEST_F(KovaAccount, TheEndOfTheLibraryTellsTheListenerAndCallsTheWaitingCallbacks)
{
    Begin();
    const auto held = backend.Next(AccountApi::GetRegistrationQRCode).Hold();
    ASSERT_EQ(velda5_kova_account_get_link(CountLink), VELDA5_SUCCESS);
    WaitUntil([&] { return held.HasArrived(); });

    velda5_term();
    EXPECT_EQ(links, 1);
    EXPECT_THAT(TakeStates(), ElementsAre(REQUESTING, NONE));
    held.Release();
}

TEST_F(KovaAccount, TheSessionLeavingOnlineResetsTheLinkAndCallsTheWaitingCallbacks)
{
    Begin();
    const auto held = backend.Next(AccountApi::GetRegistrationQRCode).Hold();
    ASSERT_EQ(velda5_kova_account_get_link(CountLink), VELDA5_SUCCESS);
    WaitUntil([&] { return held.HasArrived(); });

    // The session waits for the call before it is offline.
    velda5_kova_disconnect();
    PumpUntil([] { return velda5_kova_get_connection_state() == DISCONNECTING; });
    EXPECT_EQ(links, 1);
    EXPECT_THAT(TakeStates(), ElementsAre(REQUESTING, NONE));

    held.Release();
    PumpUntil([] { return velda5_kova_get_connection_state() == OFFLINE; });
    const auto status = velda5_kova_account_get_status();
    EXPECT_EQ(status.link_state, NONE);
    EXPECT_EQ(Text(status.registration_link), "");
    EXPECT_EQ(status.qr_code_png_size, 0u);
    EXPECT_EQ(velda5_kova_account_get_link(CountLink), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    EXPECT_EQ(links, 1);
}

// An answer to a call made before a reset belongs to the link that was reset: the player or the game that reset it
// must not see it come back.
TEST_F(KovaAccount, AnAnswerToACallMadeBeforeAResetIsDropped)
{
    Begin();
    GetLink();
    const std::string first_code = LatestCodeOf(backend, "user-alice");
    ASSERT_TRUE(LinkAccount(backend, first_code, "Alice"));
    const auto held_poll = backend.Next(AccountApi::GetRegistrationStatus).Hold();
    UpdateAfter(2 * SECOND);
    WaitUntil([&] { return held_poll.HasArrived(); });

    velda5_kova_account_disconnect();
    velda5_kova_account_connect(Listen);
    TakeLines();
    held_poll.Release();
    PumpUntil([&] { return !TakeLines("Holmvik/Api/Account/GetRegistrationStatusResponse").empty(); });
    auto status = velda5_kova_account_get_status();
    EXPECT_EQ(status.link_state, NONE);
    EXPECT_EQ(Text(status.username), "");

    // Two requests for a code, a reset between them: the first one's answer is no answer to the second.
    TakeStates();
    backend.EditWorld([](LocalBackend::World& world) { world.account_links = {}; });
    const auto first = backend.Next(AccountApi::GetRegistrationQRCode).Hold();
    const auto second = backend.Next(AccountApi::GetRegistrationQRCode).Hold();
    ASSERT_EQ(velda5_kova_account_get_link(nullptr), VELDA5_SUCCESS);
    WaitUntil([&] { return first.HasArrived(); });
    const std::string old_code = LatestCodeOf(backend, "user-alice");
    velda5_kova_account_disconnect();
    velda5_kova_account_connect(Listen);
    ASSERT_EQ(velda5_kova_account_get_link(nullptr), VELDA5_SUCCESS);
    WaitUntil([&] { return second.HasArrived(); });
    const std::string new_code = LatestCodeOf(backend, "user-alice");

    // The second answer is still held: the first one's trace says that it has come.
    TakeLines();
    first.Release();
    PumpUntil([&] { return !TakeLines("Holmvik/Api/Account/GetRegistrationQRCodeResponse").empty(); });
    EXPECT_EQ(velda5_kova_account_get_status().link_state, REQUESTING);
    second.Release();
    PumpUntil([] { return velda5_kova_account_get_status().link_state == POLLING; });
    status = velda5_kova_account_get_status();
    EXPECT_THAT(Text(status.registration_link), EndsWith(new_code));
    EXPECT_THAT(Text(status.registration_link), Not(EndsWith(old_code)));
}

// A callback that resets the link, or asks for a new code, while the waiting callbacks are being called.
TEST_F(KovaAccount, ALinkCallbackMayResetTheLinkOrAskAgain)
{
    Begin();
    on_link = [] {
        if (links == 1)
        {
            velda5_kova_account_disconnect();
            velda5_kova_account_connect(Listen);
            EXPECT_EQ(velda5_kova_account_get_link(CountLink), VELDA5_SUCCESS);
        }
    };
    GetLink();
    EXPECT_EQ(links, 1);
    // The callback queued from inside the first waits for its own answer.
    PumpUntil([] { return links == 2; });
    EXPECT_EQ(backend.CountRequests(AccountApi::GetRegistrationQRCode), 2u);
    EXPECT_EQ(velda5_kova_account_get_status().link_state, POLLING);
}

// A listener that resets the link when it hears of a step has the last word: what the step would have stored is gone,
// and a code asked for from inside it is the only one asked for.
TEST_F(KovaAccount, AListenerMayResetTheLinkFromInsideItsNotification)
{
    Begin();
    on_state = [](uint32_t state) {
        if (state == POLLING)
            velda5_kova_account_connect(Listen);
    };
    GetLink();
    EXPECT_THAT(TakeStates(), ElementsAre(REQUESTING, POLLING, NONE));
    auto status = velda5_kova_account_get_status();
    EXPECT_EQ(Text(status.registration_link), "");
    EXPECT_EQ(status.qr_code_png_size, 0u);
    Step(2 * SECOND);
    EXPECT_EQ(Polls(backend), 0u);

    int asked = 0;
    on_state = [&asked](uint32_t state) {
        if (state == REQUESTING && asked++ == 0)
        {
            velda5_kova_account_connect(Listen);
            EXPECT_EQ(velda5_kova_account_get_link(CountLink), VELDA5_SUCCESS);
        }
    };
    GetLink();
    PumpUntil([] { return velda5_kova_account_get_status().link_state == POLLING; });
    Settle();
    EXPECT_EQ(backend.CountRequests(AccountApi::GetRegistrationQRCode), 2u);
    EXPECT_THAT(Text(velda5_kova_account_get_status().registration_link),
                EndsWith(LatestCodeOf(backend, "user-alice")));
    on_state = nullptr;
}

TEST_F(KovaAccount, ACodeThatTheListenerAsksForAtAResetWaitsForItsOwnAnswer)
{
    Begin();
    GetLink();
    TakeStates();
    static bool asked = false;
    asked = false;
    on_state = [](uint32_t state) {
        if (state == NONE && !std::exchange(asked, true))
        {
            EXPECT_EQ(velda5_kova_account_get_link(CountLink), VELDA5_SUCCESS);
        }
    };

    velda5_kova_account_connect(Listen);
    EXPECT_EQ(links, 1);
    PumpUntil([] { return links == 2; });

    EXPECT_THAT(TakeStates(), ElementsAre(NONE, REQUESTING, POLLING));
    EXPECT_THAT(Text(velda5_kova_account_get_status().registration_link),
                EndsWith(LatestCodeOf(backend, "user-alice")));
}

TEST_F(KovaAccount, TheStatusPointersStayReadableAfterTheNextAnswer)
{
    Begin();
    GetLink();
    const auto first = velda5_kova_account_get_status();

    // A reset, and a code whose link and image are larger than the first's.
    velda5_kova_account_connect(Listen);
    backend.Next(AccountApi::GetRegistrationQRCode).Edit([](GetRegistrationQRCodeResponse& response) {
        response.set_registration_link(response.registration_link() + std::string(4096, 'x'));
        response.set_qr_code_png(response.qr_code_png() + std::string(4096, '\0'));
        response.mutable_account_info()->set_username(std::string(100, 'n'));
    });
    GetLink();

    for (const char* text : {first.registration_link, first.username, first.username_postfix, first.avatar_link})
        EXPECT_TRUE(heap.Holds(text, std::strlen(text) + 1));
    EXPECT_TRUE(heap.Holds(first.qr_code_png, first.qr_code_png_size));
    const auto second = velda5_kova_account_get_status();
    EXPECT_THAT(Text(second.registration_link), EndsWith(std::string(4096, 'x')));
    EXPECT_EQ(second.qr_code_png_size, first.qr_code_png_size + 4096);
    EXPECT_EQ(Text(second.username), std::string(100, 'n'));
}

TEST_F(KovaAccount, TheBackendsSecondsSaturateAndNeverWrap)
{
    // Seconds whose milliseconds pass the range of 32 bits.
    constexpr int32_t LONG = 3'000'000;
    struct Case
    {
        int32_t duration;
        int32_t delay;
        std::size_t polls_in_a_minute;
    };
    for (const Case& test : {Case{LONG, 2, 30}, Case{60, LONG, 0}})
    {
        SCOPED_TRACE(testing::Message() << test.duration << " s, every " << test.delay << " s");
        SetSchedule(backend, LONG, {AccountLinks::Interval(1, test.duration, test.delay)});
        TakeKovaChanges();
        Begin();
        GetLink();
        const std::size_t before = Polls(backend);
        for (int second = 0; second < 60; ++second)
            Step(SECOND);
        EXPECT_EQ(Polls(backend) - before, test.polls_in_a_minute);
        EXPECT_EQ(velda5_kova_account_get_status().link_state, POLLING);
        EXPECT_EQ(velda5_kova_account_get_status().remaining_seconds, uint32_t{LONG} - 60);
        velda5_kova_disconnect();
        PumpUntil([] { return velda5_kova_get_connection_state() == OFFLINE; });
    }
}

TEST_F(KovaAccount, NullCallbacksAreNone)
{
    SignInKova("alice");
    velda5_kova_account_connect(nullptr);
    ASSERT_EQ(velda5_kova_account_get_link(nullptr), VELDA5_SUCCESS);
    PumpUntil([] { return velda5_kova_account_get_status().link_state == POLLING; });
    Step(2 * SECOND);
    EXPECT_EQ(Polls(backend), 1u);
    velda5_kova_account_connect(nullptr);
    EXPECT_EQ(velda5_kova_account_get_status().link_state, NONE);
}

// Whatever block fails while a code is asked for, the game hears SDK_INTERNAL_ERROR, its callback never runs, and the
// link is not left waiting for a request that was never sent.
TEST_F(KovaAccount, ACodeAskedForWithoutMemoryIsNoCodeAndItsCallbackNeverRuns)
{
    constexpr std::size_t NEVER = 1'000'000'000;
    Begin();
    std::size_t refused_while_requesting = 0;
    for (std::size_t failures = 0;; ++failures)
    {
        ASSERT_LT(failures, 1000u);
        velda5_kova_account_connect(Listen);
        TakeStates();
        const int before = links;
        heap.FailAfter(failures);
        const uint32_t result = velda5_kova_account_get_link(CountLink);
        heap.FailAfter(NEVER);
        if (result == VELDA5_SUCCESS)
        {
            PumpUntil([&] { return links > before; });
            if (velda5_kova_account_get_status().link_state == POLLING)
                break;
            continue;
        }
        EXPECT_EQ(result, VELDA5_SDK_INTERNAL_ERROR) << failures;
        const std::vector<uint32_t> heard = TakeStates();
        refused_while_requesting += heard == std::vector<uint32_t>{REQUESTING, NONE};
        EXPECT_EQ(velda5_kova_account_get_status().link_state, NONE) << failures;
        UpdateAfter(0);
        velda5_kova_account_connect(Listen);
        EXPECT_EQ(links, before) << failures;
    }
    EXPECT_GT(refused_while_requesting, 0u);
}

// A poll that cannot start for want of memory is as a failed one: the polls after it go out when they are due.
TEST_F(KovaAccount, APollStartedWithoutMemoryLeavesTheWayFreeForTheNext)
{
    constexpr std::size_t NEVER = 1'000'000'000;
    SetSchedule(backend, 3000, {AccountLinks::Interval(1, 100'000, 2)});
    Begin();
    GetLink();
    for (std::size_t failures = 0;; ++failures)
    {
        ASSERT_LT(failures, 1000u);
        const std::size_t requests = heap.Requests();
        heap.FailAfter(failures);
        UpdateAfter(2 * SECOND);
        heap.FailAfter(NEVER);
        const bool failed = heap.Requests() - requests > failures;
        Settle();
        if (!failed)
            break;
    }
    const std::size_t before = Polls(backend);
    Step(2 * SECOND);
    Step(2 * SECOND);
    EXPECT_EQ(Polls(backend), before + 2);
    EXPECT_EQ(velda5_kova_account_get_status().link_state, POLLING);
}

TEST_F(KovaAccount, OutOfOrderIntervalsAreUsedAsTheyCame)
{
    SetSchedule(backend, 300, {AccountLinks::Interval(2, 10, 2), AccountLinks::Interval(1, 10, 5)});
    Begin();
    GetLink();
    EXPECT_THAT(TakeAssertions(),
                ElementsAre("response.retrieval_intervals(i - 1).order() < response.retrieval_intervals(i).order()"));
    Step(2 * SECOND);
    EXPECT_EQ(Polls(backend), 1u);
}

TEST_F(KovaAccount, TheSignInAnnouncesTheServiceAndWithoutItsEndpointNothingIsAsked)
{
    DropEndpointOfNextKovaSignIn(AccountApi::SERVICE_NAME);
    Begin();
    EXPECT_THAT(AnnouncedServices(),
                Contains(R"(name: "Holmvik.Api.Account.AccountApi" version { major: 1 minor: 1 })"));

    EXPECT_EQ(velda5_kova_account_get_link(CountLink), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    Step(SECOND);
    EXPECT_EQ(links, 0);
    EXPECT_THAT(TakeStates(), IsEmpty());
}

TEST_F(KovaAccount, ARequestThatFindsNoFreeSlotFailsAtOnceAndItsCallbackRunsInTheNextFrame)
{
    Begin();
    auto* bob = SignIn("bob");
    const HeldReads held = HoldReads(bob);

    EXPECT_EQ(velda5_kova_account_get_link(CountLink), VELDA5_SUCCESS);
    EXPECT_THAT(TakeStates(), ElementsAre(REQUESTING, NONE));
    EXPECT_EQ(links, 0);
    UpdateAfter(0);
    EXPECT_EQ(links, 1);
    EXPECT_EQ(velda5_kova_get_connection_state(), ONLINE);

    for (const auto& read : held)
        read.Release();
    Settle();
}

TEST_F(KovaAccount, WithoutASessionOrOnlineSessionNothingIsAsked)
{
    velda5_kova_account_connect(Listen);
    velda5_kova_account_disconnect();
    EXPECT_EQ(velda5_kova_account_get_link(CountLink), VELDA5_SDK_NOT_INITIALIZED);
    auto status = velda5_kova_account_get_status();
    EXPECT_EQ(status.link_state, NONE);
    EXPECT_EQ(status.registration_link, nullptr);
    EXPECT_EQ(status.qr_code_png, nullptr);
    EXPECT_EQ(status.username, nullptr);

    CreateKova();
    EXPECT_EQ(velda5_kova_account_get_link(CountLink), VELDA5_SDK_NOT_INITIALIZED);
    velda5_kova_account_connect(Listen);
    EXPECT_EQ(velda5_kova_account_get_link(CountLink), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    status = velda5_kova_account_get_status();
    EXPECT_EQ(Text(status.registration_link), "");
    EXPECT_EQ(Text(status.username_postfix), "");
    EXPECT_EQ(status.qr_code_png_size, 0u);

    // Online, but not following the link.
    SignInKova("alice");
    velda5_kova_account_disconnect();
    EXPECT_EQ(velda5_kova_account_get_link(CountLink), VELDA5_SDK_NOT_INITIALIZED);
    Step(SECOND);
    EXPECT_EQ(links, 0);
    EXPECT_THAT(TakeStates(), IsEmpty());
    EXPECT_EQ(backend.CountRequests(AccountApi::GetRegistrationQRCode), 0u);
}

} // namespace
} // namespace Quill::Testing
