// The exports of velda5/economy.h.

#include "velda5/economy.h"

#include "exports/callbacks.h"
#include "exports/guard.h"
#include "quill_session/component_economy/quill_session_component_economy.h"
#include "quill_session/quill_auth_session_client.h"

using namespace Quill;
using namespace vldv::converter;

namespace {

/// Runs `work` on the economy of `client`. Without such a client, the answer is `refuse`'s.
template <class Refusal, class Work>
auto GuardEconomy(velda5_session* client, const Refusal& refuse, Work&& work) noexcept
{
    return GuardSession(Client{client}, refuse, [&](AuthSessionClient& session) { return work(session.GetEconomy()); });
}

/// The same for a result that refuses by itself.
template <class Work>
auto GuardEconomy(velda5_session* client, Work&& work) noexcept
{
    using Result = std::invoke_result_t<Work&, EconomyService&>;
    return GuardEconomy(client, DefaultRefusal<Result>(), work);
}

// Into the library

EconomyOffer ToCppOffer(const velda5_economy_offer& offer)
{
    return {ToCppString(offer.offer_id), ToCppString(offer.reference_id)};
}

EconomyDiscountOffer ToCppDiscountOffer(const velda5_economy_vix_discount_offer& offer)
{
    return {.offer_id = ToCppString(offer.offer_id),
            .reference_id = ToCppString(offer.reference_id),
            .price = offer.price,
            .discounts = ToCppArray(offer.discounts, offer.discounts_count, ToCppString)};
}

EconomyPlaytimeEvent ToCppPlaytimeEvent(const velda5_economy_vix_playtime_event& event)
{
    return {ToCppString(event.pit_id), event.active_seconds};
}

// Out to the game

void FromCppStateValue(velda5_economy_state_value& record, const EconomyStateValue& value)
{
    record.state_own_type = value.state_own_type;
    record.state_data_type = value.state_data_type;
    FromCpp(&record.string_value, value.string_value);
    record.int64_value = value.int64_value;
    FromCppArray({&record.vector_string_value, &record.vector_string_value_count}, value.vector_string_value,
                 FromCppString);
}

void FromCppStringPair(velda5_economy_extended_info_entry& record, const std::pair<std::string, std::string>& pair)
{
    FromCpp(&record.key, pair.first);
    FromCpp(&record.value, pair.second);
}

void FromCppUserState(velda5_economy_user_state& record, const EconomyUserState& state)
{
    FromCpp(&record.state_uid, state.state_uid);
    FromCppStateValue(record.state_value, state.value);
}

void FromCppTransactionItem(velda5_economy_transaction_item& record, const EconomyTransactionItem& item)
{
    FromCpp(&record.state_uid, item.state_uid);
    record.state_op_type = item.state_op_type;
    FromCppStateValue(record.prev_value, item.prev_value);
    FromCppStateValue(record.current_value, item.current_value);
    FromCppArray({&record.extended_info, &record.extended_info_count}, item.extended_info, FromCppStringPair);
}

void FromCppTransaction(velda5_economy_transaction& record, const EconomyTransaction& transaction)
{
    record.id = transaction.id;
    FromCpp(&record.offer_id, transaction.offer_id);
    FromCpp(&record.reference_id, transaction.reference_id);
    FromCppArray({&record.transaction_items, &record.transaction_items_count}, transaction.items,
                 FromCppTransactionItem);
    FromCppArray({&record.extended_info, &record.extended_info_count}, transaction.extended_info, FromCppStringPair);
    record.created_at = transaction.created_at;
}

// Back from the game

void ReleaseStateValue(velda5_economy_state_value& record)
{
    FreeCString(&record.string_value);
    ReleaseArray(record.vector_string_value, record.vector_string_value_count, ReleaseCString);
}

void ReleaseUserStateFields(velda5_economy_user_state& record)
{
    FreeCString(&record.state_uid);
    ReleaseStateValue(record.state_value);
}

void ReleaseTransactionItem(velda5_economy_transaction_item& record)
{
    FreeCString(&record.state_uid);
    ReleaseStateValue(record.prev_value);
    ReleaseStateValue(record.current_value);
    ReleaseArray(record.extended_info, record.extended_info_count,
                 ReleaseCStringPair<velda5_economy_extended_info_entry>);
}

void ReleaseTransaction(velda5_economy_transaction& record)
{
    FreeCString(&record.offer_id);
    FreeCString(&record.reference_id);
    ReleaseArray(record.transaction_items, record.transaction_items_count, ReleaseTransactionItem);
    ReleaseArray(record.extended_info, record.extended_info_count,
                 ReleaseCStringPair<velda5_economy_extended_info_entry>);
}

void ReleaseUpdateFields(velda5_economy_update& record)
{
    ReleaseArray(record.transactions, record.transactions_count, ReleaseTransaction);
    ReleaseArray(record.user_states, record.user_states_count, ReleaseUserStateFields);
}

void ReleaseUserStatesFields(velda5_economy_user_states& record)
{
    ReleaseArray(record.items, record.count, ReleaseUserStateFields);
}

/// Null if there is no memory for it.
velda5_economy_user_states* MakeStates(const Vector<EconomyUserState>& states)
{
    return MakeItems(states, FromCppUserState, ReleaseUserStatesFields);
}

// The callbacks

EconomyUpdateCallback MakeUpdateThunk(velda5_session* client, velda5_economy_update_callback callback)
{
    if (!callback)
        return nullptr;
    return [client, callback](const Vector<EconomyTransaction>& transactions, const Vector<EconomyUserState>& states) {
        auto* update = MakeRecord<velda5_economy_update>(
            [&](velda5_economy_update& record) {
                FromCppArray({&record.transactions, &record.transactions_count}, transactions, FromCppTransaction);
                FromCppArray({&record.user_states, &record.user_states_count}, states, FromCppUserState);
            },
            ReleaseUpdateFields);
        // Without memory for the record, the game is not told of this one.
        if (update)
            callback(client, update);
    };
}

EconomyResultCallback MakeResultThunk(void* context, velda5_economy_result_callback callback)
{
    if (!callback)
        return nullptr;
    return [context, callback](uint32_t code) { callback(context, code); };
}

EconomyTransactionsCallback MakeTransactionsThunk(void* context, velda5_economy_transactions_callback callback)
{
    if (!callback)
        return nullptr;
    return [context, callback](const Vector<EconomyTransaction>& transactions, uint32_t code) {
        velda5_economy_transaction* records = nullptr;
        uint64_t count = 0;
        if (!TryFromCppArray(records, count, transactions, FromCppTransaction, ReleaseTransaction))
            return callback(nullptr, 0, context, OutOfMemory().code);
        callback(records, count, context, code);
    };
}

} // namespace

uint32_t velda5_economy_connect(velda5_session* client, velda5_economy_state_callback state_callback,
                                velda5_economy_update_callback update_callback)
{
    return GuardEconomy(client, [&](EconomyService& economy) {
        return static_cast<ErrorCode>(
            economy.Connect(MakeClientStateThunk(client, state_callback), MakeUpdateThunk(client, update_callback)));
    });
}

uint32_t velda5_economy_disconnect(velda5_session* client)
{
    return GuardEconomy(client, [](EconomyService& economy) { return static_cast<ErrorCode>(economy.Disconnect()); });
}

void velda5_economy_cleanup_connect_callbacks(velda5_session* client)
{
    GuardEconomy(client, [](EconomyService& economy) { economy.CleanupConnectCallbacks(); });
}

uint32_t velda5_economy_apply_offer(velda5_session* client, const velda5_economy_offer* offers, uint64_t offers_count,
                                    void* context, velda5_economy_result_callback callback)
{
    return GuardEconomy(client, [&](EconomyService& economy) {
        return static_cast<ErrorCode>(
            economy.ApplyOffers(ToCppArray(offers, offers_count, ToCppOffer), MakeResultThunk(context, callback)));
    });
}

uint32_t velda5_economy_process_platform_entitlements(velda5_session* client, void* context,
                                                      velda5_economy_result_callback callback)
{
    return GuardEconomy(client, [&](EconomyService& economy) {
        return static_cast<ErrorCode>(economy.ProcessPlatformEntitlements(MakeResultThunk(context, callback)));
    });
}

velda5_economy_user_states* velda5_economy_get_cached_states(velda5_session* client)
{
    // A holder for any handle, empty for one that is not a client's.
    return GuardEconomy(client, RefuseWithRecord<velda5_economy_user_states>{[] { return MakeStates({}); }},
                        [](EconomyService& economy) { return MakeStates(economy.GetCachedStates()); });
}

velda5_economy_user_state* velda5_economy_get_cached_state(velda5_session* client, const char* state_uid)
{
    return GuardEconomy(client, RefuseWith<velda5_economy_user_state*>{nullptr},
                        [&](EconomyService& economy) -> velda5_economy_user_state* {
                            if (!state_uid)
                                return nullptr;
                            const EconomyUserState state = economy.GetCachedState(state_uid);
                            return MakeRecord<velda5_economy_user_state>(
                                [&](velda5_economy_user_state& record) { FromCppUserState(record, state); },
                                ReleaseUserStateFields);
                        });
}

int64_t velda5_economy_get_last_transaction_id(velda5_session* client)
{
    return GuardEconomy(client, RefuseWith<int64_t>{0},
                        [](EconomyService& economy) { return economy.GetLastTransactionId(); });
}

uint32_t velda5_economy_get_user_transactions(velda5_session* client, int64_t from_transaction_id, int64_t count,
                                              void* context, velda5_economy_transactions_callback callback)
{
    return GuardEconomy(client, [&](EconomyService& economy) {
        return static_cast<ErrorCode>(
            economy.GetTransactions(from_transaction_id, count, MakeTransactionsThunk(context, callback)));
    });
}

uint32_t velda5_economy_get_user_transactions_reverse(velda5_session* client, int64_t before_transaction_id,
                                                      int64_t count, void* context,
                                                      velda5_economy_transactions_callback callback)
{
    return GuardEconomy(client, [&](EconomyService& economy) {
        return static_cast<ErrorCode>(
            economy.GetTransactionsReverse(before_transaction_id, count, MakeTransactionsThunk(context, callback)));
    });
}

uint32_t velda5_economy_vix_apply_offer(velda5_session* client, const velda5_economy_vix_discount_offer* offers,
                                        uint64_t offers_count, void* context, velda5_economy_result_callback callback)
{
    return GuardEconomy(client, [&](EconomyService& economy) {
        return static_cast<ErrorCode>(economy.VixApplyDiscountOffers(
            ToCppArray(offers, offers_count, ToCppDiscountOffer), MakeResultThunk(context, callback)));
    });
}

uint32_t velda5_economy_vix_send_playtime_events(velda5_session* client,
                                                 const velda5_economy_vix_playtime_event* events, uint64_t events_count,
                                                 void* context, velda5_economy_result_callback callback)
{
    return GuardEconomy(client, [&](EconomyService& economy) {
        return static_cast<ErrorCode>(economy.VixSendPlaytimeEvents(
            ToCppArray(events, events_count, ToCppPlaytimeEvent), MakeResultThunk(context, callback)));
    });
}

void velda5_release_economy_transactions(velda5_economy_transaction* transactions, uint64_t count)
{
    Guard([&] { ReleaseArray(transactions, count, ReleaseTransaction); });
}

void velda5_release_economy_update(velda5_economy_update* update)
{
    Guard([&] { ReleaseRecord(update, ReleaseUpdateFields); });
}

void velda5_release_economy_user_state(velda5_economy_user_state* state)
{
    Guard([&] { ReleaseRecord(state, ReleaseUserStateFields); });
}

void velda5_release_economy_user_states(velda5_economy_user_states* states)
{
    Guard([&] { ReleaseRecord(states, ReleaseUserStatesFields); });
}
