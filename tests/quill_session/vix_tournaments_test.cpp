// Tournaments, from the game's arguments to the game's records.

#include "VixTournaments/VixTournamentsService.stub.h"
#include "support/backend_test.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace Quill::Testing {
namespace {

using Velda::Api::Vix::VixTournaments::VixTournamentsApi;

constexpr const char* PASSWORD = "open-sesame";

// The callbacks own the records that they are given. A new answer releases the one before it, so
// texts read from `one` or `list` are good until the next answer, and the tests copy the ids that
// they need for longer.
class Tournaments : public BackendTest
{
protected:
    Tournaments() { secrets.push_back(PASSWORD); }
    ~Tournaments() override { ReleaseAll(); }

    /// The callbacks keep what they get, as a game may, beyond the callback.
    static void KeepList(uint32_t code, const char* message, velda5_vix_tournament_data* tournaments, uint64_t count,
                         int32_t new_total)
    {
        // Frees the previous answer before its pointer is overwritten. The first time this is a
        // null array with a count of zero, which the release accepts.
        velda5_vix_tournaments_release_vix_tournament_data_array(list, list_count);
        list = tournaments;
        list_count = count;
        total = new_total;
        // Comes last, so that a test which has its result from Await finds the list, the count and
        // the total already in place.
        Collect(code, message);
    }

    // Takes the record of a creation as well as that of a post, since KeepCreated and KeepAttempt
    // both end here.
    static void KeepOne(uint32_t code, const char* message, velda5_vix_tournament_data* tournament,
                        uint32_t new_result_type)
    {
        velda5_vix_tournaments_release_vix_tournament_data(one);
        one = tournament;
        result_type = new_result_type;
        Collect(code, message);
    }

    /// The key is the library's: it is copied, and never released here.
    static void KeepAttempt(uint32_t code, const char* message, velda5_vix_tournament_data* tournament,
                            uint32_t new_result_type, char* key)
    {
        // Assigning the pointer to a string copies the text, and needs it not to be null. An
        // attempt that is refused brings an empty key, which clears the one kept before.
        attempt_key = key;
        KeepOne(code, message, tournament, new_result_type);
    }

    static void KeepCreated(uint32_t code, const char* message, velda5_vix_tournament_data* tournament)
    {
        // A creation has no result type, so 0 takes the place of whatever an earlier post left
        // behind.
        KeepOne(code, message, tournament, 0);
    }

    static void ReleaseAll()
    {
        // The exchange leaves null behind, so a second call, or the first callback of the next
        // test, releases nothing twice. The count may stay as it is beside a null array.
        velda5_vix_tournaments_release_vix_tournament_data_array(std::exchange(list, nullptr), list_count);
        velda5_vix_tournaments_release_vix_tournament_data(std::exchange(one, nullptr));
    }

    // The default is read anew at each call, so it is the count of the latest list. With zero the
    // loop does not touch the array, which is null then.
    static std::vector<std::string> IdsOf(uint64_t count = list_count)
    {
        std::vector<std::string> ids;
        for (uint64_t index = 0; index < count; ++index)
            ids.emplace_back(list[index].tournament_id);
        return ids;
    }

    // Static, as the library calls plain functions that know no fixture object.
    static inline velda5_vix_tournament_data* list = nullptr;
    static inline uint64_t list_count = 0;
    static inline int32_t total = 0;
    static inline velda5_vix_tournament_data* one = nullptr;
    static inline uint32_t result_type = 0;
    static inline std::string attempt_key;
};

auto IsEntry(const char* user_id, double rating)
{
    // Leaves the fourth and the sixth field open. The fifth has to be 1, and the boards that this
    // is used on hold a single entry.
    return FieldsAre(StrEq(user_id), rating, StrEq(""), _, 1, _);
}

TEST_F(Tournaments, APlayerFindsAProtectedTournamentEveryWayAndPostsOnlyWithItsPassword)
{
    auto* alice = SignIn("alice");
    auto* bob = SignIn("bob");

    // The duration has half a second on purpose: 3,600,500 ms is sent as 3600 seconds and
    // 500,000,000 nanoseconds, and comes back in the record as 3,600,000.
    const velda5_vix_tournament_create_params params{
        3'600'500, R"({"mode": "duel", "tags": ["weekly", "hard"]})", VELDA5_TOURNAMENT_PLAY_LIMIT_TYPE_TOTAL, 3, 10,
        PASSWORD};
    EXPECT_THAT(Await(velda5_vix_create_tournament(alice, &params, KeepCreated)), FieldsAre(VELDA5_SUCCESS, ""));
    // An assertion, because everything after it reads through the pointer.
    ASSERT_NE(one, nullptr);
    // The properties must return as the very text that was sent, spaces included, and a tournament
    // without rewards has a null array of them.
    EXPECT_THAT(one->settings, FieldsAre(_, 3'600'000, StrEq(params.properties),
                                         VELDA5_TOURNAMENT_PLAY_LIMIT_TYPE_TOTAL, 3, 10, StrEq(""), nullptr, 0));
    EXPECT_EQ(one->settings.starts_on % 1000, 0);
    EXPECT_EQ(one->tournament_type, VELDA5_TOURNAMENT_TYPE_USER_GENERATED);
    EXPECT_TRUE(one->is_password_protected);
    EXPECT_STREQ(one->owner_user_id, "user-alice");
    // Copied into strings, since the next answer that KeepOne gets releases this record along with
    // its texts.
    const std::string id = one->tournament_id;
    const std::string board_id = one->tournament_leaderboard_id;
    const std::string hash = one->tournament_hash;
    // The hash is used for a search below, and an empty one would be refused there for a reason
    // that has nothing to do with this test.
    ASSERT_FALSE(hash.empty());
    // The request that is sent keeps the password that no trace shows.
    const auto sent = backend.Requests(VixTournamentsApi::ClientCreateTournament).at(0).message;
    EXPECT_EQ(sent.password(), PASSWORD);
    EXPECT_EQ(sent.duration().ShortDebugString(), "seconds: 3600 nanos: 500000000");
    EXPECT_THAT(TakeLines("ClientCreateTournamentRequest:"), SizeIs(1));

    // Bob finds it through each list, and Alice through hers.
    const char* const tags[] = {"hard"};
    const velda5_vix_key_value duel{"mode", "duel"};
    velda5_vix_tournaments_filter filter{1, 10, tags, 1, &duel, 1, VELDA5_TOURNAMENT_TYPE_USER_GENERATED};
    // Several values for one key are alternatives: the tournament's mode is "duel", and "race"
    // beside it does not shut it out.
    const char* const modes[] = {"race", "duel"};
    const velda5_vix_key_values mode{"mode", modes, 2};
    velda5_vix_tournaments_sorted_filter sorted{};
    sorted.start_position = 1;
    sorted.results_count = 10;
    sorted.filter_properties = &mode;
    sorted.filter_properties_count = 1;
    // These conditions hold together: Bob has not played yet, the tournament is running and it has
    // a password. They have to be asked before he posts a result.
    sorted.filter_played = VELDA5_TOURNAMENT_FILTER_PLAYED_FALSE;
    sorted.filter_state = VELDA5_TOURNAMENT_FILTER_STATE_ACTIVE;
    sorted.sort_field = VELDA5_TOURNAMENT_SORT_FIELD_TIME_LEFT;
    sorted.filter_password = VELDA5_TOURNAMENT_FILTER_PASSWORD_PROTECTED_TRUE;
    // Wrapped so that one loop can check all four, each of which must give the same single
    // tournament and a total of 1.
    const std::vector<std::function<uint32_t()>> finds = {
        [&] { return velda5_vix_get_tournaments(bob, &filter, KeepList); },
        [&] { return velda5_vix_get_sorted_tournaments(bob, &sorted, KeepList); },
        [&] { return velda5_vix_get_tournaments_by_hash(bob, hash.c_str(), KeepList); },
        [&] { return velda5_vix_get_created_tournaments(alice, KeepList); },
    };
    for (const auto& find : finds)
    {
        EXPECT_THAT(Await(find()), FieldsAre(VELDA5_SUCCESS, ""));
        EXPECT_THAT(IdsOf(), ElementsAre(id));
        EXPECT_EQ(total, 1);
    }
    // And not by what it lacks.
    const velda5_vix_key_value race{"mode", "race"};
    // The count of one stays in the filter; just the pair that it refers to changes, from a mode
    // that matches to one that does not.
    filter.filter_properties = &race;
    Await(velda5_vix_get_tournaments(bob, &filter, KeepList));
    // A list without tournaments reaches the game as a null array and not as an allocated empty
    // one.
    EXPECT_THAT(std::tuple(list, list_count, total), FieldsAre(nullptr, 0, 0));
    Await(velda5_vix_get_created_tournaments(bob, KeepList));
    EXPECT_EQ(list_count, 0u);

    // A wrong password or none is refused, and still gives a record to release.
    EXPECT_THAT(Await(velda5_vix_post_tournament_result(bob, id.c_str(), 5, "wrong", KeepOne)),
                FieldsAre(VELDA5_VIX_TOURNAMENT_INCORRECT_PASSWORD,
                          StartsWith("Velda.Api.Vix.VixTournaments.ClientPostTournamentResultResponse ")));
    // The participants limit of this empty record is 1 and not 0, which sets it apart from a
    // record converted out of an empty tournament.
    EXPECT_THAT(*one, FieldsAre(StrEq(""), StrEq(""), FieldsAre(0, 0, StrEq(""), 0, 0, 1, StrEq(""), nullptr, 0), 0,
                                FieldsAre(StrEq(""), 0, StrEq(""), 0, 0, 0), _, 0, StrEq(""), false, StrEq("")));
    EXPECT_EQ(result_type, VELDA5_POST_TOURNAMENT_RESULT_TYPE_NONE);
    // The password is missing altogether here. The refused attempt still reaches the backend, so
    // the accepted one further down is the second request of its kind.
    EXPECT_EQ(Await(velda5_vix_post_tournament_attempt_increment(bob, id.c_str(), nullptr, "ref", KeepAttempt)).code,
              VELDA5_VIX_TOURNAMENT_INCORRECT_PASSWORD);
    EXPECT_EQ(attempt_key, "");

    // A result, then an attempt and its result.
    EXPECT_EQ(Await(velda5_vix_post_tournament_result(bob, id.c_str(), 5, PASSWORD, KeepOne)).code, VELDA5_SUCCESS);
    EXPECT_EQ(result_type, VELDA5_POST_TOURNAMENT_RESULT_TYPE_UPDATED);
    EXPECT_THAT(one->leaderboard_entry, IsEntry("user-bob", 5));

    EXPECT_EQ(Await(velda5_vix_post_tournament_attempt_increment(bob, id.c_str(), PASSWORD, "ref-1", KeepAttempt)).code,
              VELDA5_SUCCESS);
    // An attempt without its result changes nothing on the board, so the type is OK and not
    // UPDATED.
    EXPECT_EQ(result_type, VELDA5_POST_TOURNAMENT_RESULT_TYPE_OK);
    ASSERT_FALSE(attempt_key.empty());
    EXPECT_EQ(backend.Requests(VixTournamentsApi::ClientPostTournamentAttemptIncrement).at(1).message.reference_id(),
              "ref-1");
    const std::string key = attempt_key;
    // 7.5 is better than the 5 from before, so Bob's entry is replaced. The count stays at 1,
    // because it is the same player.
    EXPECT_EQ(Await(velda5_vix_post_tournament_attempt_result(bob, key.c_str(), 7.5, KeepOne)).code, VELDA5_SUCCESS);
    EXPECT_EQ(result_type, VELDA5_POST_TOURNAMENT_RESULT_TYPE_UPDATED);
    EXPECT_THAT(std::tuple(one->total_count, one->top1), FieldsAre(1, IsEntry("user-bob", 7.5)));
    // The key was used up by the first result. The better rating of 9 must not get in, as the
    // board read below shows with its 7.5.
    EXPECT_EQ(Await(velda5_vix_post_tournament_attempt_result(bob, key.c_str(), 9, KeepOne)).code,
              VELDA5_VIX_TOURNAMENT_INVALID_ATTEMPT_KEY);

    // The results stand on the tournament's board, which the leaderboards read.
    static double rating = 0;
    const velda5_leaderboard_request read{board_id.c_str(), 1, 10};
    const auto collect = [](velda5_leaderboard_board* boards, uint64_t count, uint32_t code, const char* message) {
        // Anything but one board with one entry becomes -1, which no result here has. The count is
        // looked at first, so the boards are not read when there are none.
        rating = count == 1 && boards->entries_count == 1 ? boards->entries[0].rating : -1;
        velda5_leaderboards_release_leaderboard_board(&boards, count);
        Collect(code, message);
    };
    EXPECT_EQ(Await(velda5_leaderboards_get(alice, &read, 1, collect)).code, VELDA5_SUCCESS);
    EXPECT_EQ(rating, 7.5);

    // Alice may have one running tournament of her own.
    EXPECT_EQ(Await(velda5_vix_create_tournament(alice, &params, KeepCreated)).code,
              VELDA5_VIX_TOURNAMENT_ONLY_ONE_ACTIVE_USER_TOURNAMENT_ALLOWED);
}

/// Which argument an operation must be given.
enum class Needs
{
    // The operation has no argument to get wrong, and `given` makes no difference to it.
    NOTHING,
    // Null is refused, while a zeroed record is a valid request.
    RECORD,
    // Null is refused and so is an empty text, but at different points: null before the session is
    // looked at, the empty text after it.
    TEXT,
};

// One export with its arguments fixed, so that the same order of checks can be tried on every row
// of the table.
struct Operation
{
    const char* name;
    Needs needs;
    /// With `given` false the argument is null, else an empty text or a zeroed record; the callback is none.
    uint32_t (*call)(velda5_session* client, bool given);
};

// These stand outside the test because the calls in the table are plain function pointers, which
// can name a constant like this one but cannot capture.
const velda5_vix_tournaments_filter NO_FILTER{};
const velda5_vix_tournaments_sorted_filter NO_SORTED_FILTER{};
const velda5_vix_tournament_create_params NO_PARAMS{};

// No row passes a callback, so nothing that these operations do may turn up in `results`.
const Operation OPERATIONS[] = {
    {"create", Needs::RECORD,
     [](velda5_session* client, bool given) {
         return velda5_vix_create_tournament(client, given ? &NO_PARAMS : nullptr, nullptr);
     }},
    {"created", Needs::NOTHING,
     [](velda5_session* client, bool) { return velda5_vix_get_created_tournaments(client, nullptr); }},
    {"sorted", Needs::RECORD,
     [](velda5_session* client, bool given) {
         return velda5_vix_get_sorted_tournaments(client, given ? &NO_SORTED_FILTER : nullptr, nullptr);
     }},
    {"list", Needs::RECORD,
     [](velda5_session* client, bool given) {
         return velda5_vix_get_tournaments(client, given ? &NO_FILTER : nullptr, nullptr);
     }},
    {"by hash", Needs::TEXT,
     [](velda5_session* client, bool given) {
         return velda5_vix_get_tournaments_by_hash(client, given ? "" : nullptr, nullptr);
     }},
    {"attempt", Needs::TEXT,
     [](velda5_session* client, bool given) {
         // The password and the reference are null as well. Neither is what this row is refused
         // for.
         return velda5_vix_post_tournament_attempt_increment(client, given ? "" : nullptr, nullptr, nullptr, nullptr);
     }},
    {"attempt result", Needs::TEXT,
     [](velda5_session* client, bool given) {
         return velda5_vix_post_tournament_attempt_result(client, given ? "" : nullptr, 1, nullptr);
     }},
    {"result", Needs::TEXT,
     [](velda5_session* client, bool given) {
         return velda5_vix_post_tournament_result(client, given ? "" : nullptr, 1, nullptr, nullptr);
     }},
};

TEST_F(Tournaments, TheHandleComesFirstThenANullArgumentThenTheSessionThenAnEmptyText)
{
    auto* offline = CreateClient();
    auto* online = SignIn("alice");
    int not_a_session = 0;
    // The address can be read but holds no session, so a check that looked for null alone would
    // let it through.
    auto* stranger = reinterpret_cast<velda5_session*>(&not_a_session);

    for (const Operation& operation : OPERATIONS)
    {
        SCOPED_TRACE(operation.name);
        const bool needs_argument = operation.needs != Needs::NOTHING;
        // The argument is null here too, which shows that the handle is checked before it.
        EXPECT_EQ(operation.call(nullptr, false), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(operation.call(stranger, false), VELDA5_SDK_NOT_INITIALIZED);
        // With a null argument and no endpoint both checks would refuse, and the code tells which
        // came first. The listing of created tournaments has no argument, so it gets as far as the
        // endpoint.
        EXPECT_EQ(operation.call(offline, false),
                  needs_argument ? VELDA5_SDK_INVALID_PARAMETER : VELDA5_SDK_NO_SERVICE_ENDPOINT);
        // For the operations that need a text this is an empty one, so a missing endpoint is told
        // before an empty text.
        EXPECT_EQ(operation.call(offline, true), VELDA5_SDK_NO_SERVICE_ENDPOINT);
        // Without a callback the request is sent all the same.
        EXPECT_EQ(operation.call(online, true),
                  operation.needs == Needs::TEXT ? VELDA5_SDK_INVALID_PARAMETER : VELDA5_SUCCESS);
    }
    EXPECT_THAT(TakeLines(",WARNING:"), IsEmpty());

    Settle();
    // The loop called this listing five times, and the one call with a signed-in session is the
    // one that was sent.
    EXPECT_EQ(backend.CountRequests(VixTournamentsApi::ClientGetCreatedTournaments), 1u);
    // A zeroed filter still sends the window of time left and the order.
    const auto sorted = backend.Requests(VixTournamentsApi::ClientGetTournamentsSorted).at(0).message;
    EXPECT_TRUE(sorted.has_filter_time_left() && sorted.filter_time_left().has_from() &&
                sorted.filter_time_left().has_to() && sorted.has_sort_by());
    // A zeroed create has no properties, which is a valid empty object here.
    EXPECT_EQ(backend.CountRequests(VixTournamentsApi::ClientCreateTournament), 1u);
    EXPECT_THAT(results, IsEmpty());

    // Without the library no handle is one.
    velda5_term();
    // The handle that was just accepted is refused by all of them once the library has ended.
    for (const Operation& operation : OPERATIONS)
        EXPECT_EQ(operation.call(online, true), VELDA5_SDK_NOT_INITIALIZED) << operation.name;
    // The releases need no running library when there is nothing to release, even with a count
    // beside the null array.
    velda5_vix_tournaments_release_vix_tournament_data(nullptr);
    velda5_vix_tournaments_release_vix_tournament_data_array(nullptr, 3);
}

TEST_F(Tournaments, ArgumentsAndAnswersCrossUnchangedAndWholeRecordsComeBack)
{
    constexpr int64_t LATEST = std::numeric_limits<int64_t>::max();
    auto* alice = SignIn("alice");

    // A tag array that claims three tags but is null sends none; a null text inside a record is empty.
    const char* const values[] = {nullptr, "b"};
    // The key is null and so is the first of its two values. Both must be sent as empty texts,
    // without shortening the list of values.
    const velda5_vix_key_values property{nullptr, values, 2};
    velda5_vix_tournaments_sorted_filter filter{};
    filter.filter_tags_count = 3;
    filter.filter_properties = &property;
    filter.filter_properties_count = 1;
    // Not among the named values. The library is expected to pass it on rather than judge it.
    filter.filter_played = 9;
    // 1500 ms become 1 second and 500,000,000 nanoseconds. For -1500 both parts are negative, as a
    // protobuf Duration wants it.
    filter.time_left_from = 1500;
    filter.time_left_to = -1500;

    backend.Next(VixTournamentsApi::ClientGetTournamentsSorted).Edit([&](auto& response) {
        response.set_total_count(40);
        // Zero, an ordinary second, and the greatest number, which overflows when it is turned
        // into milliseconds.
        for (const int64_t seconds : {int64_t{0}, int64_t{1}, LATEST})
        {
            auto& tournament = *response.add_tournaments();
            // The last digit makes the id: t0, t1, and t7 for 9,223,372,036,854,775,807.
            tournament.set_tournament_id("t" + std::to_string(seconds % 10));
            auto& settings = *tournament.mutable_settings();
            settings.mutable_starts_on()->set_seconds(seconds);
            // Just short of the next second, which shows that the start is cut to the whole second
            // and neither rounded nor given its 999 ms.
            settings.mutable_starts_on()->set_nanos(999'999'999);
            settings.mutable_duration()->set_seconds(seconds);
            auto& reward = *settings.add_rewards();
            reward.set_percents_bound(12.5);
            reward.set_offer_id("offer");
            // A second reward with nothing set, which must still take its place in the array, with
            // an empty offer id instead of null.
            settings.add_rewards();
            tournament.mutable_public_data()->mutable_top1()->mutable_last_updated()->set_seconds(seconds);
            tournament.mutable_public_data()->mutable_top1()->mutable_last_updated()->set_nanos(999'999'999);
        }
    });
    EXPECT_EQ(Await(velda5_vix_get_sorted_tournaments(alice, &filter, KeepList)).code, VELDA5_SUCCESS);
    const auto sent = backend.Requests(VixTournamentsApi::ClientGetTournamentsSorted).at(0).message;
    EXPECT_THAT(sent.filter_tags(), IsEmpty());
    // The empty key does not appear in the text because a field with its default value is left
    // out, whereas an empty entry of a repeated field is kept.
    EXPECT_EQ(sent.filter_properties(0).ShortDebugString(), R"(values: "" values: "b")");
    EXPECT_EQ(sent.filter_played(), 9);
    EXPECT_EQ(sent.filter_time_left().ShortDebugString(),
              "from { seconds: 1 nanos: 500000000 } to { seconds: -1 nanos: -500000000 }");

    // The page's total is the backend's; times are whole seconds, and saturate.
    ASSERT_EQ(list_count, 3u);
    EXPECT_EQ(total, 40);
    EXPECT_THAT(IdsOf(), ElementsAre("t0", "t1", "t7"));
    // 1 second and 999,999,999 nanoseconds become 1000.
    EXPECT_THAT(list[1].settings, FieldsAre(1000, 1000, StrEq(""), 0, 0, 0, StrEq(""), NotNull(), 2));
    EXPECT_THAT(list[1].settings.rewards[0], FieldsAre(12.5, StrEq("offer")));
    EXPECT_THAT(list[1].settings.rewards[1], FieldsAre(0, StrEq("")));
    // The time of an entry keeps its milliseconds, unlike the start of a tournament: the same 1
    // second and 999,999,999 nanoseconds become 1999.
    EXPECT_EQ(list[1].top1.last_updated, 1999);
    // 1000 times this many seconds does not fit, so the record holds the greatest number rather
    // than one that has wrapped to something negative.
    EXPECT_THAT(list[2].settings, FieldsAre(LATEST, LATEST, _, _, _, _, _, _, _));
    EXPECT_EQ(list[2].top1.last_updated, LATEST);

    // A null text is empty in the simple listing too, as a tag or either half of a pair.
    const char* const tags[] = {nullptr, "x"};
    // A null key beside a real value: the pair is sent with what it has and is not dropped.
    const velda5_vix_key_value pair{nullptr, "duel"};
    const velda5_vix_tournaments_filter simple{0, 0, tags, 2, &pair, 1, 0};
    Await(velda5_vix_get_tournaments(alice, &simple, KeepList));
    const auto simple_sent = backend.Requests(VixTournamentsApi::ClientGetTournaments).at(0).message;
    EXPECT_THAT(simple_sent.filter_tags(), ElementsAre("", "x"));
    EXPECT_EQ(simple_sent.filter_properties(0).ShortDebugString(), R"(value: "duel")");

    // A found list's total is its size; an empty one is null.
    backend.Next(VixTournamentsApi::ClientGetTournamentsByHash).Edit([](auto& response) {
        response.add_tournaments();
        response.add_tournaments();
    });
    Await(velda5_vix_get_tournaments_by_hash(alice, "ABC", KeepList));
    EXPECT_EQ(std::tuple(list_count, total), std::tuple(2u, 2));
    EXPECT_THAT(list[0].settings, FieldsAre(0, 0, StrEq(""), 0, 0, 0, StrEq(""), nullptr, 0));
    // The same search without an edit. The backend knows no tournament with this hash, and the two
    // from before must not linger.
    Await(velda5_vix_get_tournaments_by_hash(alice, "ABC", KeepList));
    EXPECT_THAT(std::tuple(list, list_count, total), FieldsAre(nullptr, 0, 0));

    // A result type that the contract does not name reaches the game as it is.
    velda5_vix_tournament_create_params params{};
    params.duration = 60'000;
    Await(velda5_vix_create_tournament(alice, &params, KeepCreated));
    const std::string id = one->tournament_id;
    // The cast puts a number into the answer that the enumeration has no name for, as a newer
    // backend might.
    backend.Next(VixTournamentsApi::ClientPostTournamentResult).Edit([](auto& response) {
        response.set_result_type(static_cast<Velda::Api::Vix::VixTournaments::PostTournamentResultType>(77));
    });
    EXPECT_EQ(Await(velda5_vix_post_tournament_result(alice, id.c_str(), 1, nullptr, KeepOne)).code, VELDA5_SUCCESS);
    EXPECT_EQ(result_type, 77u);
}

TEST_F(Tournaments, AResultForWhichThereIsNoMemoryIsToldAsAnErrorAndLeavesNothingBehind)
{
    auto* alice = SignIn("alice");
    velda5_vix_tournament_create_params params{};
    params.duration = 60'000;
    // The posts below need a tournament that exists, created while memory is still plentiful.
    Await(velda5_vix_create_tournament(alice, &params, KeepCreated));
    const std::string id = one->tournament_id;
    // Rewards give the conversion an array inside the record and texts inside that array, so a
    // failure can strike with part of the record already built.
    const auto add_rewards = [](auto& tournament) {
        for (const char* offer : {"gold", "silver"})
            tournament.mutable_settings()->add_rewards()->set_offer_id(offer);
    };

    // A record with all that it can hold, alone and in a list.
    const std::pair<std::string_view, std::function<uint32_t()>> requests[] = {
        {"ClientPostTournamentAttemptIncrementResponse",
         [&] {
             backend.Next(VixTournamentsApi::ClientPostTournamentAttemptIncrement).Edit([&](auto& response) {
                 add_rewards(*response.mutable_tournament());
             });
             return velda5_vix_post_tournament_attempt_increment(alice, id.c_str(), nullptr, nullptr, KeepAttempt);
         }},
        {"ClientGetCreatedTournamentsResponse",
         [&] {
             backend.Next(VixTournamentsApi::ClientGetCreatedTournaments).Edit([&](auto& response) {
                 add_rewards(*response.add_tournaments());
             });
             return velda5_vix_get_created_tournaments(alice, KeepList);
         }},
    };
    for (const auto& [response, request] : requests)
    {
        SCOPED_TRACE(response);
        int failures = 0;
        // Round n lets n blocks through and fails the next one. The failure comes after the
        // answer, so the backend has carried out the request even in a round that the game is told
        // went wrong.
        for (Result result{VELDA5_SDK_INTERNAL_ERROR}; result.code != VELDA5_SUCCESS; ++failures)
        {
            ASSERT_EQ(result.code, VELDA5_SDK_INTERNAL_ERROR);
            // From the response's trace on, every request for a block is the conversion's.
            // Named apart, since a lambda cannot capture a structured binding in every compiler that reads this.
            on_line = [&, trace = response](std::string_view line) {
                if (line.find(trace) != line.npos)
                    heap.FailAfter(static_cast<std::size_t>(failures));
            };
            result = Await(request());
        }
        // The success needed fewer blocks than the failure waits for.
        on_line = nullptr;
        heap.FailAfter(std::numeric_limits<std::size_t>::max() / 2);
        // The count rises after the successful round too, so more than 8 means that the rounds
        // with 0 to 7 blocks all failed.
        EXPECT_GT(failures, 8);
    }
    // Left by the success of the first request; the listings after it go through KeepList, which
    // does not touch the key.
    EXPECT_FALSE(attempt_key.empty());
    // Alice's own tournament, and the one that the answer adds.
    ASSERT_EQ(list_count, 2u);
    // The last text of the last record, so the conversion that succeeded went all the way to the
    // end.
    EXPECT_STREQ(list[1].settings.rewards[1].offer_id, "silver");
}

TEST_F(Tournaments, WithTheRequestTableFullAPostEndsBeforeItReturns)
{
    auto* alice = SignIn("alice");
    const auto reads = HoldReads(alice);

    // The start counts as a success although the request cannot be sent. The callback is the one
    // place where the failure is told.
    EXPECT_EQ(velda5_vix_post_tournament_result(alice, "tournament_1", 1, nullptr, KeepOne), VELDA5_SUCCESS);
    // Read without pumping, which proves that the callback ran inside the call.
    EXPECT_THAT(results, ElementsAre(FieldsAre(VELDA5_SDK_INTERNAL_ERROR,
                                               "Velda.Api.Vix.VixTournaments.ClientPostTournamentResultResponse "
                                               "request failed to start.")));
    ASSERT_NE(one, nullptr);
    // Even here the game gets an empty record to release, and its participants limit of 1 is the
    // mark of one.
    EXPECT_EQ(one->settings.participants_limit, 1);

    // Lets the held requests finish while the session that sent them still exists.
    for (const auto& read : reads)
        read.Release();
    Settle();
}

TEST_F(Tournaments, ListingsSortAndPageAndTheLimitsOfPlayHold)
{
    struct Creation
    {
        velda5_session* owner;
        int64_t duration;
        uint32_t play_limit_type;
        int32_t participants_limit;
    };
    // Carol's runs longest and takes one participant; Alice's allows each player one play.
    const Creation creations[] = {{SignIn("alice"), 60'000, VELDA5_TOURNAMENT_PLAY_LIMIT_TYPE_TOTAL, 0},
                                  {SignIn("bob"), 120'000, VELDA5_TOURNAMENT_PLAY_LIMIT_TYPE_NONE, 0},
                                  {SignIn("carol"), 180'000, VELDA5_TOURNAMENT_PLAY_LIMIT_TYPE_NONE, 1}};
    std::vector<std::string> ids;
    for (const Creation& creation : creations)
    {
        // The play limit is 1 for all three, but it counts for Alice's alone, as the other two
        // have the type for none. That is why Alice can post to Carol's twice further down.
        const velda5_vix_tournament_create_params params{
            creation.duration, nullptr, creation.play_limit_type, 1, creation.participants_limit, nullptr};
        ASSERT_EQ(Await(velda5_vix_create_tournament(creation.owner, &params, KeepCreated)).code, VELDA5_SUCCESS);
        ids.emplace_back(one->tournament_id);
    }
    auto* alice = creations[0].owner;
    auto* bob = creations[1].owner;

    velda5_vix_tournaments_sorted_filter filter{};
    filter.results_count = 10;
    filter.sort_field = VELDA5_TOURNAMENT_SORT_FIELD_TIME_LEFT;
    // By the time left this is Carol with 180 seconds, Bob with 120 and Alice with 60.
    filter.sort_order = VELDA5_TOURNAMENT_SORT_ORDER_DESCENDING;
    Await(velda5_vix_get_sorted_tournaments(alice, &filter, KeepList));
    EXPECT_THAT(IdsOf(), ElementsAre(ids[2], ids[1], ids[0]));
    filter.sort_order = VELDA5_TOURNAMENT_SORT_ORDER_ASCENDING;
    // Positions count from 1. In ascending order the second of Alice, Bob and Carol is Bob, and a
    // page of one holds just him.
    filter.start_position = 2;
    filter.results_count = 1;
    Await(velda5_vix_get_sorted_tournaments(alice, &filter, KeepList));
    EXPECT_THAT(IdsOf(), ElementsAre(ids[1]));
    // The total counts what matches the filter and not what is on the page.
    EXPECT_EQ(total, 3);
    // A page beyond the last holds none of all that match.
    filter.start_position = 4;
    Await(velda5_vix_get_sorted_tournaments(alice, &filter, KeepList));
    EXPECT_THAT(std::tuple(list, list_count, total), FieldsAre(nullptr, 0, 3));
    filter.filter_play_limit = VELDA5_TOURNAMENT_FILTER_PLAY_LIMIT_LIMITED;
    // Zero is taken as the start of the list, like 1. The page still has room for one, and one
    // tournament has a play limit.
    filter.start_position = 0;
    Await(velda5_vix_get_sorted_tournaments(alice, &filter, KeepList));
    EXPECT_THAT(IdsOf(), ElementsAre(ids[0]));

    Await(velda5_vix_post_tournament_result(bob, ids[0].c_str(), 1, nullptr, KeepOne));
    EXPECT_EQ(result_type, VELDA5_POST_TOURNAMENT_RESULT_TYPE_UPDATED);
    // The result before was Bob's one play, so an attempt is refused as well: both draw on the
    // same limit. The refusal is told by the result type and comes with an empty key.
    Await(velda5_vix_post_tournament_attempt_increment(bob, ids[0].c_str(), nullptr, nullptr, KeepAttempt));
    EXPECT_THAT(std::tuple(result_type, attempt_key), FieldsAre(VELDA5_POST_TOURNAMENT_RESULT_TYPE_LIMIT_REACHED, ""));

    Await(velda5_vix_post_tournament_result(alice, ids[2].c_str(), 1, nullptr, KeepOne));
    EXPECT_EQ(result_type, VELDA5_POST_TOURNAMENT_RESULT_TYPE_UPDATED);
    // 0.5 is below the 1 that Alice already has. The post is accepted, but her entry stays as it
    // is, hence OK instead of UPDATED.
    Await(velda5_vix_post_tournament_result(alice, ids[2].c_str(), 0.5, nullptr, KeepOne));
    EXPECT_EQ(result_type, VELDA5_POST_TOURNAMENT_RESULT_TYPE_OK);
    // Alice holds the one place. Bob is refused whatever his rating, and the record that he gets
    // shows the board without him.
    Await(velda5_vix_post_tournament_result(bob, ids[2].c_str(), 9, nullptr, KeepOne));
    EXPECT_EQ(result_type, VELDA5_POST_TOURNAMENT_RESULT_TYPE_PARTICIPANTS_LIMIT_REACHED);
    EXPECT_THAT(std::tuple(one->total_count, one->top1), FieldsAre(1, IsEntry("user-alice", 1)));

    EXPECT_EQ(Await(velda5_vix_post_tournament_result(bob, "tournament_9", 1, nullptr, KeepOne)).code,
              VELDA5_VIX_TOURNAMENT_NOT_FOUND);

    // A play that the limit refuses takes no place among the participants.
    auto* dave = SignIn("dave");
    // A total of 0 plays with 1 place: nobody may play, yet there is room for a participant.
    const velda5_vix_tournament_create_params closed{60'000, nullptr, VELDA5_TOURNAMENT_PLAY_LIMIT_TYPE_TOTAL,
                                                     0,      1,       nullptr};
    ASSERT_EQ(Await(velda5_vix_create_tournament(dave, &closed, KeepCreated)).code, VELDA5_SUCCESS);
    const std::string closed_id = one->tournament_id;
    // If Bob's refused play had taken the one place, Alice would be told
    // PARTICIPANTS_LIMIT_REACHED instead.
    for (auto* player : {bob, alice})
    {
        Await(velda5_vix_post_tournament_result(player, closed_id.c_str(), 1, nullptr, KeepOne));
        EXPECT_EQ(result_type, VELDA5_POST_TOURNAMENT_RESULT_TYPE_LIMIT_REACHED);
    }

    // A tournament whose end is no time is refused, and does not end at once.
    const velda5_vix_tournament_create_params endless{std::numeric_limits<int64_t>::max(), nullptr, 0, 0, 0, nullptr};
    // Erin has no tournament yet, so the rule of one running tournament cannot be what refuses
    // her. Adding this duration to the present would overflow the milliseconds.
    EXPECT_EQ(Await(velda5_vix_create_tournament(SignIn("erin"), &endless, KeepCreated)).code, VELDA5_INVALID_ARGUMENT);
}

} // namespace
} // namespace Quill::Testing
