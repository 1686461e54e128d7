// Two players, a dedicated server and a studio session call at random while the backend delays, reorders, fails, cuts
// and garbles its answers, drops push streams and restarts. No callback may run twice or be lost, and once the backend
// behaves again every session must come back and work.

#include "support/kova_test.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace Quill::Testing {

namespace {

/// Seeds that CI replays; VELDA5_HOSTILE_SEED replays another.
constexpr uint64_t FIXED_SEEDS[] = {1, 2, 3};
constexpr int STEPS = 2000;
/// The longest a step moves the clock.
constexpr uint64_t MAX_STEP_MS = 400;
/// The most frames that a step waits for news.
constexpr int FRAMES_PER_STEP = 500;
/// The log lines that a run which hangs shows.
constexpr std::size_t LOG_TAIL = 100;

enum class Caller
{
    CLIENT,
    SERVER,
    KOVA,
};

/// How often a kind of request was accepted, and how often its callback ran. Counted by kind, since most of these
/// callbacks carry no context to tell two requests apart: a repeated callback and a lost one of the same kind would
/// cancel out.
struct Tally
{
    uint64_t accepted = 0;
    uint64_t told = 0;
    uint64_t succeeded = 0;
    uint32_t last_code = VELDA5_SUCCESS;
};

/// A request that promises its callback, and does not wait for a push.
struct Kind
{
    const char* name;
    Caller caller;
    uint32_t (*start)(velda5_session* client);
    /// What the start returns when the callback is to run.
    uint32_t accepted = VELDA5_SUCCESS;
};

enum Index : std::size_t
{
    BOARDS_GET,
    BOARDS_UPDATE,
    RATINGS_GET,
    OWN_DATA_GET,
    OWN_DATA_SET,
    LAYERS_INITIALIZE,
    TOURNAMENTS_GET,
    USER_REPORT,
    USER_IDS_GET,
    TRANSACTIONS_GET,
    PRESENCES_GET,
    CRASH_DUMP_UPLOAD,
    SERVER_BOARDS_UPDATE,
    SERVER_RATINGS_GET,
    SERVER_DATA_GET,
    KOVA_BANNERS_GET,
    KOVA_ENTITLEMENTS_GET,
    KOVA_TRANSFER_INFO_GET,
    KINDS,
};

std::array<Tally, KINDS> g_tallies;

void Told(Index index, uint32_t code)
{
    ++g_tallies[index].told;
    g_tallies[index].last_code = code;
    if (code == VELDA5_SUCCESS)
        ++g_tallies[index].succeeded;
}

const velda5_leaderboard_update_entry SCORE{"user-alice", 42, "hostile"};
const char* const PLAYERS[] = {"user-alice", "user-bob"};
const char* const LOGINS[] = {"alice", "bob"};
constexpr char CONTAINER[] = "progress";
const std::string SAVED = "level 3";
/// A write names the version that its player has read last.
std::map<velda5_session*, int32_t> g_read_versions;

const std::array<Kind, KINDS> KINDS_OF_REQUEST = {{
    {"leaderboards get", Caller::CLIENT,
     [](velda5_session* client) {
         static const velda5_leaderboard_request request{"weekly", 1, 10};
         return velda5_leaderboards_get(
             client, &request, 1, [](velda5_leaderboard_board* boards, uint64_t count, uint32_t code, const char*) {
                 velda5_leaderboards_release_leaderboard_board(&boards, count);
                 Told(BOARDS_GET, code);
             });
     }},
    {"leaderboards update", Caller::CLIENT,
     [](velda5_session* client) {
         const velda5_leaderboard_update_entry entry{velda5_client_get_velda_user_id(client), 7, "hostile"};
         return velda5_leaderboards_update(client, "weekly", &entry, 1,
                                           [](uint32_t code, const char*) { Told(BOARDS_UPDATE, code); });
     }},
    {"ratings get", Caller::CLIENT,
     [](velda5_session* client) {
         return velda5_ratings_get(
             client, "skill", PLAYERS, 2,
             [](velda5_session*, velda5_ratings_entry* entries, uint64_t count, uint32_t code, const char*) {
                 velda5_ratings_release_ratings_entry(&entries, count);
                 Told(RATINGS_GET, code);
             });
     }},
    {"own data get", Caller::CLIENT,
     [](velda5_session* client) {
         return velda5_request_own_data(
             client, CONTAINER, client,
             [](uint32_t code, void* reader, velda5_abstract_data_key_record* records, uint64_t count) {
                 if (code == VELDA5_SUCCESS)
                     g_read_versions[static_cast<velda5_session*>(reader)] =
                         count == 1 && records[0].containers_count == 1 ? records[0].containers[0].version : 0;
                 velda5_release_abstract_data_key_record_array(records, count);
                 Told(OWN_DATA_GET, code);
             });
     }},
    {"own data set", Caller::CLIENT,
     [](velda5_session* client) {
         const velda5_abstract_data_record record{g_read_versions[client], 1, SAVED.size(),
                                                  reinterpret_cast<const uint8_t*>(SAVED.data())};
         return velda5_set_own_data(client, CONTAINER, &record, nullptr,
                                    [](uint32_t code, void*) { Told(OWN_DATA_SET, code); });
     }},
    {"layers initialize", Caller::CLIENT,
     [](velda5_session* client) {
         return velda5_game_configuration_initialize_layers(
             client, nullptr, [](velda5_session*, void*, uint32_t code) { Told(LAYERS_INITIALIZE, code); });
     },
     // Layers that are ready already are success, and need no callback.
     VELDA5_SDK_ASYNC_WAIT_CALLBACK},
    {"tournaments get", Caller::CLIENT,
     [](velda5_session* client) {
         static const velda5_vix_tournaments_filter filter{0, 10, nullptr, 0, nullptr, 0, 0};
         return velda5_vix_get_tournaments(
             client, &filter,
             [](uint32_t code, const char*, velda5_vix_tournament_data* list, uint64_t count, int32_t) {
                 velda5_vix_tournaments_release_vix_tournament_data_array(list, count);
                 Told(TOURNAMENTS_GET, code);
             });
     }},
    {"user report", Caller::CLIENT,
     [](velda5_session* client) {
         static const velda5_user_report report{"user-bob", "cheating", "", nullptr, 0};
         return velda5_send_user_report(client, nullptr, &report, [](velda5_session*, void*, uint32_t code, uint32_t) {
             Told(USER_REPORT, code);
         });
     }},
    {"user ids get", Caller::CLIENT,
     [](velda5_session* client) {
         return velda5_get_user_id_by_developer_login(
             client, LOGINS, 2, nullptr, [](uint32_t code, void*, velda5_user_id_result_data* results, uint64_t count) {
                 velda5_release_velda5_user_id_result_data(results, count);
                 Told(USER_IDS_GET, code);
             });
     }},
    {"economy transactions get", Caller::CLIENT,
     [](velda5_session* client) {
         return velda5_economy_get_user_transactions(
             client, 0, 10, nullptr,
             [](velda5_economy_transaction* transactions, uint64_t count, void*, uint32_t code) {
                 velda5_release_economy_transactions(transactions, count);
                 Told(TRANSACTIONS_GET, code);
             });
     }},
    {"presences get", Caller::CLIENT,
     [](velda5_session* client) {
         static const velda5_presence_users_presence_callback callback{
             nullptr, [](uint32_t code, void*, velda5_presence_users_presence* users) {
                 velda5_release_presence_users_presence(&users);
                 Told(PRESENCES_GET, code);
             }};
         return velda5_presence_get_users_presence_data(client, PLAYERS, 2, &callback);
     }},
    {"crash dump upload", Caller::CLIENT,
     [](velda5_session*) {
         static const velda5_diagnostics_crash_dump dump{reinterpret_cast<const uint8_t*>(SAVED.data()), SAVED.size(),
                                                         "hash", nullptr, 0};
         return velda5_diagnostics_crash_dump_upload(&dump,
                                                     [](uint32_t code, const char*) { Told(CRASH_DUMP_UPLOAD, code); });
     }},
    {"server leaderboards update", Caller::SERVER,
     [](velda5_session*) {
         return velda5_server_leaderboards_update("weekly", &SCORE, 1,
                                                  [](uint32_t code, const char*) { Told(SERVER_BOARDS_UPDATE, code); });
     }},
    {"server ratings get", Caller::SERVER,
     [](velda5_session*) {
         return velda5_server_ratings_get(
             "skill", PLAYERS, 2, [](velda5_ratings_entry* entries, uint64_t count, uint32_t code, const char*) {
                 velda5_ratings_release_ratings_entry(&entries, count);
                 Told(SERVER_RATINGS_GET, code);
             });
     }},
    {"server data get", Caller::SERVER,
     [](velda5_session*) {
         static const char* const containers[] = {CONTAINER};
         static const velda5_abstract_data_key_container_names keys{"user-alice", containers, 1};
         return velda5_server_request_data(
             &keys, 1, nullptr, [](uint32_t code, void*, velda5_abstract_data_key_record* records, uint64_t count) {
                 velda5_release_abstract_data_key_record_array(records, count);
                 Told(SERVER_DATA_GET, code);
             });
     }},
    {"kova banners get", Caller::KOVA,
     [](velda5_session*) {
         return velda5_kova_banner_get_banners(
             nullptr, 0, "", [](const velda5_kova_banners* banners) { Told(KOVA_BANNERS_GET, banners->error_code); });
     }},
    {"kova entitlements get", Caller::KOVA,
     [](velda5_session*) {
         return velda5_kova_entitlements_get([](const velda5_kova_entitlements* entitlements) {
             Told(KOVA_ENTITLEMENTS_GET, entitlements->error_code);
         });
     }},
    {"kova transfer info get", Caller::KOVA,
     [](velda5_session*) {
         return velda5_kova_crosssave_get_transfer_info(
             nullptr, [](void*, uint32_t code, const velda5_kova_crosssave_transfer_info*) {
                 Told(KOVA_TRANSFER_INFO_GET, code);
             });
     }},
}};

/// The last state that each player's presence and economy told.
std::map<velda5_session*, uint32_t> g_presence_states;
std::map<velda5_session*, uint32_t> g_economy_states;

void TellPresence(velda5_session* client, uint32_t state, uint32_t, const char*)
{
    g_presence_states[client] = state;
}

void TellEconomy(velda5_session* client, uint32_t state, uint32_t, const char*)
{
    g_economy_states[client] = state;
}

void TakeUpdate(velda5_session*, velda5_economy_update* update)
{
    velda5_release_economy_update(update);
}

class HostileBackend : public KovaTest, public WithParamInterface<uint64_t>
{
protected:
    HostileBackend()
    {
        g_tallies = {};
        g_read_versions.clear();
        g_presence_states.clear();
        g_economy_states.clear();
    }

    /// Every session is created, but none need be online.
    void CreateSessions()
    {
        for (auto& client : clients)
            client = CreateClient();
        ASSERT_EQ(velda5_server_create_once(&server_config), VELDA5_SUCCESS);
        ASSERT_EQ(CreateKova(), VELDA5_SUCCESS);
    }

    /// Connects what is offline: each player, their presence and economy, the server and the studio's session.
    void ConnectWhatIsOffline()
    {
        for (std::size_t index = 0; index < clients.size(); ++index)
        {
            velda5_session* client = clients[index];
            if (velda5_client_get_connection_state(client) == OFFLINE)
                velda5_client_connect_developer(client, LOGINS[index]);
            // A connection that failed is not tried again until the game asks anew.
            if (g_presence_states[client] == OFFLINE)
                velda5_presence_connect(client, TellPresence, "hostile");
            // The economy told OFFLINE while connecting refuses a connect until it has been disconnected again.
            if (g_economy_states[client] == OFFLINE &&
                velda5_economy_connect(client, TellEconomy, TakeUpdate) == VELDA5_SDK_INVALID_STATE)
            {
                velda5_economy_disconnect(client);
                velda5_economy_connect(client, TellEconomy, TakeUpdate);
            }
        }
        if (velda5_server_get_connection_state() == OFFLINE)
        {
            const auto pending = backend.OpenGameSession();
            ticket_storage = {pending.velda_auth_ticket(), pending.server_token()};
            ticket = {ticket_storage[0].c_str(), ticket_storage[1].c_str(), "localhost", backend.Port(), 1};
            velda5_server_simple_activate_ticket(&activate_info, &ticket);
        }
        if (velda5_kova_get_connection_state() == OFFLINE)
            velda5_kova_connect_developer("carol");
    }

    bool AreAll(uint32_t state) const
    {
        const auto is_in_state = [&](velda5_session* client) {
            return velda5_client_get_connection_state(client) == state && g_presence_states[client] == state &&
                   g_economy_states[client] == state;
        };
        return std::ranges::all_of(clients, is_in_state) && velda5_server_get_connection_state() == state &&
               velda5_kova_get_connection_state() == state;
    }

    /// Starts a request; its callback is owed if it is accepted.
    uint32_t Start(Index index, velda5_session* client)
    {
        const uint32_t started = KINDS_OF_REQUEST[index].start(client);
        if (started == KINDS_OF_REQUEST[index].accepted)
            ++g_tallies[index].accepted;
        return started;
    }

    /// No callback has run more often than its requests were accepted.
    static void ExpectNoCallbackRepeated()
    {
        for (std::size_t index = 0; index < KINDS; ++index)
            ASSERT_LE(g_tallies[index].told, g_tallies[index].accepted) << KINDS_OF_REQUEST[index].name;
    }

    /// No callback is owed. One that ran too often is for ExpectNoCallbackRepeated() to tell.
    static bool IsDrained()
    {
        return std::ranges::all_of(g_tallies, [](const Tally& tally) { return tally.told >= tally.accepted; });
    }

    /// Frames, with the clock moving a little in each but never ahead of real time, until the condition holds: frames
    /// come faster than the network answers, and a push stream that waits for its token on this clock would else never
    /// see it in time. If it never does, tells where each session stands and which callbacks are owed.
    void PumpWithClockUntil(const std::function<bool()>& condition)
    {
        const auto start = std::chrono::steady_clock::now();
        int64_t moved_ms = 0;
        try
        {
            PumpUntil([&] {
                const auto real_ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
                if (moved_ms < real_ms.count())
                {
                    clock.Advance(1);
                    ++moved_ms;
                }
                return condition();
            });
        }
        catch (const std::exception&)
        {
            for (velda5_session* client : clients)
                std::cout << "player: " << velda5_client_get_connection_state(client) << ", presence "
                          << g_presence_states[client] << ", economy " << g_economy_states[client] << '\n';
            std::cout << "server: " << velda5_server_get_connection_state()
                      << ", studio: " << velda5_kova_get_connection_state() << '\n';
            for (std::size_t index = 0; index < KINDS; ++index)
            {
                const Tally& tally = g_tallies[index];
                if (tally.told < tally.accepted)
                    std::cout << KINDS_OF_REQUEST[index].name << ": " << tally.accepted - tally.told << " owed\n";
            }
            const Texts lines = TakeLines();
            for (std::size_t line = lines.size() > LOG_TAIL ? lines.size() - LOG_TAIL : 0; line < lines.size(); ++line)
                std::cout << "LOG " << lines[line] << '\n';
            throw;
        }
    }

    static uint64_t TotalTold()
    {
        uint64_t told = 0;
        for (const Tally& tally : g_tallies)
            told += tally.told;
        return told;
    }

    /// Frames, until a request reaches the backend or a callback runs, but no more than a step's share. The clock moves
    /// a little in each, so that what waits for it ends too.
    void Progress()
    {
        const std::size_t requests = backend.CountRequests();
        const uint64_t told = TotalTold();
        for (int frame = 0; frame < FRAMES_PER_STEP; ++frame)
        {
            clock.Advance(1);
            velda5_update();
            if (backend.CountRequests() != requests || TotalTold() != told)
                return;
            std::this_thread::yield();
        }
    }

    /// One random action of a game, or of the backend.
    void Step(std::mt19937_64& random)
    {
        const auto below = [&](uint64_t bound) { return random() % bound; };
        clock.Advance(below(MAX_STEP_MS));
        Progress();

        const uint64_t roll = below(1000);
        if (roll < 700)
        {
            const auto index = static_cast<Index>(below(KINDS));
            Start(index, clients[below(clients.size())]);
        }
        else if (roll < 740)
            backend.CutPush(PLAYERS[below(2)]);
        else if (roll < 750)
            backend.RefusePushStreams(1);
        else if (roll < 760)
            velda5_client_disconnect(clients[below(clients.size())]);
        else if (roll < 765)
            velda5_kova_disconnect();
        else if (roll < 767)
            backend.Restart();
        else if (roll < 770)
            backend.RenewPushTokens();
        else if (roll < 772)
            velda5_disconnect_everything();
        else if (roll < 850)
            ConnectWhatIsOffline();
    }

    std::array<velda5_session*, 2> clients{};
    const velda5_session_config server_config{TITLE_SECRET, {}, nullptr, 0};
    velda5_server_simple_activate_info activate_info{nullptr, nullptr, "udp://127.0.0.1:7777", "mode=duel"};
    std::array<std::string, 2> ticket_storage;
    velda5_server_simple_ticket_info ticket{};
    const ScopedVariable transport{"VELDA5_PUSH_TRANSPORT", "stream"};
};

std::vector<uint64_t> Seeds()
{
    if (const char* seed = std::getenv("VELDA5_HOSTILE_SEED"))
        return {std::strtoull(seed, nullptr, 0)};
    return {std::begin(FIXED_SEEDS), std::end(FIXED_SEEDS)};
}

} // namespace

TEST_P(HostileBackend, NoCallbackIsLostOrRepeatedAndEverySessionRecovers)
{
    const uint64_t seed = GetParam();
    std::cout << "seed " << seed << " (set VELDA5_HOSTILE_SEED to replay it)" << std::endl;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    CreateSessions();
    ConnectWhatIsOffline();

    backend.StartFaults(seed);
    for (int step = 0; step < STEPS && !HasFatalFailure(); ++step)
    {
        Step(random);
        ExpectNoCallbackRepeated();
    }
    backend.StopFaults();
    if (HasFatalFailure())
        return;

    // Every accepted request is told how it went.
    PumpWithClockUntil(IsDrained);
    ExpectNoCallbackRepeated();
    if (HasFatalFailure())
        return;
    uint64_t accepted = 0, successes = 0;
    for (const Tally& tally : g_tallies)
        accepted += tally.accepted, successes += tally.succeeded;
    std::cout << accepted << " requests accepted and " << successes << " succeeded, " << backend.CountRequests()
              << " reached the backend since its last restart" << std::endl;

    // Every session signs out and in again, as a game does when a restarted backend no longer knows its tokens, and
    // then each kind of request succeeds.
    for (velda5_session* client : clients)
        velda5_client_disconnect(client);
    velda5_server_disconnect();
    velda5_kova_disconnect();
    PumpWithClockUntil([&] { return AreAll(OFFLINE); });
    PumpWithClockUntil([&] {
        ConnectWhatIsOffline();
        return AreAll(ONLINE);
    });
    for (std::size_t index = 0; index < KINDS; ++index)
    {
        const Kind& kind = KINDS_OF_REQUEST[index];
        for (velda5_session* client : clients)
        {
            const uint64_t succeeded = g_tallies[index].succeeded;
            const uint32_t started = Start(static_cast<Index>(index), client);
            if (started == kind.accepted)
            {
                PumpWithClockUntil(IsDrained);
                EXPECT_EQ(g_tallies[index].succeeded, succeeded + 1)
                    << kind.name << " was told " << g_tallies[index].last_code;
            }
            else
                EXPECT_EQ(started, VELDA5_SUCCESS) << kind.name;
            if (kind.caller != Caller::CLIENT)
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeded, HostileBackend, ValuesIn(Seeds()));

} // namespace Quill::Testing
