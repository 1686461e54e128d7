// The user id lookups through the exports, against the local backend: developer logins, Epic Online Services ids
// both ways, the refusals, failed calls and the release of the records.

#include "User/UserService.stub.h"
#include "local_backend/services.h"
#include "support/backend_test.h"
#include "velda5/users.h"

#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace Quill::Testing {
namespace {

using Velda::Api::Auth::PROVIDER_EOS;
using Velda::Api::Auth::PROVIDER_VELDA;
using Velda::Api::User::UserApi;
using Velda::Api::User::UserBaseData;

/// One record as the game was given it: provider_user_id, user_id, platform.
using Seen = std::tuple<std::string, std::string, std::string>;

/// What a lookup's callback was told.
struct Found
{
    // The defaults are those of an answer that brought nothing, so a test that starts from
    // Found{code} needs to name just the code.
    uint32_t code = VELDA5_SUCCESS;
    void* context = nullptr;
    // Tells a null array from one that is there with a count of zero, which the size of `records`
    // alone cannot do.
    bool has_records = false;
    std::vector<Seen> records{};
};

// The lookups take plain function pointers, so the callbacks are static and leave their answers in
// the static `found`, from which AwaitFound takes them one by one.
class Users : public BackendTest
{
protected:
    static constexpr const char* PLATFORM = "win64";

    // `found` outlives the fixture, so an answer that a test has not taken would otherwise be the
    // first that the next test sees.
    ~Users() override { found.clear(); }

    /// Takes the next answer, of a lookup whose start has answered `started`.
    Found AwaitFound(uint32_t started = VELDA5_SUCCESS)
    {
        // Checked before the wait, since a refused lookup calls nothing back and would leave the
        // pump below without an answer to wait for.
        EXPECT_EQ(started, VELDA5_SUCCESS);
        PumpUntil([] { return !found.empty(); });
        // The oldest answer is taken and the rest stay, so a test can still see afterwards whether
        // a callback came once too often.
        Found next = found.front();
        found.erase(found.begin());
        return next;
    }

    /// Keeps what the records say, and frees them with the release function's first name.
    static void Record(uint32_t code, void* context, velda5_user_id_result_data* results, uint64_t count)
    {
        // Keep copies the texts into strings of its own, so it has to run before the records are
        // released.
        Keep(code, context, results, count);
        velda5_release_velda5_user_id_result_data(results, count);
    }

    /// The same with its second name.
    static void RecordEpic(uint32_t code, void* context, velda5_user_id_epic_online_services_result_data* results,
                           uint64_t count)
    {
        Keep(code, context, results, count);
        velda5_release_velda5_user_id_epic_online_services_result_data(results, count);
    }

    /// Gives the platform player `user_id` an id at another provider, which no sign-in here tells the backend.
    void KnowIdentity(Velda::Api::Auth::Provider provider, const std::string& user_id,
                      const std::string& provider_user_id, const std::string& platform)
    {
        UserBaseData user;
        user.set_user_id(user_id);
        user.set_provider_id(provider);
        user.set_provider_user_id(provider_user_id);
        user.set_platform(platform);
        backend.EditWorld([&](LocalBackend::World& world) { KnowUser(world, user); });
    }

    void KnowEpicUser(const std::string& user_id, const std::string& epic_id, const std::string& platform)
    {
        KnowIdentity(PROVIDER_EOS, user_id, epic_id, platform);
    }

    static inline std::vector<Found> found;
    // Its address is what the tests pass as the context and expect back; the value is not read.
    int context = 0;

private:
    // Serves both callbacks: RecordEpic hands over its records without a cast. It reads them but
    // leaves the release to the caller.
    static void Keep(uint32_t code, void* context, velda5_user_id_result_data* results, uint64_t count)
    {
        // The entry is stored first and filled through the reference, which stays valid because
        // nothing else is appended to `found` in between.
        Found& next = found.emplace_back(Found{code, context, results != nullptr, {}});
        // A null array is read as empty whatever its count says, so a wrong count beside a null
        // pointer cannot make the loop read from it.
        for (const auto& record : std::span(results, results ? count : 0))
            next.records.emplace_back(record.provider_user_id, record.user_id, record.platform);
    }
};

TEST_F(Users, DevelopersAreFoundByTheirLoginsInTheBackendsOrder)
{
    auto* alice = SignIn("alice");
    // Bob has to have signed in for the backend to know him; Carol has not, so her login finds
    // nobody.
    SignIn("bob");

    // Unknown, repeated and null logins are sent as they are; the answer is the backend's, not one for each id.
    const char* const logins[] = {"carol", "bob", "alice", nullptr, "bob"};
    const Found result = AwaitFound(velda5_get_user_id_by_developer_login(alice, logins, 5, &context, Record));

    EXPECT_EQ(result.code, VELDA5_SUCCESS);
    EXPECT_EQ(result.context, &context);
    // Five logins lead to two records: "carol" and the null one match nobody, and the second "bob"
    // adds no second record. Alice comes first although Bob was asked for before her.
    EXPECT_THAT(result.records, ElementsAre(Seen{"alice", "user-alice", PLATFORM}, Seen{"bob", "user-bob", PLATFORM}));
    const auto requests = backend.Requests(UserApi::GetUsersPublicDataByProviderUserId);
    // An assertion rather than an expectation, because the lines below index the first request.
    ASSERT_THAT(requests, SizeIs(1));
    EXPECT_EQ(requests[0].message.provider_id(), PROVIDER_VELDA);
    EXPECT_THAT(requests[0].message.provider_user_id_list(), ElementsAre("carol", "bob", "alice", "", "bob"));

    // The address of this one pointer serves as an array of one login. Finding nobody is a success
    // with a null array, not an error.
    const char* const stranger = "carol";
    EXPECT_THAT(AwaitFound(velda5_get_user_id_by_developer_login(alice, &stranger, 1, nullptr, Record)),
                FieldsAre(VELDA5_SUCCESS, nullptr, false, IsEmpty()));
}

TEST_F(Users, EpicIdsLeadToUsersAndBack)
{
    auto* alice = SignIn("alice");
    SignIn("bob");
    // Bob is made known before Alice, and the answers below keep that order although the requests
    // name her first. His empty platform must come through as an empty text.
    KnowEpicUser("user-bob", "epic-b", "");
    KnowEpicUser("user-alice", "epic-a", "handheld");
    KnowIdentity(Velda::Api::Auth::PROVIDER_STEAM, "user-alice", "steam-a", "desktop");

    // "alice" is a developer login and not an Epic id, so it must lead to no record here although
    // the player exists.
    const char* const epic_ids[] = {"epic-a", "alice", "epic-b"};
    EXPECT_THAT(
        AwaitFound(velda5_get_user_id_by_epic_online_services_user_id(alice, epic_ids, 3, &context, Record)).records,
        ElementsAre(Seen{"epic-b", "user-bob", ""}, Seen{"epic-a", "user-alice", "handheld"}));
    EXPECT_EQ(backend.Requests(UserApi::GetUsersPublicDataByProviderUserId).at(0).message.provider_id(), PROVIDER_EOS);

    // The backend answers with each player's developer and Steam identities too, which the game does not get.
    const char* const user_ids[] = {"user-alice", "user-bob", "user-carol"};
    // "user-carol" is unknown to the backend so far and is left out of the answer without making
    // it fail.
    const Found result =
        AwaitFound(velda5_get_epic_online_services_user_id_by_user_id(alice, user_ids, 3, &context, RecordEpic));
    EXPECT_THAT(result,
                FieldsAre(VELDA5_SUCCESS, &context, true,
                          ElementsAre(Seen{"epic-b", "user-bob", ""}, Seen{"epic-a", "user-alice", "handheld"})));
    EXPECT_THAT(backend.Requests(UserApi::GetUsersPublicDataByUserId).at(0).message.user_id_list(),
                ElementsAre("user-alice", "user-bob", "user-carol"));

    const char* const developer_only = "user-carol";
    // Now the backend knows Carol, but by her developer login alone. With that identity filtered
    // out nothing remains, and the game gets a null array rather than an empty one.
    SignIn("carol");
    EXPECT_THAT(
        AwaitFound(velda5_get_epic_online_services_user_id_by_user_id(alice, &developer_only, 1, nullptr, RecordEpic)),
        FieldsAre(VELDA5_SUCCESS, nullptr, false, IsEmpty()));
}

TEST_F(Users, ALookupAsksTheSessionFirstThenTheIdsAndCallsNothingWhenRefused)
{
    using Lookup = std::function<uint32_t(velda5_session*, const char* const*, uint64_t)>;
    // Wraps the three exports in one signature, so that the loop can put the same refusals to
    // each. The third needs the callback of the other record type.
    const std::vector<Lookup> lookups = {
        [&](velda5_session* client, const char* const* ids, uint64_t count) {
            return velda5_get_user_id_by_developer_login(client, ids, count, &context, Record);
        },
        [&](velda5_session* client, const char* const* ids, uint64_t count) {
            return velda5_get_user_id_by_epic_online_services_user_id(client, ids, count, &context, Record);
        },
        [&](velda5_session* client, const char* const* ids, uint64_t count) {
            return velda5_get_epic_online_services_user_id_by_user_id(client, ids, count, &context, RecordEpic);
        },
    };
    auto* offline = CreateClient();
    // Applies to the next sign-in, so it stands directly before Bob's. Alice signs in after him
    // and keeps her endpoint.
    DropEndpointOfNextSignIn(UserApi::SERVICE_NAME);
    auto* without_endpoint = SignIn("bob");
    auto* online = SignIn("alice");
    const char* const ids[] = {"alice"};

    for (const Lookup& lookup : lookups)
    {
        EXPECT_EQ(lookup(nullptr, ids, 1), VELDA5_SDK_NOT_INITIALIZED);
        // A handle that is not null but is no session must be turned down without being read, as
        // nothing can be read at address 8.
        EXPECT_EQ(lookup(reinterpret_cast<velda5_session*>(uintptr_t{8}), ids, 1), VELDA5_SDK_NOT_INITIALIZED);
        for (auto* client : {offline, without_endpoint})
        {
            EXPECT_EQ(lookup(client, ids, 1), VELDA5_SDK_NO_SERVICE_ENDPOINT);
            // Null ids would be refused too, but the missing endpoint is found first and decides
            // the code.
            EXPECT_EQ(lookup(client, nullptr, 0), VELDA5_SDK_NO_SERVICE_ENDPOINT);
        }
        // The warning belongs to the check of the ids, which none of the calls so far has reached.
        EXPECT_THAT(TakeLines(",WARNING:"), IsEmpty());

        // Either half is enough for a refusal: no array with a count of five, or an array with a
        // count of zero. Each writes the warning once, hence two lines in each round.
        EXPECT_EQ(lookup(online, nullptr, 5), VELDA5_SDK_INVALID_PARAMETER);
        EXPECT_EQ(lookup(online, ids, 0), VELDA5_SDK_INVALID_PARAMETER);
        EXPECT_THAT(TakeLines(",WARNING:"),
                    ElementsAre("QUILL/USER,WARNING:nothing to request.", "QUILL/USER,WARNING:nothing to request."));
    }
    // Gives a callback or a request that should not exist the time to show up before the checks
    // for none.
    Settle();
    EXPECT_THAT(found, IsEmpty());
    EXPECT_EQ(backend.CountRequests(UserApi::GetUsersPublicDataByProviderUserId), 0u);
    EXPECT_EQ(backend.CountRequests(UserApi::GetUsersPublicDataByUserId), 0u);

    velda5_term();
    // The handle was good until the library ended; the same call with the same ids is now refused
    // like a null handle.
    EXPECT_EQ(lookups[0](online, ids, 1), VELDA5_SDK_NOT_INITIALIZED);
}

TEST_F(Users, AFailedLookupGivesItsCodeAndNoRecords)
{
    auto* alice = SignIn("alice");
    const char* const ids[] = {"alice"};

    // The plan holds for the next request of this method, so it has to be made before the lookup
    // starts.
    backend.Next(UserApi::GetUsersPublicDataByProviderUserId).Fail(VELDA5_PERMISSION_DENIED, "not yours");
    EXPECT_THAT(AwaitFound(velda5_get_user_id_by_developer_login(alice, ids, 1, &context, Record)),
                FieldsAre(VELDA5_PERMISSION_DENIED, &context, false, IsEmpty()));

    // A code that the library does not know reaches the game as an unknown error.
    backend.Next(UserApi::GetUsersPublicDataByUserId).Fail(99999, "odd");
    EXPECT_THAT(AwaitFound(velda5_get_epic_online_services_user_id_by_user_id(alice, ids, 1, &context, RecordEpic)),
                FieldsAre(VELDA5_UNKNOWN_ERROR, &context, false, IsEmpty()));

    // The answer is cut short, so it cannot be read. The test asks for some failure and leaves the
    // code open.
    backend.Next(UserApi::GetUsersPublicDataByProviderUserId).Truncate();
    EXPECT_THAT(AwaitFound(velda5_get_user_id_by_epic_online_services_user_id(alice, ids, 1, nullptr, Record)),
                FieldsAre(Ne(VELDA5_SUCCESS), nullptr, false, IsEmpty()));

    // The session hears of a failure under the service's name, and a terminal one ends it.
    backend.Next(UserApi::GetUsersPublicDataByUserId).Fail(VELDA5_AUTHORIZATION_DOUBLE_SIGN_IN, "elsewhere");
    EXPECT_THAT(AwaitFound(velda5_get_epic_online_services_user_id_by_user_id(alice, ids, 1, &context, RecordEpic)),
                FieldsAre(VELDA5_AUTHORIZATION_DOUBLE_SIGN_IN, &context, false, IsEmpty()));
    // The lookup's own callback has been told the plain code by now; the end of the session
    // carries the text, wrapped in the names of the service and the response.
    EXPECT_THAT(AwaitEnd(alice).message, AllOf(StartsWith("[Velda.Api.User.UserApi]->["), EndsWith("elsewhere]")));
}

TEST_F(Users, ALookupWithoutACallbackIsStillSentAndTheReleaseOfNothingDoesNothing)
{
    auto* alice = SignIn("alice");
    const char* const ids[] = {"alice"};

    // A null callback is no invalid parameter: the start succeeds, and the request count below
    // shows that the backend was asked.
    EXPECT_EQ(velda5_get_user_id_by_developer_login(alice, ids, 1, &context, nullptr), VELDA5_SUCCESS);
    Settle();
    EXPECT_EQ(backend.CountRequests(UserApi::GetUsersPublicDataByProviderUserId), 1u);
    EXPECT_THAT(found, IsEmpty());

    // The count of three must not lead the release into a null array.
    velda5_release_velda5_user_id_result_data(nullptr, 3);
    velda5_release_velda5_user_id_epic_online_services_result_data(nullptr, 3);
}

TEST_F(Users, RecordsForWhichThereIsNoMemoryAreToldAsAnErrorAndLeakNothing)
{
    auto* alice = SignIn("alice");
    KnowEpicUser("user-alice", "epic-a", "handheld");
    const char* const ids[] = {"user-alice"};

    int failures = 0;
    // Round n lets n blocks through and fails the next, from 0 upwards until a lookup succeeds.
    // The starting code makes the loop run at least once and satisfies the first assertion.
    for (Found result{VELDA5_SDK_INTERNAL_ERROR}; result.code != VELDA5_SUCCESS; ++failures)
    {
        ASSERT_THAT(result, FieldsAre(VELDA5_SDK_INTERNAL_ERROR, _, false, IsEmpty()));
        // From the response's trace on, every request for a block is the conversion's.
        on_line = [&](std::string_view line) {
            if (line.find("UsersPublicDataByUserIdResponse") != line.npos)
                heap.FailAfter(static_cast<std::size_t>(failures));
        };
        result = AwaitFound(velda5_get_epic_online_services_user_id_by_user_id(alice, ids, 1, nullptr, RecordEpic));
    }
    // The count also rises after the successful round, so more than 3 means that at least the
    // rounds with 0, 1 and 2 blocks failed.
    EXPECT_GT(failures, 3);
}

TEST_F(Users, ALookupOnItsWayWhenThePlayerSignsOutIsAnsweredOnce)
{
    auto* alice = SignIn("alice");
    const char* const ids[] = {"alice"};
    const auto held = backend.Next(UserApi::GetUsersPublicDataByProviderUserId).Hold();

    EXPECT_EQ(velda5_get_user_id_by_developer_login(alice, ids, 1, &context, Record), VELDA5_SUCCESS);
    // The request has to be at the backend before the sign-out, or the test would not show what
    // becomes of a lookup already on its way.
    WaitUntil([&] { return held.HasArrived(); });
    velda5_client_disconnect(alice);
    PumpUntil([&] { return velda5_client_get_connection_state(alice) == DISCONNECTING; });
    // A session that is disconnecting takes no new lookups, while the one that was sent before
    // still gets its answer below.
    EXPECT_EQ(velda5_get_user_id_by_developer_login(alice, ids, 1, &context, Record), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    held.Release();

    EXPECT_THAT(AwaitFound(),
                FieldsAre(VELDA5_SUCCESS, &context, true, ElementsAre(Seen{"alice", "user-alice", PLATFORM})));
    AwaitEnd(alice);
    // Pumps on after the end of the session, so that a second call for the same lookup would be
    // seen.
    Settle();
    EXPECT_THAT(found, IsEmpty());
}

} // namespace
} // namespace Quill::Testing
