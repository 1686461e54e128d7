// The economy and its Vix extension, over one ledger per player: the player's states, and the transactions that
// changed them, numbered from 1 upward. Offers come from a small catalogue of the backend's own. Each new transaction
// is pushed to the player's stream while the player's economy is connected; Connect itself pushes nothing, as its
// answer already holds everything up to its last transaction.

#include "Errors/ErrorCode.pb.h"
#include "User/EconomyService.stub.h"
#include "User/VixEconomyApiService.stub.h"
#include "local_backend/services.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace LocalBackend {

namespace {

using namespace Velda::Api::Errors;
using namespace Velda::Api::User;
using Velda::Api::Infrastructure::Context::ConfigurationContext;
using Velda::Api::Push::PUSH_MESSAGE_TYPE_ECONOMY_USER_TRANSACTIONS_UPDATE;
namespace Vix = Velda::Api::User::Vix;

/// One change that an offer makes to a state.
struct OfferStep
{
    std::string state_uid{};
    UserStateOpType op = USER_STATE_OP_TYPE_ADD;
    /// Added or subtracted, for a number.
    int64_t amount = 0;
    /// Set, for a text; appended, for a list.
    std::string text{};
    // Picks the branch in Apply(). The op steers the result there for numbers alone; a list is
    // appended to and a text is set whatever the op.
    UserStateDataType data_type = USER_STATE_DATA_TYPE_NUMERICAL;
};

// The steps run in order, and a later one sees the states that an earlier one left.
struct Offer
{
    std::vector<OfferStep> steps;
};

/// The catalogue, which is the same for every player.
const std::map<std::string, Offer, std::less<>>& Catalogue()
{
    // Pending entries point into this map, which is static and const, so the pointers stay good.
    // Keep to one numerical SUB step per offer, on coins: Apply() takes the price on each such
    // step, so a second one would charge it twice.
    static const std::map<std::string, Offer, std::less<>> offers{
        {"coins-100", {{{.state_uid = "coins", .amount = 100}}}},
        {"sword",
         {{{.state_uid = "sword",
            .op = USER_STATE_OP_TYPE_SET,
            .text = "steel",
            .data_type = USER_STATE_DATA_TYPE_STRING}}}},
        {"shield",
         {{{.state_uid = "coins", .op = USER_STATE_OP_TYPE_SUB, .amount = 50},
           {.state_uid = "shield",
            .op = USER_STATE_OP_TYPE_SET,
            .text = "oak",
            .data_type = USER_STATE_DATA_TYPE_STRING}}}},
    };
    return offers;
}

/// The offer whose transaction the platform's entitlements make, once per player.
constexpr const char* ENTITLEMENTS_OFFER = "platform-entitlements";
// Kept out of the catalogue, so ApplyOffers() refuses this id as not found and
// ProcessPlatformEntitlements() remains the way to get the badge.
const Offer ENTITLEMENTS{{{.state_uid = "badges",
                           .op = USER_STATE_OP_TYPE_ADD,
                           .text = "founder",
                           .data_type = USER_STATE_DATA_TYPE_VECTOR_STRING}}};

// The ids in `transactions` rise by one from 1, as Write() appends them in order and nothing
// removes any. `states` is the outcome of those transactions, so change both together, as Write()
// does.
struct Ledger
{
    std::map<std::string, StateValue> states;
    std::vector<UserTransaction> transactions;
    // Set by Connect() and cleared by Disconnect(). It gates the push in Write() and nothing else:
    // offers are applied for a disconnected player too.
    bool is_connected = false;
    bool has_entitlements = false;
    /// Seconds of play, by play-time id.
    std::map<std::string, int64_t> playtime;
};

// Holds the ledgers of all players by user id. The methods authenticate first and use the id that
// this yields, so a caller reaches no ledger but its own. A ledger comes into being, empty, the
// first time it is looked up.
class Economy
{
public:
    explicit Economy(World& world) : _world(world) {}

    ConnectResponse Connect(const ConnectRequest& request, const Call& call)
    {
        const std::string caller = _world.sign_ins.Authenticate(call, request.context());
        // Checked before the ledger is touched, so a refused Connect leaves the player's
        // connection state as it was.
        if (!_world.push.IsCurrentToken(caller, request.push_token()))
            throw Refusal(FAILED_PRECONDITION, "The push token is not that of the player's stream.");
        CheckConfiguration(request.configuration_context());

        Ledger& ledger = _ledgers[caller];
        ledger.is_connected = true;
        ConnectResponse response;
        UserStates& states = *response.mutable_data();
        // Belongs to the states copied below: a client that holds this snapshot needs the
        // transactions from the next id on. It is 0 for a player without transactions.
        states.set_last_transaction_id(LastId(ledger));
        for (const auto& [uid, value] : ledger.states)
        {
            UserState& state = *states.add_items();
            state.set_state_uid(uid);
            *state.mutable_state_value() = value;
        }
        return response;
    }

    DisconnectResponse Disconnect(const DisconnectRequest& request, const Call& call)
    {
        // Just the flag goes; states and transactions stay for the next Connect.
        _ledgers[_world.sign_ins.Authenticate(call, request.context())].is_connected = false;
        return {};
    }

    ApplyOffersResponse ApplyOffers(const ApplyOffersRequest& request, const Call& call)
    {
        const std::string caller = _world.sign_ins.Authenticate(call, request.user_context());
        CheckConfiguration(request.configuration_context());
        // All offers are looked up before anything is written, so an unknown id refuses the
        // request with the ledger untouched. An offer listed twice becomes two transactions.
        std::vector<Pending> pending;
        for (const OfferListItem& item : request.offers())
            pending.push_back({item.offer_id(), item.reference_id(), &Find(item.offer_id()), {}});
        Write(caller, pending);
        return {};
    }

    ProcessPlatformEntitlementsResponse ProcessPlatformEntitlements(const ProcessPlatformEntitlementsRequest& request,
                                                                    const Call& call)
    {
        const std::string caller = _world.sign_ins.Authenticate(call, request.user_context());
        CheckConfiguration(request.configuration_context());
        // The exchange sets the flag and returns its old value, so the first call writes the
        // transaction and a repeated one succeeds without writing. It comes after the
        // configuration check, so that a refused request does not use up the one grant.
        if (!std::exchange(_ledgers[caller].has_entitlements, true))
            Write(caller, {{ENTITLEMENTS_OFFER, {}, &ENTITLEMENTS, {}}});
        return {};
    }

    // Oldest first, and from_transaction_id is itself included. With transactions 1 to 5, from 3
    // and a count of 2 give 3 and 4; the next page starts from 5. A count of 0 gives none.
    GetTransactionsResponse GetTransactions(const GetTransactionsRequest& request, const Call& call)
    {
        const Ledger& ledger = _ledgers[_world.sign_ins.Authenticate(call, request.context())];
        GetTransactionsResponse response;
        for (const UserTransaction& transaction : ledger.transactions)
        {
            if (response.transactions().transactions_size() >= request.count())
                break;
            if (transaction.id() >= request.from_transaction_id())
                *response.mutable_transactions()->add_transactions() = transaction;
        }
        return response;
    }

    /// The latest first. A `before_transaction_id` of 0 reads from the latest.
    GetTransactionsReverseResponse GetTransactionsReverse(const GetTransactionsReverseRequest& request,
                                                          const Call& call)
    {
        const Ledger& ledger = _ledgers[_world.sign_ins.Authenticate(call, request.context())];
        GetTransactionsReverseResponse response;
        // A reversed view is beyond this clang-tidy's reading of the standard library.
        // NOLINTNEXTLINE(modernize-loop-convert)
        for (auto transaction = ledger.transactions.rbegin(); transaction != ledger.transactions.rend(); ++transaction)
        {
            if (response.transactions().transactions_size() >= request.count())
                break;
            // The bound is excluded, unlike that of GetTransactions(). With transactions 1 to 5,
            // before 4 and a count of 2 give 3 and 2; passing 2, the last id received, continues
            // with 1.
            if (request.before_transaction_id() == 0 || transaction->id() < request.before_transaction_id())
                *response.mutable_transactions()->add_transactions() = *transaction;
        }
        return response;
    }

    /// Each offer's transaction carries its price and discounts; a price is paid in coins.
    Vix::ApplyDiscountOffersResponse ApplyDiscountOffers(const Vix::ApplyDiscountOffersRequest& request,
                                                         const Call& call)
    {
        const std::string caller = _world.sign_ins.Authenticate(call, request.user_context());
        CheckConfiguration(request.configuration_context());
        std::vector<Pending> pending;
        for (const Vix::DiscountOffer& offer : request.discount_offers())
        {
            // A price that is absent is refused, while an explicit 0 is accepted and costs
            // nothing. The throw comes before Write(), so one bad offer stops the whole request.
            if (!offer.has_price() || offer.price().value() < 0)
                throw Refusal(ECONOMY_VALIDATION_FAILED, "A discounted offer has a price of 0 or more.");
            std::string discounts;
            // Joined by commas without one at the end: "a" and "b" become "a,b", and no discounts
            // give an empty text, which is still recorded.
            for (const std::string& discount : offer.discounts())
                discounts += (discounts.empty() ? "" : ",") + discount;
            // The price goes in twice: as text in the extended info, for the record, and as the
            // number that Write() charges.
            pending.push_back({offer.offer().offer_id(),
                               offer.offer().reference_id(),
                               &Find(offer.offer().offer_id()),
                               {{"price", std::to_string(offer.price().value())}, {"discounts", discounts}},
                               offer.price().value()});
        }
        Write(caller, pending);
        return {};
    }

    Vix::SendPlaytimeEventsResponse SendPlaytimeEvents(const Vix::SendPlaytimeEventsRequest& request, const Call& call)
    {
        Ledger& ledger = _ledgers[_world.sign_ins.Authenticate(call, request.user_context())];
        // A pass of its own before the one that adds, so that a bad event late in the list leaves
        // no earlier one counted.
        for (const Vix::PlaytimeEvent& event : request.events())
        {
            if (event.pit_id().empty() || event.active_seconds() < 0)
                throw Refusal(INVALID_ARGUMENT, "A play-time event has an id and no negative time.");
        }
        // Events with the same id add up, within a request and across requests: 60 and then 30
        // seconds make 90.
        for (const Vix::PlaytimeEvent& event : request.events())
            ledger.playtime[event.pit_id()] += event.active_seconds();
        return {};
    }

private:
    /// A transaction to be written.
    struct Pending
    {
        std::string offer_id;
        std::string reference_id;
        // Not owned. It points at a catalogue entry or at ENTITLEMENTS, which both outlive the
        // request.
        const Offer* offer;
        std::map<std::string, std::string> extended_info;
        /// Coins to pay besides the offer's own steps.
        int64_t price = 0;
    };

    // Returns a reference into the static catalogue, so callers may keep its address.
    static const Offer& Find(const std::string& offer_id)
    {
        const auto found = Catalogue().find(offer_id);
        if (found == Catalogue().end())
            throw Refusal(ECONOMY_OFFER_NOT_FOUND, "The offer was not found.");
        return found->second;
    }

    /// The context that the game configuration service issued: the economy prices its offers by the layers.
    static void CheckConfiguration(const ConfigurationContext& context)
    {
        if (context.signature().empty())
            throw Refusal(FAILED_PRECONDITION, "The request carries no configuration context.");
    }

    // The last entry has the highest id, as transactions are appended in order. The 0 for an empty
    // ledger makes the first id 1.
    static int64_t LastId(const Ledger& ledger)
    {
        return ledger.transactions.empty() ? 0 : ledger.transactions.back().id();
    }

    static int64_t Number(const std::map<std::string, StateValue>& states, const std::string& uid)
    {
        const auto found = states.find(uid);
        return found == states.end() ? 0 : found->second.int64_value().value();
    }

    // Works out the new value without storing it. A state that the player lacks comes in as a
    // default value, so a number counts from 0. The result may be negative: Write() is what
    // refuses that.
    static StateValue Apply(const StateValue& before, const OfferStep& step, int64_t price)
    {
        StateValue after = before;
        after.set_state_own_type(USER_STATE_OWN_TYPE_BOUGHT);
        after.set_state_data_type(step.data_type);
        switch (step.data_type)
        {
        case USER_STATE_DATA_TYPE_NUMERICAL:
        {
            // Just a SUB pays the price, on top of its own amount. "shield" at a price of 30
            // changes the coins by -50 - 30 = -80; an ADD ignores the price.
            const int64_t change = step.op == USER_STATE_OP_TYPE_SUB ? -step.amount - price : step.amount;
            after.mutable_int64_value()->set_value(before.int64_value().value() + change);
            break;
        }
        case USER_STATE_DATA_TYPE_VECTOR_STRING:
            after.mutable_vector_string_value()->add_value(step.text);
            break;
        default:
            after.mutable_string_value()->set_value(step.text);
            break;
        }
        return after;
    }

    /// All of them or none: an offer that the player cannot pay for refuses the whole request.
    void Write(const std::string& user_id, const std::vector<Pending>& pending)
    {
        Ledger& ledger = _ledgers[user_id];
        // The steps work on this copy and on `update`, so a refusal thrown midway, even at the
        // last offer, leaves the ledger as it was.
        std::map<std::string, StateValue> states = ledger.states;
        UserTransactionsUpdate update;
        int64_t id = LastId(ledger);
        // Read once, so that all transactions of a request carry the same time.
        const int64_t now = Now();
        for (const Pending& each : pending)
        {
            std::vector<OfferStep> steps = each.offer->steps;
            // Apply() charges the price on a SUB step, so an offer without one for coins gets one
            // here, with an amount of 0. It goes first, so the price must be covered by what the
            // player has before the offer gives anything: "coins-100" at a price of 30 is refused
            // to a player with 0 coins.
            if (each.price > 0 && std::ranges::none_of(steps, [](const OfferStep& step) {
                    return step.state_uid == "coins" && step.op == USER_STATE_OP_TYPE_SUB;
                }))
                steps.insert(steps.begin(), {.state_uid = "coins", .op = USER_STATE_OP_TYPE_SUB});

            UserTransaction& transaction = *update.add_transactions();
            transaction.set_id(++id);
            transaction.set_offer_id(each.offer_id);
            transaction.set_reference_id(each.reference_id);
            transaction.mutable_extended_info()->insert(each.extended_info.begin(), each.extended_info.end());
            // Splits milliseconds into seconds and the rest as nanoseconds: 1500 becomes 1 second
            // and 500000000 nanoseconds.
            transaction.mutable_created_at()->set_seconds(now / 1000);
            transaction.mutable_created_at()->set_nanos(static_cast<int32_t>(now % 1000 * 1000000));
            for (const OfferStep& step : steps)
            {
                // A copy, as the entry is overwritten below while the item still needs the old
                // value. It comes from the working states, so offers in a request build on each
                // other: from 0 coins, "coins-100" and then "shield" leave 50, but the reverse
                // order is refused at -50.
                const StateValue before = states[step.state_uid];
                const StateValue after = Apply(before, step, each.price);
                // Tested after each SUB rather than at the end, so a later step that adds coins
                // cannot make up for a shortage.
                if (step.op == USER_STATE_OP_TYPE_SUB && after.int64_value().value() < 0)
                    throw Refusal(ECONOMY_DOES_NOT_HAVE_ITEM, "The player has too few " + step.state_uid + ".");
                UserTransactionItem& item = *transaction.add_transaction_items();
                item.set_state_uid(step.state_uid);
                item.set_state_op_type(step.op);
                *item.mutable_prev_value() = before;
                *item.mutable_current_value() = after;
                states[step.state_uid] = after;
            }
        }
        // From here on the request is accepted, as no refusal of its own follows. The transactions
        // are copied, not moved, because the push below still needs them.
        ledger.states = std::move(states);
        ledger.transactions.insert(ledger.transactions.end(), update.transactions().begin(),
                                   update.transactions().end());
        // Comes after the ledger is updated, so whoever reacts to the push by reading transactions
        // finds them there. One message carries all transactions of the request.
        if (ledger.is_connected)
            _world.push.PushUpdate<UserTransactionsUpdateVersion>(
                user_id, PUSH_MESSAGE_TYPE_ECONOMY_USER_TRANSACTIONS_UPDATE, update);
    }

    World& _world;
    std::map<std::string, Ledger> _ledgers;
};

} // namespace

// The handlers of both services share one Economy, so a discounted offer and a plain one change
// the same ledger. Each binding holds a share of it, which keeps it alive as long as the handlers;
// the world is held by reference and must outlive them.
void AddEconomyService(Router& router, World& world)
{
    const auto service = std::make_shared<Economy>(world);
    router.Add(EconomyApi::Connect, std::bind_front(&Economy::Connect, service));
    router.Add(EconomyApi::Disconnect, std::bind_front(&Economy::Disconnect, service));
    router.Add(EconomyApi::ApplyOffers, std::bind_front(&Economy::ApplyOffers, service));
    router.Add(EconomyApi::ProcessPlatformEntitlements,
               std::bind_front(&Economy::ProcessPlatformEntitlements, service));
    router.Add(EconomyApi::GetTransactions, std::bind_front(&Economy::GetTransactions, service));
    router.Add(EconomyApi::GetTransactionsReverse, std::bind_front(&Economy::GetTransactionsReverse, service));
    router.Add(Vix::VixEconomyApi::ApplyDiscountOffers, std::bind_front(&Economy::ApplyDiscountOffers, service));
    router.Add(Vix::VixEconomyApi::SendPlaytimeEvents, std::bind_front(&Economy::SendPlaytimeEvents, service));
}

} // namespace LocalBackend
