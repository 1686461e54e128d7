// The economy through the exports, against the local backend: it connects once the layers are ready and the push
// stream has its token, applies the transactions that the backend pushes to its copy of the player's states, reads the
// history both ways, and leaves nothing of one player for the next.

#include "GameConfiguration/GameConfigurationService.stub.h"
#include "User/EconomyService.stub.h"
#include "User/VixEconomyApiService.stub.h"
#include "quill_session/component_economy/quill_session_component_economy.h"
#include "quill_session/component_game_configuration/quill_session_component_game_configuration.h"
#include "quill_session/component_presence/quill_session_component_presence.h"
#include "quill_session/quill_auth_session_client.h"
#include "support/backend_test.h"
#include "velda5/economy.h"
#include "velda5/presence.h"

#include <map>

namespace Quill::Testing {
namespace {

using Velda::Api::GameConfiguration::GameConfigurationApi;
using Velda::Api::User::EconomyApi;
using Velda::Api::User::Vix::VixEconomyApi;

/// What the game was given of one state, copied before it was released.
struct SeenState
{
    std::string uid;
    uint32_t own_type = 0;
    uint32_t data_type = 0;
    std::string text;
    int64_t number = 0;
    Texts texts;
};

struct SeenItem
{
    std::string uid;
    uint32_t op_type = 0;
    SeenState current;
};

struct SeenTransaction
{
    int64_t id = 0;
    std::string offer_id;
    std::string reference_id;
    std::vector<SeenItem> items;
    std::map<std::string, std::string> extended_info;
    int64_t created_at = 0;
};

struct SeenUpdate
{
    std::vector<SeenTransaction> transactions;
    /// By uid, as the update callback's order means nothing.
    std::map<std::string, SeenState> states;
};

struct SeenHistory
{
    uint32_t code = 0;
    std::vector<SeenTransaction> transactions;
    bool was_null = false;
};

SeenState See(const char* uid, const velda5_economy_state_value& value)
{
    SeenState seen{uid, value.state_own_type, value.state_data_type, value.string_value, value.int64_value, {}};
    for (uint64_t i = 0; i < value.vector_string_value_count; ++i)
        seen.texts.emplace_back(value.vector_string_value[i]);
    return seen;
}

SeenTransaction See(const velda5_economy_transaction& transaction)
{
    SeenTransaction seen{transaction.id,        transaction.offer_id, transaction.reference_id, {}, {},
                         transaction.created_at};
    for (uint64_t i = 0; i < transaction.transaction_items_count; ++i)
    {
        const velda5_economy_transaction_item& item = transaction.transaction_items[i];
        seen.items.push_back({item.state_uid, item.state_op_type, See(item.state_uid, item.current_value)});
    }
    for (uint64_t i = 0; i < transaction.extended_info_count; ++i)
        seen.extended_info[transaction.extended_info[i].key] = transaction.extended_info[i].value;
    return seen;
}

Changes economy_changes;
std::vector<SeenUpdate> updates;
std::deque<uint32_t> codes;
std::deque<SeenHistory> histories;
/// Runs inside the state callback.
std::function<void(velda5_session* client, uint32_t state)> on_economy;

void CollectEconomyState(velda5_session* client, uint32_t state, uint32_t code, const char* message)
{
    economy_changes.push_back({state, code, message});
    if (on_economy)
        on_economy(client, state);
}

void CollectUpdate(velda5_session*, velda5_economy_update* update)
{
    SeenUpdate& seen = updates.emplace_back();
    for (uint64_t i = 0; i < update->transactions_count; ++i)
        seen.transactions.push_back(See(update->transactions[i]));
    for (uint64_t i = 0; i < update->user_states_count; ++i)
        seen.states[update->user_states[i].state_uid] =
            See(update->user_states[i].state_uid, update->user_states[i].state_value);
    velda5_release_economy_update(update);
}

void CollectCode(void* context, uint32_t code)
{
    EXPECT_EQ(context, &codes);
    codes.push_back(code);
}

void CollectHistory(velda5_economy_transaction* transactions, uint64_t count, void* context, uint32_t code)
{
    EXPECT_EQ(context, &histories);
    SeenHistory& seen = histories.emplace_back(SeenHistory{code, {}, transactions == nullptr});
    for (uint64_t i = 0; i < count; ++i)
        seen.transactions.push_back(See(transactions[i]));
    velda5_release_economy_transactions(transactions, count);
}

std::vector<int64_t> IdsOf(const std::vector<SeenTransaction>& transactions)
{
    std::vector<int64_t> ids;
    ids.reserve(transactions.size());
    for (const SeenTransaction& transaction : transactions)
        ids.push_back(transaction.id);
    return ids;
}

class Economy : public BackendTest
{
protected:
    Economy() { Forget(); }
    ~Economy() override { Forget(); }

    static void Forget()
    {
        economy_changes.clear();
        updates.clear();
        codes.clear();
        histories.clear();
        on_economy = nullptr;
    }

    /// A player whose economy is online, with the update of its connection taken.
    velda5_session* ConnectEconomy(velda5_session* client)
    {
        EXPECT_EQ(velda5_economy_connect(client, CollectEconomyState, CollectUpdate), VELDA5_SUCCESS);
        PumpUntilEconomy(ONLINE);
        EXPECT_THAT(TakeEconomy(), ElementsAre(Change{CONNECTING}, Change{ONLINE}));
        EXPECT_THAT(updates, SizeIs(1));
        updates.clear();
        return client;
    }

    static Changes TakeEconomy() { return std::exchange(economy_changes, {}); }

    /// Until the economy's last change of state is to `state`.
    static void PumpUntilEconomy(uint32_t state)
    {
        PumpUntil([state] { return !economy_changes.empty() && economy_changes.back().state == state; });
    }

    static uint32_t AwaitCode(uint32_t started)
    {
        EXPECT_EQ(started, VELDA5_SUCCESS);
        PumpUntil([] { return !codes.empty(); });
        const uint32_t code = codes.front();
        codes.pop_front();
        return code;
    }

    static SeenHistory AwaitHistory(uint32_t started)
    {
        EXPECT_EQ(started, VELDA5_SUCCESS);
        PumpUntil([] { return !histories.empty(); });
        SeenHistory history = std::move(histories.front());
        histories.pop_front();
        return history;
    }

    static uint32_t ApplyOffer(velda5_session* client, const char* offer_id, const char* reference_id = "ref")
    {
        const velda5_economy_offer offer{offer_id, reference_id};
        return velda5_economy_apply_offer(client, &offer, 1, &codes, CollectCode);
    }

    static std::map<std::string, SeenState> CachedStates(velda5_session* client)
    {
        std::map<std::string, SeenState> states;
        velda5_economy_user_states* cached = velda5_economy_get_cached_states(client);
        for (uint64_t i = 0; i < cached->count; ++i)
            states[cached->items[i].state_uid] = See(cached->items[i].state_uid, cached->items[i].state_value);
        velda5_release_economy_user_states(cached);
        return states;
    }

    static int64_t CachedNumber(velda5_session* client, const char* uid)
    {
        velda5_economy_user_state* state = velda5_economy_get_cached_state(client, uid);
        const int64_t number = state->state_value.int64_value;
        velda5_release_economy_user_state(state);
        return number;
    }

    using Items = std::vector<std::pair<std::string, int64_t>>;

    /// Pushes to Alice transactions of the given ids and items. The items hold numbers under the string type, and each
    /// transaction's time has half a second more than 2 seconds.
    void PushTransactions(const std::vector<std::pair<int64_t, Items>>& transactions)
    {
        using namespace Velda::Api::User;
        using Velda::Api::Push::PUSH_MESSAGE_TYPE_ECONOMY_USER_TRANSACTIONS_UPDATE;
        UserTransactionsUpdateVersion payload;
        payload.set_version(backend.TakePushVersion("user-alice", PUSH_MESSAGE_TYPE_ECONOMY_USER_TRANSACTIONS_UPDATE));
        for (const auto& [id, items] : transactions)
        {
            UserTransaction& transaction = *payload.mutable_update()->add_transactions();
            transaction.set_id(id);
            transaction.mutable_created_at()->set_seconds(2);
            transaction.mutable_created_at()->set_nanos(500'000'000);
            for (const auto& [uid, number] : items)
            {
                UserTransactionItem& item = *transaction.add_transaction_items();
                item.set_state_uid(uid);
                item.mutable_current_value()->set_state_data_type(USER_STATE_DATA_TYPE_STRING);
                item.mutable_current_value()->mutable_int64_value()->set_value(number);
            }
        }
        ASSERT_TRUE(backend.Push("user-alice", PUSH_MESSAGE_TYPE_ECONOMY_USER_TRANSACTIONS_UPDATE, payload));
    }

    static EconomyService& EconomyOf(velda5_session* client)
    {
        return static_cast<AuthSessionClient*>(client)->GetEconomy();
    }

    const ScopedVariable transport{"VELDA5_PUSH_TRANSPORT", "stream"};
};

TEST_F(Economy, ConnectsWithTheLayersContextAndTheStreamsTokenAndHandsTheGameTheStates)
{
    velda5_session* alice = SignIn("alice");
    EXPECT_EQ(velda5_economy_connect(alice, CollectEconomyState, CollectUpdate), VELDA5_SUCCESS);
    // Until the session's lifecycle has taken the wish, a second connect replaces the callbacks.
    EXPECT_EQ(velda5_economy_connect(alice, CollectEconomyState, CollectUpdate), VELDA5_SUCCESS);
    PumpUntil([] { return !updates.empty(); });

    EXPECT_THAT(TakeEconomy(), ElementsAre(Change{CONNECTING}, Change{ONLINE}));
    ASSERT_THAT(updates, SizeIs(1));
    EXPECT_THAT(updates[0].transactions, IsEmpty());
    EXPECT_THAT(updates[0].states, IsEmpty());
    const auto connects = backend.Requests(EconomyApi::Connect);
    ASSERT_THAT(connects, SizeIs(1));
    EXPECT_EQ(connects[0].message.push_token().SerializeAsString(),
              backend.PushStreams().back().token->SerializeAsString());
    EXPECT_FALSE(connects[0].message.configuration_context().signature().empty());
    EXPECT_EQ(connects[0].message.context().data().user_identity(), "user-alice");
    // A second connect while connected keeps the first callbacks.
    EXPECT_EQ(velda5_economy_connect(alice, nullptr, nullptr), VELDA5_SDK_INVALID_STATE);

    updates.clear();
    ASSERT_EQ(AwaitCode(ApplyOffer(alice, "coins-100")), VELDA5_SUCCESS);
    EXPECT_EQ(backend.Requests(EconomyApi::ApplyOffers)[0].message.configuration_context().SerializeAsString(),
              connects[0].message.configuration_context().SerializeAsString());
    PumpUntil([] { return !updates.empty(); });
    // The game that looks when it is told OFFLINE finds the states gone.
    std::optional<std::size_t> held_when_offline;
    on_economy = [&](velda5_session* client, uint32_t state) {
        if (state == OFFLINE)
            held_when_offline = CachedStates(client).size();
    };
    EXPECT_EQ(velda5_economy_disconnect(alice), VELDA5_SUCCESS);
    PumpUntil([] { return economy_changes.size() == 2; });
    EXPECT_EQ(held_when_offline, 0u);
    EXPECT_THAT(TakeEconomy(), ElementsAre(Change{DISCONNECTING, VELDA5_SUCCESS, "Disconnect"},
                                           Change{OFFLINE, VELDA5_SUCCESS, "service reset"}));
    EXPECT_THAT(CachedStates(alice), IsEmpty());
    EXPECT_EQ(velda5_economy_get_last_transaction_id(alice), 0);

    // The next connection's answer holds what the last one bought.
    updates.clear();
    ConnectEconomy(alice);
    EXPECT_EQ(velda5_economy_get_last_transaction_id(alice), 1);
    EXPECT_EQ(CachedNumber(alice, "coins"), 100);
}

TEST_F(Economy, AnAppliedOfferIsPushedToTheUpdateCallbackAndTheCacheAndTheHistoryReadsBothWays)
{
    velda5_session* alice = ConnectEconomy(SignIn("alice"));

    EXPECT_EQ(AwaitCode(ApplyOffer(alice, "coins-100", "first")), VELDA5_SUCCESS);
    PumpUntil([] { return !updates.empty(); });
    ASSERT_THAT(updates[0].transactions, SizeIs(1));
    const SeenTransaction& first = updates[0].transactions[0];
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(first.offer_id, "coins-100");
    EXPECT_EQ(first.reference_id, "first");
    EXPECT_EQ(first.created_at % 1000, 0);
    EXPECT_GT(first.created_at, 0);
    ASSERT_THAT(first.items, SizeIs(1));
    EXPECT_EQ(first.items[0].op_type, VELDA5_ECONOMY_OP_TYPE_ADD);
    EXPECT_EQ(updates[0].states["coins"].number, 100);
    EXPECT_EQ(updates[0].states["coins"].own_type, VELDA5_ECONOMY_OWN_TYPE_BOUGHT);
    EXPECT_EQ(CachedNumber(alice, "coins"), 100);
    updates.clear();

    // Two offers are two transactions of one push; the state that both change is told once, as the later left it.
    const velda5_economy_offer offers[] = {{"sword", nullptr}, {"shield", "b"}};
    EXPECT_EQ(AwaitCode(velda5_economy_apply_offer(alice, offers, 2, &codes, CollectCode)), VELDA5_SUCCESS);
    PumpUntil([] { return !updates.empty(); });
    EXPECT_THAT(IdsOf(updates[0].transactions), ElementsAre(2, 3));
    EXPECT_EQ(updates[0].transactions[0].reference_id, "");
    EXPECT_THAT(updates[0].states, SizeIs(3));
    EXPECT_EQ(updates[0].states["coins"].number, 50);
    EXPECT_EQ(updates[0].states["sword"].text, "steel");
    EXPECT_EQ(velda5_economy_get_last_transaction_id(alice), 3);
    const auto cached = CachedStates(alice);
    EXPECT_THAT(cached, SizeIs(3));
    EXPECT_EQ(cached.at("shield").text, "oak");
    EXPECT_EQ(cached.at("shield").data_type, VELDA5_ECONOMY_DATA_TYPE_STRING);
    updates.clear();

    // The backend refuses what the player cannot pay, with its own code, and pushes nothing.
    ASSERT_EQ(AwaitCode(ApplyOffer(alice, "shield")), VELDA5_SUCCESS);
    EXPECT_EQ(AwaitCode(ApplyOffer(alice, "shield")), 1902u);
    EXPECT_EQ(AwaitCode(ApplyOffer(alice, "no-such-offer")), 1900u);

    EXPECT_THAT(
        IdsOf(
            AwaitHistory(velda5_economy_get_user_transactions(alice, 2, 10, &histories, CollectHistory)).transactions),
        ElementsAre(2, 3, 4));
    const SeenHistory latest =
        AwaitHistory(velda5_economy_get_user_transactions_reverse(alice, 0, 2, &histories, CollectHistory));
    EXPECT_THAT(IdsOf(latest.transactions), ElementsAre(4, 3));
    EXPECT_EQ(latest.transactions[1].items[1].current.text, "oak");
    const SeenHistory none =
        AwaitHistory(velda5_economy_get_user_transactions(alice, 0, 0, &histories, CollectHistory));
    EXPECT_TRUE(none.was_null);
    EXPECT_EQ(none.code, VELDA5_SUCCESS);
    EXPECT_EQ(backend.Requests(EconomyApi::GetTransactions)[1].message.count(), 0);
    // The queries leave the cache alone.
    EXPECT_EQ(velda5_economy_get_last_transaction_id(alice), 4);
    Settle();
    EXPECT_THAT(TakeLines("Invalid transaction id"), IsEmpty());
}

TEST_F(Economy, EntitlementsAndTheVixCallsReachTheBackendAndTheirTransactionsArePushed)
{
    velda5_session* alice = ConnectEconomy(SignIn("alice"));

    EXPECT_EQ(AwaitCode(velda5_economy_process_platform_entitlements(alice, &codes, CollectCode)), VELDA5_SUCCESS);
    PumpUntil([] { return !updates.empty(); });
    ASSERT_THAT(updates[0].transactions, SizeIs(1));
    EXPECT_EQ(updates[0].transactions[0].offer_id, "platform-entitlements");
    EXPECT_THAT(updates[0].states["badges"].texts, ElementsAre("founder"));
    EXPECT_EQ(updates[0].states["badges"].data_type, VELDA5_ECONOMY_DATA_TYPE_VECTOR_STRING);
    updates.clear();

    const char* discounts[] = {"spring", "loyal"};
    const velda5_economy_vix_discount_offer offer{"sword", "vix", 0, discounts, 2};
    EXPECT_EQ(AwaitCode(velda5_economy_vix_apply_offer(alice, &offer, 1, &codes, CollectCode)), VELDA5_SUCCESS);
    PumpUntil([] { return !updates.empty(); });
    ASSERT_THAT(updates[0].transactions, SizeIs(1));
    EXPECT_THAT(updates[0].transactions[0].extended_info,
                ElementsAre(Pair("discounts", "spring,loyal"), Pair("price", "0")));
    const auto discounted = backend.Requests(VixEconomyApi::ApplyDiscountOffers).at(0).message;
    // A price of 0 is sent, and told apart from none.
    EXPECT_TRUE(discounted.discount_offers(0).has_price());
    EXPECT_FALSE(discounted.configuration_context().signature().empty());

    const velda5_economy_vix_playtime_event events[] = {{"arena", 120}, {"lobby", 30}};
    EXPECT_EQ(AwaitCode(velda5_economy_vix_send_playtime_events(alice, events, 2, &codes, CollectCode)),
              VELDA5_SUCCESS);
    const auto played = backend.Requests(VixEconomyApi::SendPlaytimeEvents).at(0).message;
    ASSERT_EQ(played.events_size(), 2);
    EXPECT_EQ(played.events(1).pit_id(), "lobby");
    EXPECT_EQ(played.events(1).active_seconds(), 30);
    EXPECT_EQ(played.user_context().data().user_identity(), "user-alice");
    const velda5_economy_vix_playtime_event negative{"arena", -1};
    EXPECT_EQ(AwaitCode(velda5_economy_vix_send_playtime_events(alice, &negative, 1, &codes, CollectCode)),
              VELDA5_INVALID_ARGUMENT);
}

TEST_F(Economy, EachRefusalComesInItsOrderAndSendsNothing)
{
    velda5_economy_offer offer{"coins-100", "ref"};
    const velda5_economy_vix_discount_offer discount{"sword", "ref", 5, nullptr, 0};
    const velda5_economy_vix_playtime_event event{"arena", 1};
    velda5_session* alice = SignIn("alice");
    const uint64_t requests = backend.CountRequests();

    // Not a client.
    EXPECT_EQ(velda5_economy_connect(nullptr, CollectEconomyState, CollectUpdate), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_EQ(velda5_economy_apply_offer(nullptr, &offer, 1, &codes, CollectCode), VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_EQ(velda5_economy_get_last_transaction_id(nullptr), 0);
    EXPECT_EQ(velda5_economy_get_cached_state(nullptr, "coins"), nullptr);
    velda5_economy_user_states* none = velda5_economy_get_cached_states(nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->items, nullptr);
    EXPECT_EQ(none->count, 0u);
    velda5_release_economy_user_states(none);
    // Bad arguments, before the layers are looked at.
    EXPECT_EQ(velda5_economy_apply_offer(alice, nullptr, 3, &codes, CollectCode), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_economy_vix_apply_offer(alice, &discount, 0, &codes, CollectCode), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_economy_get_user_transactions(alice, -1, 10, &histories, CollectHistory),
              VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_economy_get_user_transactions_reverse(alice, -1, 10, &histories, CollectHistory),
              VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_economy_vix_send_playtime_events(alice, nullptr, 0, &codes, CollectCode), VELDA5_SUCCESS);
    // The layers are not ready.
    EXPECT_EQ(velda5_economy_apply_offer(alice, &offer, 1, &codes, CollectCode), VELDA5_SDK_INVALID_STATE);
    EXPECT_EQ(velda5_economy_process_platform_entitlements(alice, &codes, CollectCode), VELDA5_SDK_INVALID_STATE);
    EXPECT_EQ(velda5_economy_vix_apply_offer(alice, &discount, 1, &codes, CollectCode), VELDA5_SDK_INVALID_STATE);
    // A state that is not held.
    velda5_economy_user_state* unknown = velda5_economy_get_cached_state(alice, "unknown");
    ASSERT_NE(unknown, nullptr);
    EXPECT_STREQ(unknown->state_uid, "unknown");
    EXPECT_EQ(unknown->state_value.state_own_type, VELDA5_ECONOMY_OWN_TYPE_DONT_HAVE);
    EXPECT_STREQ(unknown->state_value.string_value, "");
    velda5_release_economy_user_state(unknown);
    EXPECT_EQ(velda5_economy_get_cached_state(alice, nullptr), nullptr);
    Settle();
    EXPECT_EQ(backend.CountRequests(), requests);

    // Offline.
    velda5_client_disconnect(alice);
    AwaitEnd(alice);
    const uint64_t offline = backend.CountRequests();
    EXPECT_EQ(velda5_economy_get_user_transactions(alice, 0, 10, &histories, CollectHistory),
              VELDA5_SDK_NO_SERVICE_ENDPOINT);
    // The arguments and the layers come before the channel.
    EXPECT_EQ(velda5_economy_apply_offer(alice, &offer, 0, &codes, CollectCode), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_economy_vix_apply_offer(alice, &discount, 0, &codes, CollectCode), VELDA5_SDK_INVALID_PARAMETER);
    EXPECT_EQ(velda5_economy_apply_offer(alice, &offer, 1, &codes, CollectCode), VELDA5_SDK_INVALID_STATE);
    EXPECT_EQ(velda5_economy_process_platform_entitlements(alice, &codes, CollectCode), VELDA5_SDK_INVALID_STATE);
    Settle();
    EXPECT_EQ(backend.CountRequests(), offline);
    EXPECT_THAT(codes, IsEmpty());
    EXPECT_THAT(histories, IsEmpty());

    // A sign-in that names no endpoint of the Vix extension.
    DropEndpointOfNextSignIn(VixEconomyApi::SERVICE_NAME);
    velda5_session* bob = SignIn("bob");
    EXPECT_EQ(velda5_economy_vix_send_playtime_events(bob, &event, 1, &codes, CollectCode),
              VELDA5_SDK_NO_SERVICE_ENDPOINT);
}

TEST_F(Economy, AFailedTransactionQueryGivesItsCodeAndNoArray)
{
    velda5_session* alice = SignIn("alice");
    backend.Next(EconomyApi::GetTransactionsReverse).Fail(VELDA5_UNAVAILABLE);

    const SeenHistory failed =
        AwaitHistory(velda5_economy_get_user_transactions_reverse(alice, 0, 10, &histories, CollectHistory));

    EXPECT_EQ(failed.code, VELDA5_UNAVAILABLE);
    EXPECT_TRUE(failed.was_null);
}

TEST_F(Economy, AHistoryForWhichThereIsNoMemoryIsToldAsAnErrorWithNoArray)
{
    velda5_session* alice = ConnectEconomy(SignIn("alice"));
    const velda5_economy_offer offers[] = {{"coins-100", "a"}, {"shield", "b"}};
    ASSERT_EQ(AwaitCode(velda5_economy_apply_offer(alice, offers, 2, &codes, CollectCode)), VELDA5_SUCCESS);

    int failures = 0;
    for (SeenHistory history{VELDA5_SDK_INTERNAL_ERROR, {}, true}; history.code != VELDA5_SUCCESS; ++failures)
    {
        ASSERT_EQ(history.code, VELDA5_SDK_INTERNAL_ERROR);
        EXPECT_TRUE(history.was_null);
        // From the answer's trace on, every request for a block is the conversion's.
        on_line = [&](std::string_view line) {
            if (line.find("GetTransactionsResponse") != line.npos)
                heap.FailAfter(static_cast<std::size_t>(failures));
        };
        history = AwaitHistory(velda5_economy_get_user_transactions(alice, 0, 10, &histories, CollectHistory));
    }
    on_line = nullptr;
    EXPECT_GT(failures, 8);
}

TEST_F(Economy, ACriticalFailureOfARequestReachesItsCallbackAndLeavesTheEconomyConnected)
{
    velda5_session* alice = ConnectEconomy(SignIn("alice"));
    const velda5_economy_offer offer{"coins-100", "ref"};
    const velda5_economy_vix_discount_offer discount{"sword", "ref", 5, nullptr, 0};
    const velda5_economy_vix_playtime_event event{"arena", 1};
    // The backend's generic internal error, which would disconnect a component that asked for it.
    const auto failing = [&](const auto& method) { backend.Next(method).Fail(VELDA5_INTERNAL_ERROR); };

    failing(EconomyApi::ApplyOffers);
    EXPECT_EQ(AwaitCode(velda5_economy_apply_offer(alice, &offer, 1, &codes, CollectCode)), VELDA5_INTERNAL_ERROR);
    failing(EconomyApi::ProcessPlatformEntitlements);
    EXPECT_EQ(AwaitCode(velda5_economy_process_platform_entitlements(alice, &codes, CollectCode)),
              VELDA5_INTERNAL_ERROR);
    failing(VixEconomyApi::ApplyDiscountOffers);
    EXPECT_EQ(AwaitCode(velda5_economy_vix_apply_offer(alice, &discount, 1, &codes, CollectCode)),
              VELDA5_INTERNAL_ERROR);
    failing(VixEconomyApi::SendPlaytimeEvents);
    EXPECT_EQ(AwaitCode(velda5_economy_vix_send_playtime_events(alice, &event, 1, &codes, CollectCode)),
              VELDA5_INTERNAL_ERROR);
    failing(EconomyApi::GetTransactions);
    EXPECT_EQ(AwaitHistory(velda5_economy_get_user_transactions(alice, 0, 10, &histories, CollectHistory)).code,
              VELDA5_INTERNAL_ERROR);
    failing(EconomyApi::GetTransactionsReverse);
    EXPECT_EQ(AwaitHistory(velda5_economy_get_user_transactions_reverse(alice, 0, 10, &histories, CollectHistory)).code,
              VELDA5_INTERNAL_ERROR);

    Settle();
    EXPECT_THAT(TakeEconomy(), IsEmpty());
    EXPECT_EQ(EconomyOf(alice).GetState(), PushConnection::State::CONNECTED);
    EXPECT_THAT(TakeLines("disconnect_component"), IsEmpty());
}

TEST_F(Economy, TheHistoryIsTracedByItsTypeAloneAndTheOtherAnswersWithTheirText)
{
    velda5_session* alice = ConnectEconomy(SignIn("alice"));
    ASSERT_EQ(AwaitCode(ApplyOffer(alice, "coins-100", "first")), VELDA5_SUCCESS);
    PumpUntil([] { return !updates.empty(); });
    EXPECT_THAT(TakeLines(), Contains("Velda/Api/User/ApplyOffersResponse:"));

    EXPECT_THAT(
        AwaitHistory(velda5_economy_get_user_transactions(alice, 0, 10, &histories, CollectHistory)).transactions,
        SizeIs(1));
    EXPECT_THAT(AwaitHistory(velda5_economy_get_user_transactions_reverse(alice, 0, 10, &histories, CollectHistory))
                    .transactions,
                SizeIs(1));

    EXPECT_THAT(TakeLines("TransactionsReverseResponse"),
                ElementsAre("Velda/Api/User/GetTransactionsReverseResponse:log_empty"));
    EXPECT_THAT(TakeLines("TransactionsResponse"), ElementsAre("Velda/Api/User/GetTransactionsResponse:log_empty"));
    EXPECT_THAT(TakeLines("coins-100"), IsEmpty());
}

TEST_F(Economy, TheVixChannelOutlivesTheSessionsSignOutWhileTheEconomysDoesNot)
{
    velda5_session* alice = SignIn("alice");
    velda5_client_disconnect(alice);
    AwaitEnd(alice);
    const velda5_economy_vix_playtime_event event{"arena", 1};

    EXPECT_EQ(velda5_economy_get_user_transactions(alice, 0, 10, &histories, CollectHistory),
              VELDA5_SDK_NO_SERVICE_ENDPOINT);
    // The sign-in named the extension's endpoint, which the session keeps.
    const uint32_t started = velda5_economy_vix_send_playtime_events(alice, &event, 1, &codes, CollectCode);
    ASSERT_EQ(started, VELDA5_SUCCESS);
    AwaitCode(started);
    EXPECT_EQ(backend.CountRequests(VixEconomyApi::SendPlaytimeEvents), 1u);
}

TEST_F(Economy, AHandleThatIsNoClientsGetsTheEmptyResultOfEachExport)
{
    const velda5_economy_offer offer{"coins-100", "ref"};
    const velda5_economy_vix_discount_offer discount{"sword", "ref", 5, nullptr, 0};
    const velda5_economy_vix_playtime_event event{"arena", 1};
    const auto try_everything = [&](velda5_session* handle) {
        EXPECT_EQ(velda5_economy_connect(handle, CollectEconomyState, CollectUpdate), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_economy_disconnect(handle), VELDA5_SDK_NOT_INITIALIZED);
        velda5_economy_cleanup_connect_callbacks(handle);
        EXPECT_EQ(velda5_economy_apply_offer(handle, &offer, 1, &codes, CollectCode), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_economy_process_platform_entitlements(handle, &codes, CollectCode),
                  VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_economy_get_user_transactions(handle, 0, 1, &histories, CollectHistory),
                  VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_economy_get_user_transactions_reverse(handle, 0, 1, &histories, CollectHistory),
                  VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_economy_vix_apply_offer(handle, &discount, 1, &codes, CollectCode),
                  VELDA5_SDK_NOT_INITIALIZED);
        // Even where no event would be sent.
        EXPECT_EQ(velda5_economy_vix_send_playtime_events(handle, &event, 0, &codes, CollectCode),
                  VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_economy_get_cached_state(handle, "coins"), nullptr);
        EXPECT_EQ(velda5_economy_get_last_transaction_id(handle), 0);
        velda5_economy_user_states* states = velda5_economy_get_cached_states(handle);
        ASSERT_NE(states, nullptr);
        EXPECT_EQ(states->items, nullptr);
        EXPECT_EQ(states->count, 0u);
        velda5_release_economy_user_states(states);
        velda5_release_economy_transactions(nullptr, 3);
        velda5_release_economy_update(nullptr);
        velda5_release_economy_user_state(nullptr);
        velda5_release_economy_user_states(nullptr);
    };
    velda5_session* client = CreateClient();

    try_everything(nullptr);
    try_everything(reinterpret_cast<velda5_session*>(uintptr_t{8}));
    velda5_term();
    try_everything(client);
    EXPECT_THAT(codes, IsEmpty());
    EXPECT_THAT(histories, IsEmpty());
}

TEST_F(Economy, APushNewerThanTheConnectAnswerKeepsItsTransactionAndWhatItWrote)
{
    velda5_session* alice = ConnectEconomy(SignIn("alice"));
    ASSERT_EQ(AwaitCode(ApplyOffer(alice, "coins-100")), VELDA5_SUCCESS);
    velda5_economy_disconnect(alice);
    PumpUntilEconomy(OFFLINE);
    TakeEconomy();
    updates.clear();

    // The answer says 1 and 100 coins; the push of transaction 2, with 200 coins, comes first.
    const auto connected = backend.Next(EconomyApi::Connect).Hold();
    ASSERT_EQ(velda5_economy_connect(alice, CollectEconomyState, CollectUpdate), VELDA5_SUCCESS);
    PumpUntil([&] { return connected.HasArrived(); });
    ASSERT_EQ(AwaitCode(ApplyOffer(alice, "coins-100")), VELDA5_SUCCESS);
    PumpUntil([&] { return velda5_economy_get_last_transaction_id(alice) == 2; });
    EXPECT_THAT(updates, IsEmpty());
    connected.Release();
    PumpUntil([] { return !updates.empty(); });

    EXPECT_EQ(velda5_economy_get_last_transaction_id(alice), 2);
    EXPECT_EQ(CachedNumber(alice, "coins"), 200);
    EXPECT_EQ(updates[0].states["coins"].number, 200);
    // Transaction 2 is not taken again.
    ASSERT_EQ(AwaitCode(ApplyOffer(alice, "coins-100")), VELDA5_SUCCESS);
    PumpUntil([] { return updates.size() == 2; });
    EXPECT_THAT(IdsOf(updates[1].transactions), ElementsAre(3));
    EXPECT_EQ(CachedNumber(alice, "coins"), 300);
}

TEST_F(Economy, APushTakesOnlyTransactionsAboveTheLastIdAndTellsEachStateOnceAsItsLastItemLeftIt)
{
    velda5_session* alice = ConnectEconomy(SignIn("alice"));
    const std::string stale = "QUILL/ECONOMY,ERROR: Invalid transaction id received, ignoring.";

    PushTransactions({{5, {{"gems", 1}}}, {6, {{"gems", 2}, {"keys", 3}}}});
    PumpUntil([] { return updates.size() == 1; });
    EXPECT_THAT(IdsOf(updates[0].transactions), ElementsAre(5, 6));
    EXPECT_EQ(updates[0].transactions[0].created_at, 2000);
    EXPECT_THAT(updates[0].states, SizeIs(2));
    EXPECT_EQ(updates[0].states["gems"].number, 2);
    EXPECT_EQ(updates[0].states["gems"].text, "");
    EXPECT_EQ(updates[0].states["gems"].data_type, VELDA5_ECONOMY_DATA_TYPE_STRING);
    EXPECT_EQ(velda5_economy_get_last_transaction_id(alice), 6);

    // 6 again is dropped with its line; 7 has no items, so it is told but leaves the last id at 6.
    PushTransactions({{6, {{"lost", 9}}}, {7, {}}});
    PumpUntil([] { return updates.size() == 2; });
    EXPECT_THAT(TakeLines("Invalid transaction id"), ElementsAre(stale));
    EXPECT_THAT(IdsOf(updates[1].transactions), ElementsAre(7));
    EXPECT_THAT(updates[1].states, IsEmpty());
    EXPECT_EQ(velda5_economy_get_last_transaction_id(alice), 6);
    EXPECT_THAT(CachedStates(alice), SizeIs(2));

    PushTransactions({{7, {{"gems", 4}}}});
    PumpUntil([] { return updates.size() == 3; });
    EXPECT_THAT(IdsOf(updates[2].transactions), ElementsAre(7));
    EXPECT_EQ(velda5_economy_get_last_transaction_id(alice), 7);
    EXPECT_EQ(CachedNumber(alice, "gems"), 4);
    EXPECT_THAT(TakeLines("Invalid transaction id"), IsEmpty());
}

TEST_F(Economy, ThePlayerWhoSignsInNextSeesNothingOfThePreviousPlayersEconomy)
{
    velda5_session* client = ConnectEconomy(SignIn("alice"));
    ASSERT_EQ(AwaitCode(ApplyOffer(client, "coins-100")), VELDA5_SUCCESS);
    velda5_economy_disconnect(client);
    PumpUntilEconomy(OFFLINE);
    TakeEconomy();

    // Alice signs out while the answer to her Connect is on its way.
    const auto connected = backend.Next(EconomyApi::Connect).Hold();
    ASSERT_EQ(velda5_economy_connect(client, CollectEconomyState, CollectUpdate), VELDA5_SUCCESS);
    PumpUntil([&] { return connected.HasArrived(); });
    velda5_client_disconnect(client);
    PumpUntil([] { return economy_changes.size() == 2; });
    connected.Release();
    AwaitEnd(client);
    EXPECT_THAT(TakeEconomy(),
                ElementsAre(Change{CONNECTING}, Change{OFFLINE, VELDA5_SUCCESS, "component disconnect"}));
    EXPECT_THAT(CachedStates(client), IsEmpty());

    // The game's wish to connect stands, so Bob's economy connects by itself.
    updates.clear();
    SignIn(client, "bob");
    PumpUntil([] { return !updates.empty(); });
    EXPECT_THAT(TakeEconomy(), ElementsAre(Change{CONNECTING}, Change{ONLINE}));
    EXPECT_THAT(updates[0].states, IsEmpty());
    EXPECT_THAT(CachedStates(client), IsEmpty());
    EXPECT_EQ(velda5_economy_get_last_transaction_id(client), 0);
    const auto connects = backend.Requests(EconomyApi::Connect);
    ASSERT_THAT(connects, SizeIs(3));
    EXPECT_EQ(connects[2].message.context().data().user_identity(), "user-bob");
    EXPECT_NE(connects[2].message.configuration_context().SerializeAsString(),
              connects[1].message.configuration_context().SerializeAsString());
}

TEST_F(Economy, AConnectionGivenUpWhileConnectingRefusesAConnectUntilTheGameDisconnectsIt)
{
    struct Case
    {
        const char* what;
        const char* login;
        /// Connects, and has the connection given up before any Connect call is on its way.
        std::function<void(velda5_session* client)> give_up;
        Change offline;
    };
    const auto connect = [](velda5_session* client) {
        ASSERT_EQ(velda5_economy_connect(client, CollectEconomyState, CollectUpdate), VELDA5_SUCCESS);
    };
    const Case cases[] = {
        {"a disconnect while it waits for the layers",
         "alice",
         [&](velda5_session* client) {
             const auto layers = backend.Next(GameConfigurationApi::GetConfigurationContext).Hold();
             connect(client);
             PumpUntil([&] { return layers.HasArrived(); });
             velda5_economy_disconnect(client);
             layers.Release();
         },
         {OFFLINE, VELDA5_SUCCESS, "Disconnect"}},
        {"a disconnect while it waits for the stream's token",
         "bob",
         [&](velda5_session* client) {
             backend.SilencePushStreams(1);
             connect(client);
             PumpUntil([&] {
                 const auto streams = backend.PushStreams();
                 return !streams.empty() && streams.back().user_id == "user-bob" &&
                        EconomyOf(client).GetState() == PushConnection::State::WAITING_FOR_PUSH;
             });
             velda5_economy_disconnect(client);
         },
         {OFFLINE, VELDA5_SUCCESS, "Disconnect"}},
        {"a failed Connect call, on which the session ends the component",
         "carol",
         [&](velda5_session* client) {
             backend.Next(EconomyApi::Connect).Fail(VELDA5_UNAVAILABLE);
             connect(client);
         },
         {OFFLINE, VELDA5_SUCCESS, "component disconnect"}},
        {"a stream that is refused",
         "dave",
         [&](velda5_session* client) {
             backend.RefusePushStreams(1);
             connect(client);
         },
         {OFFLINE, VELDA5_UNAVAILABLE, "push connect failed"}},
    };

    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.what);
        velda5_session* client = SignIn(each.login);
        each.give_up(client);
        PumpUntil([] { return economy_changes.size() == 2; });
        Settle();
        EXPECT_THAT(TakeEconomy(), ElementsAre(Change{CONNECTING}, each.offline));
        EXPECT_EQ(EconomyOf(client).GetState(), PushConnection::State::DISCONNECT_PENDING);
        const std::size_t sent = backend.CountRequests(EconomyApi::Connect);

        // Refused, with nothing told and nothing sent.
        EXPECT_EQ(velda5_economy_connect(client, CollectEconomyState, CollectUpdate), VELDA5_SDK_INVALID_STATE);
        Settle();
        EXPECT_THAT(TakeEconomy(), IsEmpty());
        EXPECT_EQ(backend.CountRequests(EconomyApi::Connect), sent);

        // The game's disconnect makes it idle, and tells nothing: OFFLINE was told already.
        EXPECT_EQ(velda5_economy_disconnect(client), VELDA5_SUCCESS);
        Settle();
        EXPECT_THAT(TakeEconomy(), IsEmpty());
        EXPECT_EQ(EconomyOf(client).GetState(), PushConnection::State::DISCONNECTED);

        updates.clear();
        EXPECT_EQ(velda5_economy_connect(client, CollectEconomyState, CollectUpdate), VELDA5_SUCCESS);
        PumpUntilEconomy(ONLINE);
        EXPECT_THAT(TakeEconomy(), ElementsAre(Change{CONNECTING}, Change{ONLINE}));
        EXPECT_THAT(updates, SizeIs(1));
        EXPECT_EQ(backend.CountRequests(EconomyApi::Connect), sent + 1);

        velda5_economy_disconnect(client);
        PumpUntilEconomy(OFFLINE);
        TakeEconomy();
    }
}

TEST_F(Economy, AConnectAnswerThatFindsTheConnectionGivenUpBringsItOnlineOnlyToEndIt)
{
    velda5_session* alice = SignIn("alice");
    const auto connected = backend.Next(EconomyApi::Connect).Hold();
    ASSERT_EQ(velda5_economy_connect(alice, CollectEconomyState, CollectUpdate), VELDA5_SUCCESS);
    PumpUntil([&] { return connected.HasArrived(); });
    EXPECT_EQ(velda5_economy_disconnect(alice), VELDA5_SUCCESS);
    EXPECT_THAT(TakeEconomy(), ElementsAre(Change{CONNECTING}, Change{OFFLINE, VELDA5_SUCCESS, "Disconnect"}));

    // Refused while the answer is on its way; the first callbacks hear the rest.
    const velda5_economy_state_callback other = [](velda5_session*, uint32_t state, uint32_t, const char*) {
        ADD_FAILURE() << "a refused connect's callback was told " << state;
    };
    EXPECT_EQ(velda5_economy_connect(alice, other, nullptr), VELDA5_SDK_INVALID_STATE);
    connected.Release();
    PumpUntilEconomy(OFFLINE);
    EXPECT_THAT(TakeEconomy(),
                ElementsAre(Change{ONLINE}, Change{DISCONNECTING, VELDA5_SUCCESS, "SHOULD_BE_DISCONNECTING"},
                            Change{OFFLINE, VELDA5_SUCCESS, "service reset"}));
    // A connection that ends as soon as it is made hands the game no states.
    EXPECT_THAT(updates, IsEmpty());
    EXPECT_THAT(CachedStates(alice), IsEmpty());
    EXPECT_EQ(backend.CountRequests(EconomyApi::Disconnect), 1u);

    // It is idle now, and the game's wish ended with its disconnect.
    Settle();
    EXPECT_EQ(EconomyOf(alice).GetState(), PushConnection::State::DISCONNECTED);
    EXPECT_EQ(backend.CountRequests(EconomyApi::Connect), 1u);
    ConnectEconomy(alice);
}

TEST_F(Economy, AStreamThatCannotOpenGivesTheConnectionUpUntilTheGameDisconnectsIt)
{
    const ScopedVariable offline{"VELDA5_PUSH_TRANSPORT", "offline"};
    Restart();
    velda5_session* alice = SignIn("alice");

    // The transport contained in the library refuses at once, inside the frame that connects.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        ASSERT_EQ(velda5_economy_connect(alice, CollectEconomyState, CollectUpdate), VELDA5_SUCCESS);
        PumpUntil([] { return economy_changes.size() == 2; });
        Settle();
        EXPECT_THAT(TakeEconomy(), ElementsAre(Change{CONNECTING},
                                               Change{OFFLINE, VELDA5_SDK_NO_SERVICE_ENDPOINT, "push connect failed"}));
        EXPECT_EQ(velda5_economy_connect(alice, CollectEconomyState, CollectUpdate), VELDA5_SDK_INVALID_STATE);
        EXPECT_EQ(velda5_economy_disconnect(alice), VELDA5_SUCCESS);
        Settle();
        EXPECT_THAT(TakeEconomy(), IsEmpty());
    }
    EXPECT_EQ(backend.CountRequests(EconomyApi::Connect), 0u);
}

TEST_F(Economy, AfterACleanupTheConnectionGoesOnAndTheGameHearsNothingMore)
{
    velda5_session* alice = SignIn("alice");
    ASSERT_EQ(velda5_economy_connect(alice, CollectEconomyState, CollectUpdate), VELDA5_SUCCESS);
    PumpUntil([] { return !economy_changes.empty(); });
    velda5_economy_cleanup_connect_callbacks(alice);

    PumpUntil([&] { return EconomyOf(alice).GetState() == PushConnection::State::CONNECTED; });
    ASSERT_EQ(AwaitCode(ApplyOffer(alice, "coins-100")), VELDA5_SUCCESS);
    PumpUntil([&] { return velda5_economy_get_last_transaction_id(alice) == 1; });
    velda5_economy_disconnect(alice);
    Settle();

    EXPECT_THAT(TakeEconomy(), ElementsAre(Change{CONNECTING}));
    EXPECT_THAT(updates, IsEmpty());
}

TEST_F(Economy, ANewPushTokenConnectsTheEconomyAgainWithIt)
{
    velda5_session* alice = SignIn("alice");
    const PushComponent& push = static_cast<AuthSessionClient*>(alice)->GetPush();
    // Presence keeps the stream open while the economy waits for its layers.
    velda5_presence_connect(alice, nullptr, "");
    PumpUntil([&] { return push.IsConnected(); });
    const auto layers = backend.Next(GameConfigurationApi::GetConfigurationContext).Hold();
    ASSERT_EQ(velda5_economy_connect(alice, CollectEconomyState, CollectUpdate), VELDA5_SUCCESS);
    PumpUntil([&] { return layers.HasArrived(); });

    // A connection that has sent nothing yet goes on waiting, and its Connect carries the new token.
    backend.RenewPushTokens();
    backend.CutPush("user-alice");
    PumpUntil([&] {
        const auto streams = backend.PushStreams();
        return streams.size() == 2 && streams.back().token && push.IsConnected();
    });
    layers.Release();
    PumpUntilEconomy(ONLINE);
    EXPECT_THAT(TakeEconomy(), ElementsAre(Change{CONNECTING}, Change{ONLINE}));
    auto connects = backend.Requests(EconomyApi::Connect);
    ASSERT_THAT(connects, SizeIs(1));
    EXPECT_EQ(connects[0].message.push_token().SerializeAsString(), push.GetToken().SerializeAsString());

    // A connection made with the old token is ended and made again with the new one.
    backend.RenewPushTokens();
    backend.CutPush("user-alice");
    PumpUntil([] { return economy_changes.size() == 4; });
    EXPECT_THAT(TakeEconomy(),
                ElementsAre(Change{DISCONNECTING, VELDA5_SUCCESS, "push reconnect"},
                            Change{OFFLINE, VELDA5_SUCCESS, "service reset"}, Change{CONNECTING}, Change{ONLINE}));
    connects = backend.Requests(EconomyApi::Connect);
    ASSERT_THAT(connects, SizeIs(2));
    EXPECT_EQ(connects[1].message.push_token().SerializeAsString(), push.GetToken().SerializeAsString());
    EXPECT_NE(connects[1].message.push_token().instance_key(), connects[0].message.push_token().instance_key());
    EXPECT_EQ(backend.CountRequests(EconomyApi::Disconnect), 1u);
}

TEST_F(Economy, ANewPushTokenForgetsWhatWasPushedWhileTheEconomyWasIdle)
{
    velda5_session* alice = SignIn("alice");
    velda5_presence_connect(alice, nullptr, "");
    PumpUntil([&] {
        return static_cast<AuthSessionClient*>(alice)->GetPresence().GetState() == PushConnection::State::CONNECTED;
    });
    PushTransactions({{3, {{"gems", 1}}}});
    PumpUntil([&] { return velda5_economy_get_last_transaction_id(alice) == 3; });

    backend.RenewPushTokens();
    backend.CutPush("user-alice");
    PumpUntil([&] { return velda5_economy_get_last_transaction_id(alice) == 0; });
    EXPECT_THAT(CachedStates(alice), IsEmpty());
    EXPECT_THAT(economy_changes, IsEmpty());
}

TEST_F(Economy, AConnectOfTheSessionWhileConnectedFailsItsAssertionAndConnectsAgain)
{
    velda5_session* alice = ConnectEconomy(SignIn("alice"));
    EconomyOf(alice).OnComponentConnect();
    EXPECT_THAT(TakeAssertions(), ElementsAre("gEconomyService.getState() == STATE::DISCONNECTED"));

    PumpUntilEconomy(ONLINE);
    EXPECT_THAT(TakeEconomy(), ElementsAre(Change{CONNECTING}, Change{ONLINE}));
    EXPECT_EQ(backend.CountRequests(EconomyApi::Connect), 2u);
}

} // namespace
} // namespace Quill::Testing
