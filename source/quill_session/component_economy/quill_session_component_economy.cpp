// The economy connection's two calls, the cache of the player's states, the pushed transactions, and the component's
// place in its session.

#include "quill_session/component_economy/quill_session_component_economy.h"

#include "User/EconomyService.stub.h"
#include "quill_data_types/quill_time.h"
#include "quill_os/quill_log.h"
#include "quill_session/component_game_configuration/quill_session_component_game_configuration.h"
#include "quill_session/quill_auth_session_client.h"

namespace Quill {

using namespace Velda::Api::User;
using Velda::Api::Infrastructure::Context::ConfigurationContext;
using Velda::Api::Push::PUSH_MESSAGE_TYPE_ECONOMY_USER_TRANSACTIONS_UPDATE;
// The session has a ConnectRequest of its own.
using EconomyConnectRequest = Velda::Api::User::ConnectRequest;

namespace {

constexpr std::size_t CACHE_BUCKETS = 8;

TextPairs ToTextPairs(const google::protobuf::Map<std::string, std::string>& map)
{
    TextPairs pairs;
    pairs.reserve(map.size());
    for (const auto& [key, value] : map)
        pairs.emplace_back(key, value);
    return pairs;
}

EconomyTransactionItem ToEconomyTransactionItem(const UserTransactionItem& item)
{
    return {.state_uid = item.state_uid(),
            .state_op_type = static_cast<uint32_t>(item.state_op_type()),
            .prev_value = ToEconomyStateValue(item.prev_value()),
            .current_value = ToEconomyStateValue(item.current_value()),
            .extended_info = ToTextPairs(item.extended_info())};
}

} // namespace

EconomyStateValue ToEconomyStateValue(const StateValue& value)
{
    // The member that is set counts, whatever the data type says.
    EconomyStateValue converted;
    converted.state_own_type = static_cast<uint32_t>(value.state_own_type());
    converted.state_data_type = static_cast<uint32_t>(value.state_data_type());
    if (value.has_string_value())
        converted.string_value = value.string_value().value();
    if (value.has_int64_value())
        converted.int64_value = value.int64_value().value();
    if (value.has_vector_string_value())
        converted.vector_string_value =
            ToVector(value.vector_string_value().value(), [](const std::string& text) { return text; });
    return converted;
}

EconomyTransaction ToEconomyTransaction(const UserTransaction& transaction)
{
    return {.id = transaction.id(),
            .offer_id = transaction.offer_id(),
            .reference_id = transaction.reference_id(),
            .items = ToVector(transaction.transaction_items(), ToEconomyTransactionItem),
            .extended_info = ToTextPairs(transaction.extended_info()),
            // Whole seconds: the nanoseconds are dropped.
            .created_at = transaction.has_created_at() ? SecondsToMs(transaction.created_at().seconds()) : 0};
}

EconomyService::EconomyService(AuthSessionClient& owner, GameConfigurationComponent& configuration)
    : ServiceClient(owner, ECONOMY_SERVICE_NAME),
      push(owner.GetPush()),
      layers(configuration),
      cache(CACHE_BUCKETS),
      connection(push, ECONOMY_SERVICE_NAME,
                 {.wait_ready = [this] { return layers.EnsureInitialized(); },
                  .is_ready = [this] { return AreLayersReady(); },
                  .send_connect = [this] { return SendConnect(); },
                  .send_disconnect = [this] { SendDisconnect(); },
                  .forget = [this] { ClearCache(); },
                  .connected = [this] { OnConnected(); },
                  .idle_assertion = "gEconomyService.getState() == STATE::DISCONNECTED"})
{
    session.RegisterService(VIX_ECONOMY_SERVICE_NAME);
    push.AddReceiver(*this, {MakePushRoute<UserTransactionsUpdateVersion>(
                                PUSH_MESSAGE_TYPE_ECONOMY_USER_TRANSACTIONS_UPDATE, true,
                                [this](const UserTransactionsUpdate& update) { OnPushTransactionsUpdate(update); })});
}

EconomyService::~EconomyService()
{
    push.RemoveReceiver(*this);
}

void EconomyService::Initialize()
{
    connection.Reset();
    session.RegisterComponent({.connect_callback = [this] { OnComponentConnect(); },
                               .disconnect_callback = [this] { connection.OnComponentDisconnect(); },
                               .get_state_callback = [this] { return connection.GetComponentState(); },
                               .component_name = ECONOMY_SERVICE_NAME,
                               .component_type = _q3l_session_component_type_optional});
}

bool EconomyService::AreLayersReady() const
{
    return layers.IsReady();
}

const ConfigurationContext& EconomyService::GetConfigurationContext() const
{
    return layers.GetCachedContext();
}

uint32_t EconomyService::Connect(EconomyStateCallback stateCallback, EconomyUpdateCallback update)
{
    // A connection that was given up while connecting is not idle either: it stays so until the game disconnects
    // again, which makes it idle without a report, as OFFLINE was told already. So Want() never starts one over here.
    if (connection.GetState() != PushConnection::State::DISCONNECTED)
        return SDK_INVALID_STATE;
    connection.SetStateCallback(std::move(stateCallback));
    updateCallback = std::move(update);
    connection.Want();
    return SUCCESS;
}

uint32_t EconomyService::Disconnect()
{
    connection.Unwant();
    connection.DisconnectWithReason(SUCCESS, "Disconnect");
    return SUCCESS;
}

void EconomyService::CleanupConnectCallbacks()
{
    connection.ClearStateCallback();
    updateCallback = nullptr;
}

bool EconomyService::SendConnect()
{
    const auto channel = GetEconomyChannel();
    if (!channel)
        return false;

    EconomyConnectRequest request;
    *request.mutable_context() = GetUserContext();
    *request.mutable_push_token() = push.GetToken();
    *request.mutable_configuration_context() = GetConfigurationContext();
    Call(*channel, EconomyApi::Connect, request,
         connection.ConnectRoutines<ConnectResponse>(
             [this](const ConnectResponse& response) { OnConnectAnswer(response); }));
    return true;
}

void EconomyService::SendDisconnect()
{
    const auto channel = GetEconomyChannel();
    if (!channel)
        return;

    DisconnectRequest request;
    *request.mutable_context() = GetUserContext();
    Call(*channel, EconomyApi::Disconnect, request, connection.DisconnectRoutines<DisconnectResponse>());
}

void EconomyService::OnConnectAnswer(const ConnectResponse& response)
{
    const UserStates& states = response.data();
    // A transaction pushed before the answer may be newer than the answer: what it wrote stands.
    for (const UserState& state : states.items())
    {
        CachedState& cached = cache[state.state_uid()];
        if (cached.written_by <= states.last_transaction_id())
            cached = {ToEconomyStateValue(state.state_value()), 0};
    }
    lastTransactionId = std::max(lastTransactionId, states.last_transaction_id());
}

void EconomyService::OnConnected()
{
    if (const EconomyUpdateCallback callback = updateCallback)
        callback({}, GetCachedStates());
}

void EconomyService::OnPushTransactionsUpdate(const UserTransactionsUpdate& update)
{
    Vector<EconomyTransaction> accepted;
    std::unordered_map<std::string, EconomyStateValue> changed(CACHE_BUCKETS);
    for (const UserTransaction& transaction : update.transactions())
    {
        if (lastTransactionId >= transaction.id())
        {
            q3l_log("QUILL/ECONOMY,ERROR: Invalid transaction id received, ignoring.");
            continue;
        }
        EconomyTransaction converted = ToEconomyTransaction(transaction);
        for (const EconomyTransactionItem& item : converted.items)
        {
            changed[item.state_uid] = item.current_value;
            cache[item.state_uid] = {item.current_value, converted.id};
            // Inside the loop: a transaction without items leaves the last id as it is.
            lastTransactionId = converted.id;
        }
        accepted.push_back(std::move(converted));
    }

    if (!updateCallback || !connection.IsConnected() || accepted.empty())
        return;
    Vector<EconomyUserState> states;
    states.reserve(changed.size());
    for (auto& [uid, value] : changed)
        states.push_back({uid, std::move(value)});
    // The callback may replace or drop the one that runs.
    const EconomyUpdateCallback callback = updateCallback;
    callback(accepted, states);
}

Vector<EconomyUserState> EconomyService::GetCachedStates() const
{
    Vector<EconomyUserState> states;
    states.reserve(cache.size());
    for (const auto& [uid, cached] : cache)
        states.push_back({uid, cached.value});
    return states;
}

EconomyUserState EconomyService::GetCachedState(const std::string& state_uid) const
{
    const auto found = cache.find(state_uid);
    return {state_uid, found == cache.end() ? EconomyStateValue{} : found->second.value};
}

void EconomyService::ClearCache()
{
    lastTransactionId = 0;
    cache = std::unordered_map<std::string, CachedState>(CACHE_BUCKETS);
}

} // namespace Quill
