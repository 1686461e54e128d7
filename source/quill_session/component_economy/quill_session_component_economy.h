// The economy component of a game client's session: the player's connection with the economy service, the player's
// economy states as the service last told them, and the requests of the economy and of its Vix extension. It connects
// once the game has asked for it, the session is online, the game configuration layers are ready and the session's
// push stream has its token; from then on the service pushes each new transaction of the player.

#pragma once

#include "User/EconomyContracts.pb.h"
#include "quill_session/quill_push_connection.h"
#include "quill_session/quill_session_component_push.h"
#include "quill_session/service_client.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

namespace Quill {

class AuthSessionClient;
class GameConfigurationComponent;

constexpr const char* ECONOMY_SERVICE_NAME = "Velda.Api.User.EconomyApi";
constexpr const char* VIX_ECONOMY_SERVICE_NAME = "Velda.Api.User.Vix.VixEconomyApi";

/// One state's value. The numbers are those of UserStateOwnType and UserStateDataType; the fields that the backend
/// did not set are empty.
struct EconomyStateValue
{
    uint32_t state_own_type = Velda::Api::User::USER_STATE_OWN_TYPE_DONT_HAVE;
    uint32_t state_data_type = Velda::Api::User::USER_STATE_DATA_TYPE_UNKNOWN;
    std::string string_value;
    int64_t int64_value = 0;
    Vector<std::string> vector_string_value;
};

struct EconomyUserState
{
    std::string state_uid;
    EconomyStateValue value;
};

using TextPairs = Vector<std::pair<std::string, std::string>>;

struct EconomyTransactionItem
{
    std::string state_uid;
    /// A UserStateOpType.
    uint32_t state_op_type = 0;
    EconomyStateValue prev_value;
    EconomyStateValue current_value;
    TextPairs extended_info;
};

struct EconomyTransaction
{
    int64_t id = 0;
    std::string offer_id;
    std::string reference_id;
    Vector<EconomyTransactionItem> items;
    TextPairs extended_info;
    /// Milliseconds since 1970, of whole seconds; 0 when the backend sent no time.
    int64_t created_at = 0;
};

struct EconomyOffer
{
    std::string offer_id;
    std::string reference_id;
};

struct EconomyDiscountOffer
{
    std::string offer_id;
    std::string reference_id;
    int64_t price = 0;
    Vector<std::string> discounts;
};

struct EconomyPlaytimeEvent
{
    std::string pit_id;
    int32_t active_seconds = 0;
};

using EconomyStateCallback = PushConnection::StateCallback;
/// The transactions that an update applied, in the pushed order, and the states that it changed. Both lists live for
/// the call only.
using EconomyUpdateCallback =
    std::function<void(const Vector<EconomyTransaction>& transactions, const Vector<EconomyUserState>& states)>;
/// The code of the call, as it is; 0 for success.
using EconomyResultCallback = std::function<void(uint32_t code)>;
/// The list lives for the call only; it is empty after a failure.
using EconomyTransactionsCallback = std::function<void(const Vector<EconomyTransaction>& transactions, uint32_t code)>;

/// What the exports reach. An operation that answers a code other than SUCCESS sends nothing and drops its callback;
/// one that answers SUCCESS calls it once, inside a later velda5_update() (at once when the request table is full).
class EconomyInterface
{
public:
    /// Stores both callbacks, replacing earlier ones, and the wish to connect, which the session carries out once it
    /// is online. SDK_INVALID_STATE, changing nothing, unless the connection is idle; one that was given up while it
    /// was connecting becomes idle through Disconnect() alone (or a reset).
    virtual uint32_t Connect(EconomyStateCallback stateCallback, EconomyUpdateCallback updateCallback) = 0;
    /// Forgets the wish to connect and disconnects. Always SUCCESS. The state callback hears of it, unless it was
    /// told OFFLINE already.
    virtual uint32_t Disconnect() = 0;
    virtual void CleanupConnectCallbacks() = 0;

    /// SDK_INVALID_PARAMETER for no offers, SDK_INVALID_STATE while the configuration layers are not ready,
    /// SDK_NO_SERVICE_ENDPOINT while the session is not online.
    virtual uint32_t ApplyOffers(const Vector<EconomyOffer>& offers, EconomyResultCallback done) = 0;
    virtual uint32_t ProcessPlatformEntitlements(EconomyResultCallback done) = 0;

    /// As the Connect answer and the pushes left them, in any state.
    virtual Vector<EconomyUserState> GetCachedStates() const = 0;
    /// An unknown uid has the default value: not owned, of no type.
    virtual EconomyUserState GetCachedState(const std::string& state_uid) const = 0;
    virtual int64_t GetLastTransactionId() const = 0;

    /// SDK_INVALID_PARAMETER for a negative id. The count goes as it is.
    virtual uint32_t GetTransactions(int64_t from_id, int64_t count, EconomyTransactionsCallback done) = 0;
    virtual uint32_t GetTransactionsReverse(int64_t before_id, int64_t count, EconomyTransactionsCallback done) = 0;

    /// The Vix extension, whose channel exists whenever the sign-in named its endpoint.
    virtual uint32_t VixApplyDiscountOffers(const Vector<EconomyDiscountOffer>& offers, EconomyResultCallback done) = 0;
    /// No events: SUCCESS, with nothing sent and no callback.
    virtual uint32_t VixSendPlaytimeEvents(const Vector<EconomyPlaytimeEvent>& events, EconomyResultCallback done) = 0;

protected:
    ~EconomyInterface() = default;
};

class EconomyService final : public ServiceClient, public EconomyInterface, private PushReceiver
{
public:
    EconomyService(AuthSessionClient& owner, GameConfigurationComponent& configuration);
    ~EconomyService() override;

    /// Once, as the session initialises: resets and registers the component as optional.
    void Initialize();
    /// Each frame, in every state of the session.
    void Update() { connection.Update(); }
    void Terminate() { connection.Reset(); }
    /// The session's lifecycle asks for the connection, which the game wants; outside DISCONNECTED an assertion fails
    /// first.
    void OnComponentConnect() { connection.OnComponentConnect(); }
    /// Leaves the push component, then disconnects; the session's sign-out comes this way. An answer to a Connect of a
    /// connection that has been reset since is dropped, so that nothing of one player reaches the next player of the
    /// session.
    void DisconnectWithReason(uint32_t code, const std::string& reason)
    {
        connection.DisconnectWithReason(code, reason);
    }

    PushConnection::State GetState() const { return connection.GetState(); }

    uint32_t Connect(EconomyStateCallback stateCallback, EconomyUpdateCallback updateCallback) override;
    uint32_t Disconnect() override;
    void CleanupConnectCallbacks() override;
    uint32_t ApplyOffers(const Vector<EconomyOffer>& offers, EconomyResultCallback done) override;
    uint32_t ProcessPlatformEntitlements(EconomyResultCallback done) override;
    Vector<EconomyUserState> GetCachedStates() const override;
    EconomyUserState GetCachedState(const std::string& state_uid) const override;
    int64_t GetLastTransactionId() const override { return lastTransactionId; }
    uint32_t GetTransactions(int64_t from_id, int64_t count, EconomyTransactionsCallback done) override;
    uint32_t GetTransactionsReverse(int64_t before_id, int64_t count, EconomyTransactionsCallback done) override;
    uint32_t VixApplyDiscountOffers(const Vector<EconomyDiscountOffer>& offers, EconomyResultCallback done) override;
    uint32_t VixSendPlaytimeEvents(const Vector<EconomyPlaytimeEvent>& events, EconomyResultCallback done) override;

    /// An update of push type 4, in any state.
    void OnPushTransactionsUpdate(const Velda::Api::User::UserTransactionsUpdate& update);

private:
    /// A cached value, with the id of the transaction that wrote it last (0 for a Connect answer).
    struct CachedState
    {
        EconomyStateValue value;
        int64_t written_by = 0;
    };

    void OnPushConnectFailed(uint32_t code) override { connection.OnPushConnectFailed(code); }
    void OnPushReconnected() override { connection.OnPushReconnected(); }

    bool SendConnect();
    void SendDisconnect();
    void OnConnectAnswer(const Velda::Api::User::ConnectResponse& response);
    /// After ONLINE was reported for an awaited Connect answer: the game gets every cached state.
    void OnConnected();
    void ClearCache();
    /// Either query of the history, whose request takes the id through `set_id`.
    template <class Request, class Response>
    uint32_t ReadTransactions(Method<Request, Response> method, void (Request::*set_id)(int64_t), int64_t id,
                              int64_t count, EconomyTransactionsCallback done);

    bool AreLayersReady() const;
    const Velda::Api::Infrastructure::Context::ConfigurationContext& GetConfigurationContext() const;
    /// The channel of the economy service, which exists only while the session is online.
    std::optional<Channel> GetEconomyChannel() const { return GetChannel(); }
    std::optional<Channel> GetVixChannel() const { return session.GetServiceChannel(VIX_ECONOMY_SERVICE_NAME); }

    ClientPushComponent& push;
    GameConfigurationComponent& layers;
    EconomyUpdateCallback updateCallback;
    int64_t lastTransactionId = 0;
    std::unordered_map<std::string, CachedState> cache;
    PushConnection connection;
};

// The conversions from the contract, which the exports' tests and the transaction queries share.

EconomyStateValue ToEconomyStateValue(const Velda::Api::User::StateValue& value);
EconomyTransaction ToEconomyTransaction(const Velda::Api::User::UserTransaction& transaction);

} // namespace Quill
