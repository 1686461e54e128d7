// Ratings, from the game's arguments to the game's records, for players and for game servers.

#include "Rating/RatingService.stub.h"
#include "support/server_test.h"

#include <limits>
#include <string>
#include <vector>

namespace Quill::Testing {
namespace {

using Velda::Api::Rating::RatingApi;

// The C callbacks take no context argument, so whatever they receive goes into static members that
// outlive a single test. The constructor and destructor therefore reset them between tests. At
// most one array of entries is kept at a time, and a later callback frees the one before it.
class Ratings : public ServerTest
{
protected:
    Ratings() { handles.clear(); }
    ~Ratings() override { Release(); }

    /// Keeps the entries, as a game may, beyond the callback.
    static void KeepServers(velda5_ratings_entry* new_entries, uint64_t new_count, uint32_t code, const char* message)
    {
        // The array of an earlier read is freed before its pointer is overwritten, or it would
        // leak. Anything still pointing into it, including a copy from Kept, is stale from here
        // on.
        Release();
        entries = new_entries;
        count = new_count;
        // Comes last, so that entries and count are already in place when the result is recorded.
        Collect(code, message);
    }

    static void Keep(velda5_session* client, velda5_ratings_entry* new_entries, uint64_t new_count, uint32_t code,
                     const char* message)
    {
        handles.push_back(client);
        KeepServers(new_entries, new_count, code, message);
    }

    static void Done(velda5_session* client, uint32_t code, const char* message)
    {
        handles.push_back(client);
        Collect(code, message);
    }

    static void Release()
    {
        // The array goes back with the count it arrived with. The call takes the address of the
        // pointer so that it can null it, but gets the count by value, hence the reset below.
        velda5_ratings_release_ratings_entry(&entries, count);
        EXPECT_EQ(entries, nullptr);
        count = 0;
    }

    // Copies the records but not what they point to: texts and histories still belong to the kept
    // array and last until the next Release. With no entries this is an empty vector.
    static std::vector<velda5_ratings_entry> Kept() { return {entries, entries + count}; }

    static std::vector<velda5_ratings_history_entry> HistoryOf(const velda5_ratings_entry& entry)
    {
        return {entry.history, entry.history + entry.history_count};
    }

    static inline velda5_ratings_entry* entries = nullptr;
    static inline uint64_t count = 0;
    /// The handles that the client callbacks were given.
    static inline std::vector<velda5_session*> handles;
};

auto IsRating(const char* user_id, double rating, int32_t games_count, uint64_t history_count)
{
    // Fields are matched by position, so a change to the order or number of the struct's fields
    // must be followed here. The history pointer is left open; HistoryOf is there to check what it
    // leads to.
    return FieldsAre(StrEq(user_id), rating, games_count, _, history_count);
}

auto IsChange(int32_t games_count, double rating, const char* session_id, const char* custom_data, int32_t result)
{
    // The time is set outside the test's control, so it need only be positive.
    return FieldsAre(games_count, rating, StrEq(session_id), Gt(0), StrEq(custom_data), result);
}

TEST_F(Ratings, ClientAndServerPostRatingsAndReadThemWithTheirHistory)
{
    auto* alice = SignIn("alice");
    auto* bob = SignIn("bob");

    // Alice posts the outcome of a duel for both players; an entry without a user id is her own.
    const velda5_ratings_update_entry duel[] = {{nullptr, 1510.5, "desert", VELDA5_MATCH_RESULT_WIN},
                                                {"user-bob", 1490, nullptr, VELDA5_MATCH_RESULT_LOSE}};
    EXPECT_THAT(Await(velda5_ratings_update(alice, "skill", "game-1", duel, 2, Done)), FieldsAre(VELDA5_SUCCESS, ""));

    // Without user ids she reads her own.
    EXPECT_THAT(Await(velda5_ratings_get(alice, "skill", nullptr, 7, Keep)), FieldsAre(VELDA5_SUCCESS, ""));
    ASSERT_THAT(Kept(), ElementsAre(IsRating("user-alice", 1510.5, 1, 1)));
    EXPECT_THAT(HistoryOf(entries[0]), ElementsAre(IsChange(1, 1510.5, "game-1", "desert", VELDA5_MATCH_RESULT_WIN)));
    // The read above passed a count of 7 beside a null list. The count is not followed, and the
    // request names just the caller.
    const auto own_read = backend.Requests(RatingApi::GetRatingsUser).at(0).message;
    EXPECT_THAT(own_read.user_ids(), ElementsAre("user-alice"));
    EXPECT_TRUE(own_read.include_history());

    // The server posts the next game, whose history records the server's session.
    ActivateServer();
    // A second game for Alice: 1495 replaces 1510.5 as her rating, and her games count goes from 1
    // to 2.
    const velda5_ratings_update_entry rematch{"user-alice", 1495, "jungle", VELDA5_MATCH_RESULT_LOSE};
    EXPECT_THAT(Await(velda5_server_ratings_update("skill", &rematch, 1, Collect)), FieldsAre(VELDA5_SUCCESS, ""));
    // The server's update takes no session id argument, so the id expected in the history comes
    // from the activation.
    const std::string server_session = activations.at(0).kernel_session_id;

    const char* const players[] = {"user-alice", "user-bob", "user-carol"};
    EXPECT_THAT(Await(velda5_server_ratings_get("skill", players, 3, KeepServers)), FieldsAre(VELDA5_SUCCESS, ""));
    // Records come back in the order asked for. Carol has never been rated and still gets a
    // record, with zeros and a null history.
    ASSERT_THAT(Kept(), ElementsAre(IsRating("user-alice", 1495, 2, 2), IsRating("user-bob", 1490, 1, 1),
                                    FieldsAre(StrEq("user-carol"), 0, 0, nullptr, 0)));
    // The history runs from the oldest game to the newest, and each change keeps the rating as it
    // stood after that game.
    EXPECT_THAT(HistoryOf(entries[0]),
                ElementsAre(IsChange(1, 1510.5, "game-1", "desert", VELDA5_MATCH_RESULT_WIN),
                            IsChange(2, 1495, server_session.c_str(), "jungle", VELDA5_MATCH_RESULT_LOSE)));
    EXPECT_TRUE(backend.Requests(RatingApi::GetRatingsServer).at(0).message.include_history());

    // Bob reads the others, a null id as an empty one, and each client callback gets its own handle.
    const char* const others[] = {"user-alice", nullptr};
    EXPECT_THAT(Await(velda5_ratings_get(bob, "skill", others, 2, Keep)), FieldsAre(VELDA5_SUCCESS, ""));
    EXPECT_THAT(Kept(), ElementsAre(IsRating("user-alice", 1495, 2, 2), FieldsAre(StrEq(""), 0, 0, nullptr, 0)));
    // One handle each for Alice's update, Alice's read and Bob's read. The server callbacks carry
    // no handle and add nothing.
    EXPECT_THAT(handles, ElementsAre(alice, alice, bob));
}

// Three stages are told apart by their codes: a missing session is reported first, then a bad
// argument, and only then a session without an endpoint.
TEST_F(Ratings, EachOperationChecksItsArgumentsBeforeTheSessionInItsOwnOrder)
{
    // The client exists but never signs in, so arguments that pass end in the missing endpoint and
    // not in a request.
    auto* offline = CreateClient();
    const velda5_ratings_update_entry entry{"user-bob", 1500, "", VELDA5_MATCH_RESULT_NONE};
    const char* const user_id = "user-bob";
    constexpr const char* EMPTY_ID = "QUILL/RATING,WARNING:empty rating id requested.";
    constexpr const char* INVALID_ID = "QUILL/RATING,WARNING:trying to update invalid rating id.";
    constexpr const char* NO_ENTRIES = "QUILL/RATING,WARNING:no rating entries to update";
    constexpr const char* NO_USERS = "QUILL/RATING,WARNING:empty entryIds list requested.";

    struct Case
    {
        const char* what;
        // Kept as a function because the server cases are started twice, before and after the
        // server exists.
        std::function<uint32_t()> start;
        /// Of the first check that fails; none for arguments that pass.
        const char* warning;
    };
    // The update with nothing has both a null rating id and no entries, and only the id is warned
    // of, which fixes the order of the checks. A read without users passes, since it means the
    // caller's own rating.
    const std::vector<Case> client_cases = {
        {"get, null id", [&] { return velda5_ratings_get(offline, nullptr, &user_id, 1, Keep); }, EMPTY_ID},
        {"get, empty id", [&] { return velda5_ratings_get(offline, "", nullptr, 0, Keep); }, EMPTY_ID},
        {"get, no users", [&] { return velda5_ratings_get(offline, "skill", nullptr, 0, Keep); }, nullptr},
        {"update, nothing", [&] { return velda5_ratings_update(offline, nullptr, "g", nullptr, 0, Done); }, INVALID_ID},
        {"update, no entries", [&] { return velda5_ratings_update(offline, "skill", "g", nullptr, 3, Done); },
         NO_ENTRIES},
        {"update, null session", [&] { return velda5_ratings_update(offline, "skill", nullptr, &entry, 1, Done); },
         nullptr},
    };
    // A server has no rating of its own to fall back on, so here a read without users is refused.
    // A null list counts as empty whatever count comes with it, 5 or 2.
    const std::vector<Case> server_cases = {
        {"server get, nothing", [&] { return velda5_server_ratings_get(nullptr, nullptr, 0, KeepServers); }, EMPTY_ID},
        {"server get, no users", [&] { return velda5_server_ratings_get("skill", nullptr, 5, KeepServers); }, NO_USERS},
        {"server get", [&] { return velda5_server_ratings_get("skill", &user_id, 1, KeepServers); }, nullptr},
        {"server update, nothing", [&] { return velda5_server_ratings_update("", nullptr, 0, Collect); }, INVALID_ID},
        {"server update, no entries", [&] { return velda5_server_ratings_update("skill", nullptr, 2, Collect); },
         NO_ENTRIES},
        {"server update", [&] { return velda5_server_ratings_update("skill", &entry, 1, Collect); }, nullptr},
    };

    // Without the session, nothing is looked at.
    for (const Case& each : server_cases)
        EXPECT_EQ(each.start(), VELDA5_SDK_NOT_INITIALIZED) << each.what;
    // A null handle and one that was never given out are answered alike. The value 8 points to no
    // object, so the call must reject it without reading through it.
    EXPECT_EQ(velda5_ratings_get(nullptr, "skill", nullptr, 0, Keep), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_EQ(velda5_ratings_update(reinterpret_cast<velda5_session*>(uintptr_t{8}), "skill", "g", &entry, 1, Done),
              VELDA5_SDK_NOT_INITIALIZED);

    // From here the same server cases get past the session check, and their arguments decide the
    // code.
    ASSERT_EQ(CreateServer(), VELDA5_SUCCESS);
    for (const auto* cases : {&client_cases, &server_cases})
    {
        for (const Case& each : *cases)
        {
            EXPECT_EQ(each.start(), each.warning ? VELDA5_SDK_INVALID_PARAMETER : VELDA5_SDK_NO_SERVICE_ENDPOINT)
                << each.what;
            // A refused call logs exactly one line, that of the first failed check, and a call
            // with valid arguments logs none in this category.
            EXPECT_EQ(TakeLines("QUILL/RATING"), each.warning ? Texts{each.warning} : Texts{}) << each.what;
        }
    }
    // Gives a stray callback or request time to show up. A call refused at the start reports
    // through its return value alone.
    Settle();
    EXPECT_THAT(results, IsEmpty());
    // The two counts agree only if nothing but environment lookups reached the backend.
    EXPECT_EQ(backend.CountRequests(), backend.CountRequests(EndpointDispatcherApi::GetEnvironmentInfo));
}

TEST_F(Ratings, ValidArgumentsFindNoEndpointUnlessTheSessionIsOnlineWithOneForRatings)
{
    const velda5_ratings_update_entry entry{"user-bob", 1500, "", VELDA5_MATCH_RESULT_NONE};
    const char* const user_id = "user-bob";
    // Both calls have valid arguments, so the state of the session alone decides their codes.
    const auto client_pair = [&](velda5_session* client) {
        return std::vector<uint32_t>{velda5_ratings_get(client, "skill", &user_id, 1, Keep),
                                     velda5_ratings_update(client, "skill", "g", &entry, 1, Done)};
    };
    const auto server_pair = [&] {
        return std::vector<uint32_t>{velda5_server_ratings_get("skill", &user_id, 1, KeepServers),
                                     velda5_server_ratings_update("skill", &entry, 1, Collect)};
    };
    // The parentheses matter: they make two equal elements, one for each call of a pair, where
    // braces would make a list of the number 2 and the code.
    const std::vector<uint32_t> none(2, VELDA5_SDK_NO_SERVICE_ENDPOINT);

    // A client whose sign-in named no rating endpoint, and a server that is still signing in.
    DropEndpointOfNextSignIn(RatingApi::SERVICE_NAME);
    // Must be the first sign-in after the drop, which applies to just one; Alice's later sign-in
    // keeps her endpoint.
    auto* without_endpoint = SignIn("bob");
    ASSERT_EQ(CreateServer(), VELDA5_SUCCESS);
    // The hold is set before the activation that triggers the sign-in, so that the server is
    // certain to be caught while connecting.
    const auto server_sign_in = backend.Next(AuthorizationApi::SignInVeldaAuthTicket).Hold();
    ASSERT_EQ(Activate(backend.OpenGameSession("map=desert")), VELDA5_SUCCESS);
    PumpUntil([&] { return server_sign_in.HasArrived(); });
    ASSERT_EQ(velda5_server_get_connection_state(), CONNECTING);
    TakeLines();
    EXPECT_EQ(client_pair(without_endpoint), none);
    EXPECT_EQ(server_pair(), none);
    // Lets the server finish signing in before the client part starts.
    server_sign_in.Release();
    PumpUntil([] { return !activations.empty(); });

    // A client held on its way out by a read in flight; that read still ends once.
    auto* alice = SignIn("alice");
    // Held and seen to arrive before the disconnect, so that the read is really in flight and
    // keeps the client in the disconnecting state.
    const auto read = backend.Next(RatingApi::GetRatingsUser).Hold();
    ASSERT_EQ(velda5_ratings_get(alice, "skill", nullptr, 0, Keep), VELDA5_SUCCESS);
    PumpUntil([&] { return read.HasArrived(); });
    velda5_client_disconnect(alice);
    PumpUntil([&] { return velda5_client_get_connection_state(alice) == DISCONNECTING; });
    EXPECT_EQ(client_pair(alice), none);
    EXPECT_EQ(TakeLines("QUILL/RATING"), Texts{});
    // The held read has not ended yet, and the refused calls have called nothing back.
    EXPECT_THAT(results, IsEmpty());

    read.Release();
    AwaitEnd(alice);
    // The single result is that of the held read, which succeeds although the client was already
    // leaving.
    EXPECT_THAT(results, ElementsAre(FieldsAre(VELDA5_SUCCESS, "")));
    EXPECT_EQ(backend.CountRequests(RatingApi::GetRatingsUser), 1u);
    EXPECT_EQ(backend.CountRequests(RatingApi::UpdateCustomRatingsUser) +
                  backend.CountRequests(RatingApi::GetRatingsServer) +
                  backend.CountRequests(RatingApi::UpdateCustomRatingsServer),
              0u);
}

TEST_F(Ratings, ANullSessionIdIsSentEmptyAndANullCallbackStillSends)
{
    auto* alice = SignIn("alice");
    const velda5_ratings_update_entry entry{nullptr, 1500, nullptr, 7};

    EXPECT_EQ(velda5_ratings_update(alice, "skill", nullptr, &entry, 1, nullptr), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_ratings_get(alice, "skill", nullptr, 0, nullptr), VELDA5_SUCCESS);
    // Without a callback there is nothing to await, so the test lets all work run out and then
    // looks at what the backend received.
    Settle();
    EXPECT_THAT(results, IsEmpty());

    const auto update = backend.Requests(RatingApi::UpdateCustomRatingsUser).at(0).message;
    EXPECT_EQ(update.session_id(), "");
    // A result that the game gives is passed on unchecked.
    ASSERT_EQ(update.update_size(), 1);
    EXPECT_EQ(update.update(0).result(), 7);
    EXPECT_EQ(backend.CountRequests(RatingApi::GetRatingsUser), 1u);
}

TEST_F(Ratings, OddTimesSaturateAndOddAnswersStillGiveWholeRecords)
{
    using Limits = std::numeric_limits<int64_t>;
    auto* alice = SignIn("alice");

    // Nanoseconds are cut to whole milliseconds: 2 s and 999,999,999 ns give 2000 + 999 = 2999,
    // while 999,999 ns give 0. The limit divided by 1000, plus 1, is the first number of seconds
    // whose milliseconds no longer fit in 64 bits, so it saturates.
    const struct
    {
        int64_t seconds;
        int32_t nanos;
        int64_t ms;
    } times[] = {
        {2, 999'999'999, 2999},
        {0, 999'999, 0},
        {Limits::max(), 999'999'999, Limits::max()},
        {Limits::max() / 1000 + 1, 0, Limits::max()},
        {Limits::min(), 0, Limits::min()},
        {-1, 0, -1000},
    };
    // Replaces the backend's whole answer. The first rating has a history but no user id, and the
    // second has a user id but no data.
    backend.Next(RatingApi::GetRatingsUser).Edit([&](auto& response) {
        response.Clear();
        auto& history = *response.add_ratings()->mutable_data()->mutable_history();
        for (const auto& time : times)
        {
            auto& change = *history.Add();
            change.mutable_time()->set_seconds(time.seconds);
            change.mutable_time()->set_nanos(time.nanos);
        }
        history.Add()->set_session_id("no time");
        // Without data there is no rating and no history.
        response.add_ratings()->set_user_id("user-bob");
    });
    EXPECT_THAT(Await(velda5_ratings_get(alice, "skill", nullptr, 0, Keep)), FieldsAre(VELDA5_SUCCESS, ""));
    // Asserted, not just expected, because the lines below index into the entries.
    ASSERT_EQ(count, 2u);
    std::vector<int64_t> ms;
    for (const velda5_ratings_history_entry& change : HistoryOf(entries[0]))
        ms.push_back(change.time);
    std::vector<int64_t> expected;
    for (const auto& time : times)
        expected.push_back(time.ms);
    // Stands for the last change, which has no time set and is converted to 0.
    expected.push_back(0);
    EXPECT_EQ(ms, expected);
    EXPECT_THAT(entries[1], FieldsAre(StrEq("user-bob"), 0, 0, nullptr, 0));

    // No ratings at all is a success without records.
    backend.Next(RatingApi::GetRatingsUser).Edit([](auto& response) { response.Clear(); });
    EXPECT_THAT(Await(velda5_ratings_get(alice, "skill", nullptr, 0, Keep)), FieldsAre(VELDA5_SUCCESS, ""));
    // Also shows that the two records of the read before are no longer held.
    EXPECT_THAT(std::pair(entries, count), Pair(nullptr, 0));

    // A failure brings its code and text, and no records.
    backend.Next(RatingApi::GetRatingsUser).Fail(VELDA5_NOT_FOUND, "gone");
    // The text consists of the response's type name followed by the backend's own words.
    EXPECT_THAT(Await(velda5_ratings_get(alice, "skill", nullptr, 0, Keep)),
                FieldsAre(VELDA5_NOT_FOUND, "Velda.Api.Rating.GetRatingsUserResponse gone"));
    EXPECT_THAT(std::pair(entries, count), Pair(nullptr, 0));

    // A release of nothing, or through no address, does nothing.
    Release();
    // The count of 3 must not be acted on when there is no address.
    velda5_ratings_release_ratings_entry(nullptr, 3);
}

// Each limit is tried on both sides, 1024 and 1025 bytes, 256 and 257 players, so that a shift by
// one in either direction fails.
TEST_F(Ratings, TheBackendsRefusalsArriveAsItsCodes)
{
    auto* alice = SignIn("alice");
    const std::string long_text(1025, 'x');
    const std::string fitting_text(1024, 'x');
    // The entries only borrow the texts, so both strings have to outlive the calls below.
    const velda5_ratings_update_entry too_long{nullptr, 1500, long_text.c_str(), 0};
    const velda5_ratings_update_entry fits{nullptr, 1500, fitting_text.c_str(), 0};
    // The same id 257 times over. The case with 256 players passes this array with a smaller
    // count, which shows that repeated ids are counted and accepted.
    const std::vector<const char*> crowd(257, "user-bob");

    const struct
    {
        const char* what;
        std::function<uint32_t()> start;
        uint32_t code;
    } cases[] = {
        {"malformed id", [&] { return velda5_ratings_get(alice, "no such!", nullptr, 0, Keep); },
         VELDA5_RATINGS_WRONG_RATING_ID},
        {"unknown id", [&] { return velda5_ratings_get(alice, "luck", nullptr, 0, Keep); },
         VELDA5_RATINGS_CONFIGURATION_INVALID_RATING_ID},
        {"too many players", [&] { return velda5_ratings_get(alice, "skill", crowd.data(), 257, Keep); },
         VELDA5_RATINGS_RESULTS_COUNT_EXCEEDS_256},
        {"256 players", [&] { return velda5_ratings_get(alice, "skill", crowd.data(), 256, Keep); }, VELDA5_SUCCESS},
        {"long custom data", [&] { return velda5_ratings_update(alice, "duel", "g", &too_long, 1, Done); },
         VELDA5_RATINGS_CUSTOM_DATA_EXCEEDS_1024},
        {"1024 bytes", [&] { return velda5_ratings_update(alice, "duel", "g", &fits, 1, Done); }, VELDA5_SUCCESS},
    };
    for (const auto& each : cases)
        EXPECT_EQ(Await(each.start()).code, each.code) << each.what;
    // None of the refusals costs the client its connection.
    EXPECT_EQ(velda5_client_get_connection_state(alice), ONLINE);
}

TEST_F(Ratings, AResultForWhichThereIsNoMemoryIsToldAsAnErrorAndLeavesNothingBehind)
{
    auto* alice = SignIn("alice");
    // Two games with texts make the result large enough to need many separate blocks: texts,
    // histories and the records themselves.
    const velda5_ratings_update_entry games[] = {{nullptr, 1510, "first", VELDA5_MATCH_RESULT_WIN},
                                                 {nullptr, 1520, "second", VELDA5_MATCH_RESULT_WIN}};
    EXPECT_EQ(Await(velda5_ratings_update(alice, "skill", "game-1", games, 2, Done)).code, VELDA5_SUCCESS);

    int failures = 0;
    // Each round lets one more block through than the last, starting from none, until the read
    // succeeds. The initial error is made up, just to enter the loop and pass its first assertion.
    for (Result result{VELDA5_SDK_INTERNAL_ERROR}; result.code != VELDA5_SUCCESS; ++failures)
    {
        ASSERT_EQ(result.code, VELDA5_SDK_INTERNAL_ERROR);
        // Looks at the round before: a conversion that broke off partway must not hand over a
        // partial array.
        EXPECT_THAT(std::pair(entries, count), Pair(nullptr, 0));
        // From the response's trace on, every request for a block is the conversion's.
        on_line = [&](std::string_view line) {
            if (line.find("GetRatingsUserResponse") != line.npos)
                heap.FailAfter(static_cast<std::size_t>(failures));
        };
        result = Await(velda5_ratings_get(alice, "skill", nullptr, 0, Keep));
    }
    // After all the failed rounds, the same read gives the complete record.
    ASSERT_THAT(Kept(), ElementsAre(IsRating("user-alice", 1520, 2, 2)));
    // Each of the texts and arrays handed over has failed once.
    EXPECT_GT(failures, 8);
}

} // namespace
} // namespace Quill::Testing
