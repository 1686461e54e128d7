// The economy's requests on the game's behalf: offers, platform entitlements, the transaction history, and the two
// calls of the Vix extension. None of them looks at the connection's state.

#include "User/EconomyService.stub.h"
#include "User/VixEconomyApiService.stub.h"
#include "quill_session/component_economy/quill_session_component_economy.h"
#include "quill_session/component_game_configuration/quill_session_component_game_configuration.h"

namespace Quill {

using namespace Velda::Api::User;
using Velda::Api::User::Vix::ApplyDiscountOffersRequest;
using Velda::Api::User::Vix::SendPlaytimeEventsRequest;
using Velda::Api::User::Vix::VixEconomyApi;

namespace {

/// Only a fatal failure disconnects the economy.
constexpr CallOptions REQUEST_OPTIONS{.force = false};
/// The history is not written to the log.
constexpr CallOptions HISTORY_OPTIONS{.force = false, .quiet_response = true};

/// The callback with the call's code as it is.
ErrorCallback ToErrorCallback(EconomyResultCallback done)
{
    if (!done)
        return nullptr;
    return [done = std::move(done)](const Error& error) { done(error.code); };
}

template <class Response>
Vector<EconomyTransaction> ToTransactions(const Response& response)
{
    return ToVector(response.transactions().transactions(), ToEconomyTransaction);
}

/// The callback with the call's code; without memory for the list, it is told so, with no list.
ResultCallback<Vector<EconomyTransaction>> ToResultCallback(EconomyTransactionsCallback done)
{
    if (!done)
        return nullptr;
    return [done = std::move(done)](const Error& error, const Vector<EconomyTransaction>& transactions) {
        done(transactions, error.code);
    };
}

void AddOffer(OfferListItem& item, const std::string& offer_id, const std::string& reference_id)
{
    item.set_reference_id(reference_id);
    item.set_offer_id(offer_id);
}

} // namespace

uint32_t EconomyService::ApplyOffers(const Vector<EconomyOffer>& offers, EconomyResultCallback done)
{
    if (offers.empty())
        return SDK_INVALID_PARAMETER;
    if (!AreLayersReady())
        return SDK_INVALID_STATE;
    const auto channel = GetEconomyChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;

    ApplyOffersRequest request;
    *request.mutable_user_context() = GetUserContext();
    *request.mutable_configuration_context() = GetConfigurationContext();
    for (const EconomyOffer& offer : offers)
        AddOffer(*request.add_offers(), offer.offer_id, offer.reference_id);
    Call(*channel, EconomyApi::ApplyOffers, request, Deliver(ToErrorCallback(std::move(done))), REQUEST_OPTIONS);
    return SUCCESS;
}

uint32_t EconomyService::ProcessPlatformEntitlements(EconomyResultCallback done)
{
    if (!AreLayersReady())
        return SDK_INVALID_STATE;
    const auto channel = GetEconomyChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;

    ProcessPlatformEntitlementsRequest request;
    *request.mutable_user_context() = GetUserContext();
    *request.mutable_configuration_context() = GetConfigurationContext();
    Call(*channel, EconomyApi::ProcessPlatformEntitlements, request, Deliver(ToErrorCallback(std::move(done))),
         REQUEST_OPTIONS);
    return SUCCESS;
}

template <class Request, class Response>
uint32_t EconomyService::ReadTransactions(Method<Request, Response> method, void (Request::*set_id)(int64_t),
                                          int64_t id, int64_t count, EconomyTransactionsCallback done)
{
    if (id < 0)
        return SDK_INVALID_PARAMETER;
    const auto channel = GetEconomyChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;

    Request request;
    *request.mutable_context() = GetUserContext();
    (request.*set_id)(id);
    request.set_count(count);
    Call(*channel, method, request, Deliver(ToResultCallback(std::move(done)), &ToTransactions<Response>),
         HISTORY_OPTIONS);
    return SUCCESS;
}

uint32_t EconomyService::GetTransactions(int64_t from_id, int64_t count, EconomyTransactionsCallback done)
{
    return ReadTransactions(EconomyApi::GetTransactions, &GetTransactionsRequest::set_from_transaction_id, from_id,
                            count, std::move(done));
}

uint32_t EconomyService::GetTransactionsReverse(int64_t before_id, int64_t count, EconomyTransactionsCallback done)
{
    return ReadTransactions(EconomyApi::GetTransactionsReverse,
                            &GetTransactionsReverseRequest::set_before_transaction_id, before_id, count,
                            std::move(done));
}

uint32_t EconomyService::VixApplyDiscountOffers(const Vector<EconomyDiscountOffer>& offers, EconomyResultCallback done)
{
    if (offers.empty())
        return SDK_INVALID_PARAMETER;
    if (!AreLayersReady())
        return SDK_INVALID_STATE;
    const auto channel = GetVixChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;

    ApplyDiscountOffersRequest request;
    *request.mutable_user_context() = GetUserContext();
    *request.mutable_configuration_context() = GetConfigurationContext();
    for (const EconomyDiscountOffer& offer : offers)
    {
        auto& discount_offer = *request.add_discount_offers();
        AddOffer(*discount_offer.mutable_offer(), offer.offer_id, offer.reference_id);
        // Present also for 0, which differs from no price.
        discount_offer.mutable_price()->set_value(offer.price);
        for (const std::string& discount : offer.discounts)
            discount_offer.add_discounts(discount);
    }
    // Its failures reach the session under the economy's name, which is the default.
    Call(*channel, VixEconomyApi::ApplyDiscountOffers, request, Deliver(ToErrorCallback(std::move(done))),
         REQUEST_OPTIONS);
    return SUCCESS;
}

uint32_t EconomyService::VixSendPlaytimeEvents(const Vector<EconomyPlaytimeEvent>& events, EconomyResultCallback done)
{
    if (events.empty())
        return SUCCESS;
    const auto channel = GetVixChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;

    SendPlaytimeEventsRequest request;
    for (const EconomyPlaytimeEvent& event : events)
    {
        auto& sent = *request.add_events();
        sent.set_pit_id(event.pit_id);
        sent.set_active_seconds(event.active_seconds);
    }
    *request.mutable_user_context() = GetUserContext();
    Call(*channel, VixEconomyApi::SendPlaytimeEvents, request, Deliver(ToErrorCallback(std::move(done))),
         REQUEST_OPTIONS);
    return SUCCESS;
}

} // namespace Quill
