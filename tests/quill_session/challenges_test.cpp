// Challenges through the exports, against the local backend: a game server turns its players' events into counter
// operations and submits them in batches, and a player then reads what they have made of the challenges.

#include "Challenges/ChallengesService.stub.h"
#include "GameConfiguration/GameConfigurationService.stub.h"
#include "support/server_test.h"
#include "velda5/challenges.h"

#include <limits>
#include <map>
#include <set>
#include <span>

namespace Quill::Testing {
namespace {

using Velda::Api::Challenges::ChallengesApi;
using Velda::Api::Challenges::ServerGetChallengesResponse;
using Velda::Api::Challenges::ServerSubmitChallengeCountersRequest;
using Velda::Api::GameConfiguration::GameConfigurationApi;

/// What the game was given of one counter or challenge, copied before it was released.
struct SeenCounter
{
    std::string id;
    std::vector<uint64_t> milestones;
    uint64_t value = 0;
    uint64_t goal = 0;
};

struct SeenChallenge
{
    std::string id;
    std::string definition;
    uint32_t type = 0;
    uint32_t state = 0;
    int32_t slot = 0;
    uint32_t tick = 0;
    std::vector<SeenCounter> counters;
};

struct SeenStatus
{
    std::vector<SeenChallenge> challenges;
    uint64_t current_tick = 0;
    uint64_t current_tick_expiration_sec = 0;
    std::vector<std::pair<int32_t, int32_t>> daily_slots;
};

/// One event as a test writes it, with up to three attributes.
struct Event
{
    const char* name;
    velda5_challenges_event_attribute attributes[3]{};

    uint64_t CountAttributes() const
    {
        return static_cast<uint64_t>(std::ranges::count_if(attributes, [](const auto& pair) { return pair.name; }));
    }
};

const Event WIN{"match_end", {{"result", "win"}}};
const Event LOSS{"match_end", {{"result", "loss"}}};
const Event BOW_KILL{"kill", {{"weapon", "bow"}}};
const Event KNIFE_KILL{"kill", {{"weapon", "knife"}}};
const Event DEATH{"death"};

class Challenges : public ServerTest
{
protected:
    static void OnStatus(velda5_session* client, void* context, uint32_t code, velda5_challenges_client_status* status)
    {
        seen_client = client;
        seen = {};
        seen_arrays_are_null = !status->challenges && !status->daily_slot_info;
        for (const auto& challenge : std::span(status->challenges, status->challenges_count))
        {
            SeenChallenge& copy = seen.challenges.emplace_back(SeenChallenge{challenge.challenge_id,
                                                                             challenge.definition,
                                                                             challenge.type,
                                                                             challenge.state,
                                                                             challenge.slot,
                                                                             challenge.tick,
                                                                             {}});
            for (const auto& counter : std::span(challenge.counters, challenge.counters_count))
                copy.counters.push_back({counter.challenge_counter_id,
                                         {counter.milestones, counter.milestones + counter.milestones_count},
                                         counter.value,
                                         counter.goal});
        }
        seen.current_tick = status->current_tick;
        seen.current_tick_expiration_sec = status->current_tick_expiration_sec;
        for (const auto& slot : std::span(status->daily_slot_info, status->daily_slot_info_count))
            seen.daily_slots.emplace_back(slot.available_recharge_count, slot.remaining_cooldown_sec);
        velda5_challenges_client_status_release(status);
        Collect(code, static_cast<const char*>(context));
    }

    /// Has the player's layers fetched, which a read of the challenges needs.
    static void Ready(velda5_session* client)
    {
        ASSERT_EQ(velda5_game_configuration_initialize_layers(client, nullptr, nullptr),
                  VELDA5_SDK_ASYNC_WAIT_CALLBACK);
        Settle();
    }

    /// Every counter's value, by counter id, as the player reads them.
    std::map<std::string, uint64_t> ReadCounters(velda5_session* client)
    {
        static char context[] = "read";
        EXPECT_THAT(Await(velda5_challenges_get(client, context, OnStatus)), FieldsAre(VELDA5_SUCCESS, "read"));
        std::map<std::string, uint64_t> values;
        for (const SeenChallenge& challenge : seen.challenges)
        {
            for (const SeenCounter& counter : challenge.counters)
                values[counter.id] = counter.value;
        }
        return values;
    }

    static uint32_t Register(const std::vector<const char*>& user_ids)
    {
        return velda5_server_challenges_register_users(user_ids.data(), user_ids.size());
    }

    static uint32_t Remove(const std::vector<const char*>& user_ids)
    {
        return velda5_server_challenges_remove_users(user_ids.data(), user_ids.size());
    }

    static uint32_t Report(const char* user_id, const std::vector<Event>& events)
    {
        std::vector<velda5_challenges_event> records;
        records.reserve(events.size());
        for (const Event& event : events)
            records.push_back({event.name, event.attributes, event.CountAttributes()});
        const velda5_challenges_user_events user_events{user_id, records.data(), records.size()};
        return velda5_server_challenges_submit_user_event(&user_events, 1);
    }

    std::vector<ServerSubmitChallengeCountersRequest> Submissions() const
    {
        std::vector<ServerSubmitChallengeCountersRequest> submissions;
        for (auto& received : backend.Requests(ChallengesApi::ServerSubmitChallengeCounters))
            submissions.push_back(std::move(received.message));
        return submissions;
    }

    std::size_t CountSubmissions() const { return backend.CountRequests(ChallengesApi::ServerSubmitChallengeCounters); }

    /// "user counter type value" for each operation of a submission, in order.
    static Texts OperationsOf(const ServerSubmitChallengeCountersRequest& submission)
    {
        Texts operations;
        for (const auto& list : submission.user_operations())
        {
            for (const auto& operation : list.operations())
                operations.push_back(list.user_id() + ' ' + operation.challenge_counter_id() + ' ' +
                                     std::to_string(operation.operation_type()) + ' ' +
                                     std::to_string(operation.value()));
        }
        return operations;
    }

    /// A server that is online, whose game session has finished: its poll for members then ends at once, and does
    /// not outlast a move of the clock.
    void StartServer()
    {
        ActivateServer();
        FinishGameSession();
    }

    void FinishGameSession()
    {
        const auto collect = [](void* /*context*/, uint32_t code) { Collect(code, ""); };
        EXPECT_EQ(Await(velda5_server_simple_finish_session(nullptr, collect)).code, VELDA5_SUCCESS);
    }

    static inline SeenStatus seen;
    static inline bool seen_arrays_are_null = false;
    static inline velda5_session* seen_client = nullptr;
};

TEST_F(Challenges, AServersBatchesReachThePlayersChallengesEachEventOnce)
{
    StartServer();
    auto* alice = SignIn("alice");
    Ready(alice);
    const std::string user = velda5_client_get_velda_user_id(alice);
    const auto op = [&](const char* counter, int type, int value) {
        return user + ' ' + counter + ' ' + std::to_string(type) + ' ' + std::to_string(value);
    };

    // Until the player's counters have arrived, events count for nothing.
    const auto fetch = backend.Next(ChallengesApi::ServerGetChallenges).Hold();
    ASSERT_EQ(Register({user.c_str()}), VELDA5_SUCCESS);
    PumpUntil([&] { return fetch.HasArrived(); });
    EXPECT_EQ(Report(user.c_str(), {BOW_KILL}), VELDA5_SUCCESS);
    fetch.Release();
    Settle();
    EXPECT_THAT(backend.Requests(ChallengesApi::ServerGetChallenges).at(0).message.user_ids(), ElementsAre(user));

    // The backend asks for a batch once five operations are pending.
    Report(user.c_str(), {WIN, LOSS, BOW_KILL});
    Settle();
    EXPECT_EQ(CountSubmissions(), 0u);
    Report(user.c_str(), {WIN, DEATH});
    Settle();
    ASSERT_EQ(CountSubmissions(), 1u);
    EXPECT_THAT(OperationsOf(Submissions()[0]), ElementsAre(op("wins", 1, 1), op("kills", 1, 1), op("streak", 1, 1),
                                                            op("wins", 1, 1), op("streak", 2, 0)));

    // And ten seconds after the last one, for fewer.
    Report(user.c_str(), {WIN});
    UpdateAfter(9999);
    Settle();
    EXPECT_EQ(CountSubmissions(), 1u);
    const auto periodic = backend.Next(ChallengesApi::ServerSubmitChallengeCounters).Hold();
    UpdateAfter(1);
    PumpUntil([&] { return periodic.HasArrived(); });

    // What is pending at the disconnect goes out as the last batch, though the one before is still on its way.
    Report(user.c_str(), {KNIFE_KILL});
    velda5_server_disconnect();
    PumpUntil([&] { return CountSubmissions() == 3; });
    periodic.Release();
    PumpUntil([] { return velda5_server_get_connection_state() == OFFLINE; });

    const auto submissions = Submissions();
    EXPECT_THAT(OperationsOf(submissions[1]), ElementsAre(op("wins", 1, 1)));
    EXPECT_THAT(OperationsOf(submissions[2]), ElementsAre(op("streak", 1, 1)));
    std::vector<bool> are_last;
    std::set<std::string> reference_ids;
    for (const auto& submission : submissions)
    {
        are_last.push_back(submission.is_last_update());
        reference_ids.insert(submission.reference_id());
    }
    EXPECT_THAT(are_last, ElementsAre(false, false, true));
    EXPECT_THAT(reference_ids, AllOf(SizeIs(3), Each(SizeIs(36))));

    EXPECT_THAT(ReadCounters(alice), ElementsAre(Pair("kills", 1), Pair("streak", 1), Pair("wins", 3)));
    EXPECT_THAT(seen.challenges, ElementsAre(Field(&SeenChallenge::state, VELDA5_CHALLENGE_STATE_COMPLETED),
                                             Field(&SeenChallenge::state, VELDA5_CHALLENGE_STATE_ACTIVATED)));
}

TEST_F(Challenges, APlayerReadsThemOnceTheLayersAreReadyWithEveryFieldInOrder)
{
    auto* offline = CreateClient();
    auto* alice = SignIn("alice");
    static char context[] = "read";

    EXPECT_EQ(velda5_challenges_get(offline, context, OnStatus), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    EXPECT_EQ(velda5_challenges_get(alice, context, OnStatus), VELDA5_SDK_INVALID_STATE);
    Settle();
    EXPECT_THAT(results, IsEmpty());
    // Nor are the layers fetched for it.
    EXPECT_EQ(backend.CountRequests(GameConfigurationApi::GetConfigurationContext), 0u);

    Ready(alice);
    EXPECT_THAT(Await(velda5_challenges_get(alice, context, OnStatus)), FieldsAre(VELDA5_SUCCESS, "read"));
    EXPECT_EQ(seen_client, alice);
    EXPECT_THAT(seen.challenges, ElementsAre(FieldsAre("daily-winner", "win-three-matches", VELDA5_CHALLENGE_TYPE_DAILY,
                                                       VELDA5_CHALLENGE_STATE_ACTIVATED, 0, 1,
                                                       ElementsAre(FieldsAre("wins", ElementsAre(1, 2), 0, 3))),
                                             FieldsAre("sharpshooter", "kills-at-range", VELDA5_CHALLENGE_TYPE_STATIC,
                                                       VELDA5_CHALLENGE_STATE_ACTIVATED, 1, 1,
                                                       ElementsAre(FieldsAre("kills", ElementsAre(10, 50), 0, 100),
                                                                   FieldsAre("streak", IsEmpty(), 0, 5)))));
    EXPECT_EQ(seen.current_tick, 1u);
    EXPECT_EQ(seen.current_tick_expiration_sec, 86400u);
    EXPECT_THAT(seen.daily_slots, ElementsAre(Pair(1, 0)));
    // The backend has checked the configuration context, which the trace shows without its signature.
    EXPECT_FALSE(
        backend.Requests(ChallengesApi::GetChallenges).at(0).message.configuration_context().signature().empty());

    // Without a callback the request is sent all the same, and there is nothing to release.
    EXPECT_EQ(velda5_challenges_get(alice, nullptr, nullptr), VELDA5_SUCCESS);
    Settle();
    EXPECT_EQ(backend.CountRequests(ChallengesApi::GetChallenges), 2u);
    EXPECT_THAT(results, IsEmpty());
}

TEST_F(Challenges, OddAnswersAndFailuresStillGiveAWholeStatus)
{
    auto* alice = SignIn("alice");
    Ready(alice);
    static char context[] = "read";

    backend.Next(ChallengesApi::GetChallenges).Edit([](auto& response) {
        auto& challenge = *response.mutable_user_challenges_info()->mutable_challenges(0);
        challenge.set_type(static_cast<Velda::Api::Challenges::ChallengeType>(7));
        challenge.set_state(static_cast<Velda::Api::Challenges::ChallengeState>(9));
        challenge.clear_counters();
    });
    Await(velda5_challenges_get(alice, context, OnStatus));
    EXPECT_THAT(seen.challenges.at(0), FieldsAre("daily-winner", _, 7, 9, _, _, IsEmpty()));

    backend.Next(ChallengesApi::GetChallenges).Edit([](auto& response) { response.Clear(); });
    EXPECT_EQ(Await(velda5_challenges_get(alice, context, OnStatus)).code, VELDA5_SUCCESS);
    EXPECT_TRUE(seen_arrays_are_null);
    EXPECT_THAT(seen, FieldsAre(IsEmpty(), 0, 0, IsEmpty()));

    backend.Next(ChallengesApi::GetChallenges).Fail(VELDA5_UNAVAILABLE, "later");
    EXPECT_THAT(Await(velda5_challenges_get(alice, context, OnStatus)), FieldsAre(VELDA5_UNAVAILABLE, "read"));
    EXPECT_TRUE(seen_arrays_are_null);
    EXPECT_THAT(seen, FieldsAre(IsEmpty(), 0, 0, IsEmpty()));
    velda5_challenges_client_status_release(nullptr);
}

TEST_F(Challenges, AStatusForWhichThereIsNoMemoryIsToldAsAnErrorWithAnEmptyOne)
{
    auto* alice = SignIn("alice");
    Ready(alice);
    static char context[] = "read";

    std::size_t failures = 0;
    for (Result result{VELDA5_SDK_INTERNAL_ERROR}; result.code != VELDA5_SUCCESS; ++failures)
    {
        ASSERT_EQ(result.code, VELDA5_SDK_INTERNAL_ERROR);
        EXPECT_THAT(seen, FieldsAre(IsEmpty(), 0, 0, IsEmpty())) << failures;
        // From the response's trace on, every request for a block is the conversion's.
        on_line = [&](std::string_view line) {
            if (line.find("GetChallengesResponse") != line.npos)
                heap.FailAfter(failures);
        };
        result = Await(velda5_challenges_get(alice, context, OnStatus));
    }
    EXPECT_GT(failures, 10u);
}

TEST_F(Challenges, TheServersFunctionsTakeTheirListsInOrderAndStopAtTheFirstBadId)
{
    SignIn("alice");
    const velda5_challenges_user_events no_events{"user-alice", nullptr, 3};
    EXPECT_EQ(Register({"a"}), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_EQ(Remove({"a"}), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_EQ(velda5_server_challenges_submit_user_event(&no_events, 1), VELDA5_SDK_NOT_INITIALIZED);
    ASSERT_EQ(CreateServer(), VELDA5_SUCCESS);

    const struct
    {
        const char* name;
        std::function<uint32_t()> call;
        uint32_t result;
    } steps[] = {
        {"an empty list", [] { return Register({}); }, VELDA5_SUCCESS},
        {"no array", [] { return velda5_server_challenges_register_users(nullptr, 5); }, VELDA5_SUCCESS},
        {"a repeated id",
         [] {
             return Register({"a", "b", "a", "c"});
         },
         VELDA5_SDK_INVALID_PARAMETER},
        {"a registered id", [] { return Register({"b"}); }, VELDA5_SDK_INVALID_PARAMETER},
        {"an id after the repeated one", [] { return Register({"c"}); }, VELDA5_SUCCESS},
        {"a null id",
         [] {
             return Register({"d", nullptr});
         },
         VELDA5_SDK_INVALID_PARAMETER},
        {"an empty id", [] { return Register({""}); }, VELDA5_SDK_INVALID_PARAMETER},
        {"an unknown id first",
         [] {
             return Remove({"e", "a"});
         },
         VELDA5_SDK_INVALID_PARAMETER},
        {"removes only the known ids before",
         [] {
             return Remove({"a", "b", "e", "c"});
         },
         VELDA5_SDK_INVALID_PARAMETER},
        {"the ids removed",
         [] {
             return Register({"a", "b"});
         },
         VELDA5_SUCCESS},
        {"the id after",
         [] {
             return Remove({"c", "d"});
         },
         VELDA5_SUCCESS},
        {"a removal's empty list", [] { return Remove({}); }, VELDA5_SUCCESS},
        {"no events", [&] { return velda5_server_challenges_submit_user_event(&no_events, 1); }, VELDA5_SUCCESS},
        {"an unknown user", [] { return Report("z", {WIN}); }, VELDA5_SUCCESS},
        {"no records", [] { return velda5_server_challenges_submit_user_event(nullptr, 2); }, VELDA5_SUCCESS},
    };
    for (const auto& step : steps)
        EXPECT_EQ(step.call(), step.result) << step.name;
}

TEST_F(Challenges, AnEventMatchesByExactNameAndByItsFirstAttributeOfEachFiltersName)
{
    using namespace Velda::Api::Challenges;
    StartServer();
    backend.Next(ChallengesApi::ServerGetChallenges).Edit([](ServerGetChallengesResponse& response) {
        const auto filter = [](ChallengeEvent& event, const char* name, ChallengeCounterFilterOperationType operation,
                               const char* value) {
            auto& item = *event.add_event_filter();
            item.set_name(name);
            item.set_operation(operation);
            item.set_value(value);
        };
        auto& per_user = *response.mutable_per_user_challenge_counters(0);
        per_user.clear_challenge_counters();
        for (const char* counter_id : {"both", "any", "none"})
        {
            auto& counter = *per_user.add_challenge_counters();
            counter.set_challenge_counter_id(counter_id);
            auto& event = *counter.add_events();
            event.set_event_name("hit");
            event.set_operation(CHALLENGE_OPERTAION_TYPE_INCREASE);
            event.set_value(2);
            if (counter.challenge_counter_id() == "both")
            {
                filter(event, "a", CHALLENGE_COUNTER_FILTER_OPERATION_TYPE_EQUAL, "1");
                filter(event, "b", CHALLENGE_COUNTER_FILTER_OPERATION_TYPE_NOT_EQUAL, "2");
            }
            if (counter.challenge_counter_id() == "none")
                filter(event, "a", CHALLENGE_COUNTER_FILTER_OPERATION_TYPE_NONE, "1");
        }
        // Every pending operation goes out at the next tick.
        response.clear_server_challenges_settings();
    });
    ASSERT_EQ(Register({"user-alice"}), VELDA5_SUCCESS);
    Settle();

    struct Case
    {
        Event event;
        Texts counters;
    };
    const std::vector<Case> cases{
        {{"hit", {{"a", "1"}, {"b", "3"}}}, {"both", "any"}},
        {{"hit", {{"b", "3"}, {"a", "1"}}}, {"both", "any"}},
        {{"hit", {{"a", "1"}}}, {"any"}},
        {{"hit", {{"a", "1"}, {"b", "2"}}}, {"any"}},
        {{"hit", {{"a", "01"}, {"b", "3"}}}, {"any"}},
        {{"hit", {{"a", "2"}, {"a", "1"}, {"b", "3"}}}, {"any"}},
        {{"hit"}, {"any"}},
        {{"Hit", {{"a", "1"}, {"b", "3"}}}, {}},
        {{"miss", {{"a", "1"}, {"b", "3"}}}, {}},
    };
    for (std::size_t index = 0; index < cases.size(); ++index)
    {
        const std::size_t before = CountSubmissions();
        Report("user-alice", {cases[index].event});
        Settle();
        Texts expected;
        for (const std::string& counter : cases[index].counters)
            expected.push_back("user-alice " + counter + " 1 2");
        const Texts submitted = CountSubmissions() > before ? OperationsOf(Submissions().back()) : Texts{};
        EXPECT_EQ(submitted, expected) << "case " << index;
    }
}

TEST_F(Challenges, TheBackendsCriteriaReplaceTheDefaultsAndAHugePeriodNeverComesRound)
{
    StartServer();
    // Without settings, every tick with something pending submits.
    backend.Next(ChallengesApi::ServerGetChallenges).Edit([](auto& response) {
        response.clear_server_challenges_settings();
    });
    Register({"user-alice"});
    Settle();
    Report("user-alice", {WIN});
    Settle();
    EXPECT_EQ(CountSubmissions(), 1u);

    backend.Next(ChallengesApi::ServerGetChallenges).Edit([](auto& response) {
        response.mutable_server_challenges_settings()->set_flush_time_criteria_sec(std::numeric_limits<int64_t>::max());
        response.mutable_server_challenges_settings()->set_flush_count_criteria(std::numeric_limits<int64_t>::max());
    });
    Register({"user-bob"});
    Settle();
    Report("user-alice", {WIN});
    UpdateAfter(uint64_t{1} << 40);
    Settle();
    EXPECT_EQ(CountSubmissions(), 1u);
}

TEST_F(Challenges, ATableWithoutRoomKeepsTheBatchButAFailedCallIsNotRepeated)
{
    StartServer();
    Register({"user-alice"});
    Settle();

    std::vector<LocalBackend::Answer<Velda::Api::Leaderboards::UpdateLeaderboardServerResponse>> held;
    const velda5_leaderboard_update_entry entry{"user-alice", 1, nullptr};
    while (results.empty())
    {
        held.push_back(backend.Next(LeaderboardsApi::UpdateLeaderboardServer).Hold());
        velda5_server_leaderboards_update("weekly", &entry, 1, Collect);
    }
    for (const Event& event : {WIN, BOW_KILL, DEATH, WIN})
        Report("user-alice", {event});
    UpdateAfter(0);
    EXPECT_THAT(TakeLines("ServerSubmitChallengeCountersRequest:"), SizeIs(1));
    Report("user-alice", {KNIFE_KILL});

    for (const auto& answer : held)
        answer.Release();
    // The call that found no room has told its callback already.
    PumpUntil([&] { return results.size() == held.size() && CountSubmissions() == 1; });
    results.clear();
    Settle();
    EXPECT_THAT(OperationsOf(Submissions()[0]),
                ElementsAre("user-alice wins 1 1", "user-alice kills 1 1", "user-alice streak 1 1",
                            "user-alice streak 2 0", "user-alice wins 1 1", "user-alice streak 1 1"));

    backend.Next(ChallengesApi::ServerSubmitChallengeCounters).Fail(VELDA5_UNAVAILABLE);
    Report("user-alice", {WIN, WIN, WIN, WIN, WIN});
    Settle();
    Report("user-alice", {DEATH});
    UpdateAfter(10000);
    Settle();
    EXPECT_EQ(velda5_server_get_connection_state(), ONLINE);
    ASSERT_EQ(CountSubmissions(), 3u);
    EXPECT_THAT(OperationsOf(Submissions()[2]), ElementsAre("user-alice streak 2 0"));
}

TEST_F(Challenges, ALateAnswerUpdatesOnlyTheUsersThatAreStillRegistered)
{
    StartServer();
    const auto fetch = backend.Next(ChallengesApi::ServerGetChallenges).Hold().Edit([](auto& response) {
        auto& stranger = *response.add_per_user_challenge_counters();
        stranger = response.per_user_challenge_counters(0);
        stranger.set_user_id("user-carol");
    });
    ASSERT_EQ(Register({"user-alice", "user-bob"}), VELDA5_SUCCESS);
    PumpUntil([&] { return fetch.HasArrived(); });
    ASSERT_EQ(Remove({"user-bob"}), VELDA5_SUCCESS);
    fetch.Release();
    Settle();

    for (const char* user : {"user-bob", "user-carol"})
        Report(user, {WIN, WIN, WIN, WIN, WIN});
    UpdateAfter(10000);
    Settle();
    EXPECT_EQ(CountSubmissions(), 0u);
    EXPECT_EQ(Register({"user-bob", "user-carol"}), VELDA5_SUCCESS);
    Report("user-alice", {WIN});
    // What a player's events have produced is submitted also when the player has gone.
    ASSERT_EQ(Remove({"user-alice"}), VELDA5_SUCCESS);
    UpdateAfter(10000);
    Settle();
    ASSERT_EQ(CountSubmissions(), 1u);
    EXPECT_THAT(OperationsOf(Submissions()[0]), ElementsAre("user-alice wins 1 1"));
}

TEST_F(Challenges, AServerThatConnectsAgainSubmitsByPeriodAgain)
{
    StartServer();
    velda5_server_disconnect();
    PumpUntil([] { return velda5_server_get_connection_state() == OFFLINE; });

    activations.clear();
    ASSERT_EQ(Activate(backend.OpenGameSession()), VELDA5_SUCCESS);
    PumpUntil([] { return !activations.empty(); });
    FinishGameSession();
    Register({"user-alice"});
    Settle();
    Report("user-alice", {WIN});
    UpdateAfter(10000);
    Settle();
    EXPECT_EQ(CountSubmissions(), 1u);
}

TEST_F(Challenges, AnotherCallThatCameFirstDoesNotHoldTheFirstFetchBack)
{
    // The process's first call is held for as long as the server works.
    auto* alice = CreateClient();
    const auto first = backend.Next(EndpointDispatcherApi::GetEnvironmentInfo).Hold();
    ASSERT_EQ(velda5_client_connect_developer(alice, "alice"), VELDA5_SUCCESS);
    PumpUntil([&] { return first.HasArrived(); });

    ASSERT_EQ(CreateServer(), VELDA5_SUCCESS);
    ASSERT_EQ(Activate(backend.OpenGameSession()), VELDA5_SUCCESS);
    PumpUntil([] { return !activations.empty(); });
    Register({"user-alice"});
    PumpUntil([&] { return backend.CountRequests(ChallengesApi::ServerGetChallenges) == 1; });
    first.Release();
    PumpUntilState(alice, ONLINE);
    Settle();
}

} // namespace
} // namespace Quill::Testing
