// Signalling through the exports, over the stream transport and the local backend's push service: players signal
// each other and the game server, the queue is bounded, and the component follows its session and its push stream.

#include "Facts/FactsService.stub.h"
#include "local_backend/packs.h"
#include "quill_session/quill_auth_session_client.h"
#include "quill_session/quill_session_component_push.h"
#include "support/server_test.h"
#include "velda5/signaling.h"

#include <algorithm>
#include <map>
#include <utility>

namespace Quill::Testing {
namespace {

/// A received signal, as the game reads it.
struct Received
{
    uint32_t type = 0;
    std::string message_id;
    std::string user_id_from;
    std::string data;

    friend bool operator==(const Received&, const Received&) = default;
    friend void PrintTo(const Received& signal, std::ostream* out)
    {
        *out << '{' << signal.type << ", " << signal.message_id << ", " << signal.user_id_from << ", "
             << signal.data.size() << " bytes}";
    }
};

/// What one send gave.
struct Sent
{
    uint32_t code = 0;
    std::string message_id;
};

class Signaling : public ServerTest
{
protected:
    Signaling()
    {
        changes.clear();
        arrivals = 0;
        on_state = nullptr;
        on_received = nullptr;
    }

    static void CollectClient(velda5_session* client, uint32_t state, uint32_t code, const char* message)
    {
        changes[client].push_back({state, code, message});
        if (on_state)
            on_state(client);
    }

    static void CollectServer(uint32_t state, uint32_t code, const char* message)
    {
        CollectClient(nullptr, state, code, message);
    }

    static void CountArrival()
    {
        ++arrivals;
        if (on_received)
            on_received();
    }

    static uint32_t Connect(velda5_session* client)
    {
        const velda5_signaling_connect_result result =
            velda5_client_signaling_connect(client, CollectClient, CountArrival);
        EXPECT_EQ(result.handle, result.code == VELDA5_SDK_NOT_INITIALIZED ? nullptr : client);
        return result.code;
    }

    /// A player online, whose signalling is online.
    velda5_session* SignInWithSignaling(const char* login)
    {
        velda5_session* client = SignIn(login);
        EXPECT_EQ(Connect(client), VELDA5_SUCCESS);
        PumpUntil([&] { return velda5_signaling_get_connection_state(client) == ONLINE; });
        return client;
    }

    /// The server, activated and with its signalling online, which the game asked for before the activation. Its
    /// changes are kept under a null handle.
    velda5_session* ActivateServerWithSignaling()
    {
        EXPECT_EQ(CreateServer(), VELDA5_SUCCESS);
        const velda5_signaling_connect_result result = velda5_server_signaling_connect(CollectServer, CountArrival);
        EXPECT_EQ(result.code, VELDA5_SUCCESS);
        EXPECT_NE(result.handle, nullptr);
        EXPECT_EQ(Activate(backend.OpenGameSession("map=desert")), VELDA5_SUCCESS);
        PumpUntil([&] { return velda5_signaling_get_connection_state(result.handle) == ONLINE; });
        return result.handle;
    }

    static Sent Send(velda5_session* from, const std::string& to, uint32_t type, const std::string& data)
    {
        velda5_signaling_send_result* result = velda5_signaling_send(from, to.c_str(), type, data.data(), data.size());
        Sent sent{result->code, result->message_id ? result->message_id : "(null)"};
        velda5_release_signaling_send_result(result);
        return sent;
    }

    static std::vector<Received> Pop(velda5_session* session)
    {
        velda5_signaling_event_array* array = velda5_signaling_pop_received_messages(session);
        std::vector<Received> popped;
        EXPECT_EQ(array->events == nullptr, array->count == 0);
        for (uint64_t index = 0; index < array->count; ++index)
        {
            const velda5_signaling_event& event = array->events[index];
            popped.push_back({event.type, event.message_id, event.user_id_from,
                              std::string(reinterpret_cast<const char*>(event.data), event.data_size)});
        }
        velda5_release_signaling_event_array(array);
        return popped;
    }

    /// Pumps until the session holds this many signals, and pops them.
    static std::vector<Received> AwaitSignals(velda5_session* session, uint64_t count = 1)
    {
        PumpUntil([&] { return velda5_signaling_get_received_messages_count(session) >= count; });
        return Pop(session);
    }

    const ScopedVariable transport{"VELDA5_PUSH_TRANSPORT", "stream"};

    static inline std::map<velda5_session*, Changes> changes;
    static inline int arrivals = 0;
    /// These run inside the game's callbacks.
    static inline std::function<void(velda5_session*)> on_state;
    static inline std::function<void()> on_received;
};

TEST_F(Signaling, PlayersSignalEachOtherThroughTheBackend)
{
    auto* alice = SignIn("alice");
    auto* bob = SignIn("bob");
    // Before the session's component pass, a second connect replaces the first one's callbacks.
    EXPECT_EQ(velda5_client_signaling_connect(alice, nullptr, nullptr).code, VELDA5_SUCCESS);
    EXPECT_EQ(Connect(alice), VELDA5_SUCCESS);
    EXPECT_EQ(Connect(bob), VELDA5_SUCCESS);
    EXPECT_THAT(changes, IsEmpty());
    PumpUntil([&] {
        return velda5_signaling_get_connection_state(alice) == ONLINE &&
               velda5_signaling_get_connection_state(bob) == ONLINE;
    });
    EXPECT_THAT(changes[alice], ElementsAre(Change{CONNECTING}, Change{ONLINE}));
    EXPECT_THAT(changes[bob], ElementsAre(Change{CONNECTING}, Change{ONLINE}));
    EXPECT_EQ(Connect(alice), VELDA5_SDK_INVALID_STATE);

    const std::string alice_id = velda5_client_get_velda_user_id(alice);
    const std::string bob_id = velda5_client_get_velda_user_id(bob);
    const std::string payload("offer\0sdp", 9);
    const Sent offer = Send(alice, bob_id, 7, payload);
    EXPECT_EQ(offer.code, VELDA5_SUCCESS);
    EXPECT_THAT(offer.message_id, SizeIs(36));

    EXPECT_THAT(AwaitSignals(bob), ElementsAre(Received{7, offer.message_id, alice_id, payload}));
    EXPECT_EQ(arrivals, 1);
    EXPECT_THAT(Pop(bob), IsEmpty());
    EXPECT_THAT(TakeLines("QUILL/SIGNALING"),
                ElementsAre("QUILL/SIGNALING:Push signal sent: type: 7, id: " + offer.message_id + ", to: " + bob_id +
                                ", message size: 9",
                            "QUILL/SIGNALING:Push signal received: type: 7, from: " + alice_id + ", message size: 9"));
    // Their facts carry these formats, and so the size as a 32-bit int after the texts with their terminators.
    velda5_fact_flush("signals");
    std::vector<std::pair<std::string, std::size_t>> facts;
    for (const auto& upload : backend.Requests(Velda::Api::Facts::FactsApi::WriteBinaryPackUser))
    {
        const auto& pack = upload.message;
        for (const LocalBackend::Fact& fact : LocalBackend::DecodeFacts(pack.header(), pack.entries(), pack.data()))
        {
            if (fact.format.starts_with("QUILL/SIGNALING:"))
                facts.emplace_back(fact.format, fact.arguments_size);
        }
    }
    EXPECT_THAT(facts, ElementsAre(Pair("QUILL/SIGNALING:Push signal sent: type: %d, id: %s, to: %s, message size: %d",
                                        4 + offer.message_id.size() + 1 + bob_id.size() + 1 + 4),
                                   Pair("QUILL/SIGNALING:Push signal received: type: %d, from: %s, message size: %d",
                                        4 + alice_id.size() + 1 + 4)));

    // An answer without data arrives with empty texts that are not null.
    const Sent answer = Send(bob, alice_id, VELDA5_SIGNALING_TYPE_SIGNAL_UNKNOWN, "");
    EXPECT_EQ(answer.code, VELDA5_SUCCESS);
    EXPECT_NE(answer.message_id, offer.message_id);
    EXPECT_THAT(AwaitSignals(alice), ElementsAre(Received{0, answer.message_id, bob_id, ""}));
}

TEST_F(Signaling, TheGameServerAndTwoPlayersSignalEachOther)
{
    velda5_session* server = ActivateServerWithSignaling();
    EXPECT_THAT(changes[nullptr], ElementsAre(Change{CONNECTING}, Change{ONLINE}));
    // The stream waited for the server's identity, which came with the activation.
    ASSERT_THAT(activations, SizeIs(1));
    const auto streams = backend.PushStreams();
    ASSERT_THAT(streams, SizeIs(1));
    EXPECT_EQ(streams[0].user_id, velda5_server_get_kernel_session_id_string());
    auto* alice = SignInWithSignaling("alice");
    const std::string alice_id = velda5_client_get_velda_user_id(alice);
    const std::string server_id = velda5_server_get_kernel_session_id_string();

    const Sent join = Send(alice, server_id, VELDA5_SIGNALING_TYPE_SIGNAL_P2P, "join");
    ASSERT_EQ(join.code, VELDA5_SUCCESS);
    EXPECT_THAT(AwaitSignals(server), ElementsAre(Received{1, join.message_id, alice_id, "join"}));

    // Each player gets its own signal, and only that one.
    auto* bob = SignInWithSignaling("bob");
    const std::string bob_id = velda5_client_get_velda_user_id(bob);
    const Sent welcome = Send(server, alice_id, VELDA5_SIGNALING_TYPE_SIGNAL_P2P, "welcome");
    const Sent peer = Send(server, bob_id, VELDA5_SIGNALING_TYPE_SIGNAL_P2P, "your peer is alice");
    ASSERT_EQ(welcome.code, VELDA5_SUCCESS);
    ASSERT_EQ(peer.code, VELDA5_SUCCESS);
    EXPECT_THAT(AwaitSignals(alice), ElementsAre(Received{1, welcome.message_id, server_id, "welcome"}));
    EXPECT_THAT(AwaitSignals(bob), ElementsAre(Received{1, peer.message_id, server_id, "your peer is alice"}));
    const Sent hello = Send(bob, alice_id, 1, "hello");
    EXPECT_THAT(AwaitSignals(alice), ElementsAre(Received{1, hello.message_id, bob_id, "hello"}));
    EXPECT_EQ(velda5_signaling_get_received_messages_count(server), 0u);

    // The server's handle is no client's, but reaches the server's component everywhere else.
    EXPECT_EQ(velda5_client_signaling_connect(server, CollectClient, CountArrival).code, VELDA5_SDK_NOT_INITIALIZED);
    EXPECT_EQ(velda5_signaling_disconnect(server), VELDA5_SUCCESS);
    EXPECT_THAT(changes[nullptr], ElementsAre(Change{CONNECTING}, Change{ONLINE}, Change{OFFLINE, 0, "Disconnect"}));
    EndServer();
}

TEST_F(Signaling, TheHundredAndFirstSignalEmptiesTheQueue)
{
    auto* alice = SignInWithSignaling("alice");
    auto* bob = SignInWithSignaling("bob");
    const std::string bob_id = velda5_client_get_velda_user_id(bob);

    std::vector<std::string> ids;
    for (int index = 0; index <= 100; ++index)
        ids.push_back(Send(alice, bob_id, 1, std::to_string(index)).message_id);
    PumpUntil([] { return arrivals == 101; });

    const auto popped = Pop(bob);
    ASSERT_THAT(popped, SizeIs(1));
    EXPECT_EQ(popped[0].message_id, ids.back());
    EXPECT_EQ(popped[0].data, "100");
    EXPECT_THAT(TakeLines("ERROR"),
                ElementsAre("QUILL/SIGNALING,ERROR:Too many messages already stored, wipe them out!"));
}

TEST_F(Signaling, APopThatRunsOutOfMemoryLeavesEverySignalForTheNext)
{
    auto* alice = SignInWithSignaling("alice");
    auto* bob = SignInWithSignaling("bob");
    const std::string alice_id = velda5_client_get_velda_user_id(alice);
    const std::string bob_id = velda5_client_get_velda_user_id(bob);

    // The record, its events, and the second event's first text.
    for (const std::size_t successes : {0u, 1u, 5u})
    {
        SCOPED_TRACE(successes);
        const Sent first = Send(alice, bob_id, 1, "first");
        const Sent second = Send(alice, bob_id, 2, "second");
        PumpUntil([&] { return velda5_signaling_get_received_messages_count(bob) == 2; });

        heap.FailAfter(successes);
        EXPECT_EQ(velda5_signaling_pop_received_messages(bob), nullptr);
        EXPECT_THAT(Pop(bob), ElementsAre(Received{1, first.message_id, alice_id, "first"},
                                          Received{2, second.message_id, alice_id, "second"}));
    }
}

// Whatever block fails, a send that answers null has sent nothing, so that the game may send again.
TEST_F(Signaling, ASendThatRunsOutOfMemoryHasSentNothing)
{
    constexpr std::size_t NEVER = 1'000'000'000;
    auto* alice = SignInWithSignaling("alice");
    auto* bob = SignInWithSignaling("bob");
    const std::string bob_id = velda5_client_get_velda_user_id(bob);

    for (std::size_t successes = 0;; ++successes)
    {
        SCOPED_TRACE(successes);
        ASSERT_LT(successes, 100u);
        heap.FailAfter(successes);
        velda5_signaling_send_result* result = velda5_signaling_send(alice, bob_id.c_str(), 1, "lost", 4);
        heap.FailAfter(NEVER);
        const bool answered = result != nullptr;
        velda5_release_signaling_send_result(result);

        // Signals arrive in the order they were sent, so once the next one is in, the first would be too.
        Send(alice, bob_id, 2, "next");
        const auto popped = AwaitSignals(bob, answered ? 2 : 1);
        if (answered)
        {
            EXPECT_THAT(popped, ElementsAre(Field(&Received::data, "lost"), Field(&Received::data, "next")));
            break;
        }
        EXPECT_THAT(popped, ElementsAre(Field(&Received::data, "next")));
    }
}

TEST_F(Signaling, CallbacksThatCleanUpOrDisconnectFinishSafely)
{
    auto* alice = SignInWithSignaling("alice");
    auto* bob = SignInWithSignaling("bob");
    const std::string bob_id = velda5_client_get_velda_user_id(bob);

    // The first arrival pops the signal and forgets the callbacks that are running.
    std::vector<Received> popped;
    on_received = [&] {
        popped = Pop(bob);
        velda5_signaling_cleanup_connect_callbacks(bob);
    };
    Send(alice, bob_id, 1, "first");
    PumpUntil([&] { return !popped.empty(); });
    Send(alice, bob_id, 1, "second");
    EXPECT_THAT(AwaitSignals(bob), ElementsAre(Field(&Received::data, "second")));
    EXPECT_EQ(arrivals, 1);

    // A state callback that connects anew from inside the change to offline.
    on_state = [&](velda5_session* client) {
        if (changes[client].back().state == OFFLINE)
        {
            EXPECT_EQ(Connect(client), VELDA5_SUCCESS);
        }
    };
    EXPECT_EQ(velda5_signaling_disconnect(alice), VELDA5_SUCCESS);
    EXPECT_EQ(changes[alice].back(), (Change{OFFLINE, 0, "Disconnect"}));
    PumpUntil([&] { return velda5_signaling_get_connection_state(alice) == ONLINE; });
    on_state = nullptr;
}

TEST_F(Signaling, TheComponentFollowsItsSessionAndForgetsUnreadSignals)
{
    auto* alice = SignInWithSignaling("alice");
    auto* bob = SignInWithSignaling("bob");
    const std::string bob_id = velda5_client_get_velda_user_id(bob);
    changes.clear();

    // A session that goes offline and comes back takes its signalling along, without a new connect.
    Send(alice, bob_id, 1, "lost");
    PumpUntil([&] { return velda5_signaling_get_received_messages_count(bob) == 1; });
    velda5_client_disconnect(bob);
    AwaitEnd(bob);
    EXPECT_EQ(velda5_signaling_get_received_messages_count(bob), 0u);
    SignIn(bob, "bob");
    PumpUntil([&] { return velda5_signaling_get_connection_state(bob) == ONLINE; });
    ASSERT_THAT(changes[bob], SizeIs(3));
    EXPECT_THAT(changes[bob][0].message, AnyOf("disconnect service", "disconnect component"));
    EXPECT_THAT(changes[bob], ElementsAre(Field(&Change::state, OFFLINE), Change{CONNECTING}, Change{ONLINE}));

    // The game's disconnect drops what was not read, and lasts.
    Send(alice, bob_id, 1, "unread");
    PumpUntil([&] { return velda5_signaling_get_received_messages_count(bob) == 1; });
    EXPECT_EQ(velda5_signaling_disconnect(bob), VELDA5_SUCCESS);
    EXPECT_EQ(velda5_signaling_get_received_messages_count(bob), 0u);
    EXPECT_EQ(velda5_signaling_disconnect(bob), VELDA5_SUCCESS);
    UpdateAfter(1000);
    EXPECT_EQ(velda5_signaling_get_connection_state(bob), OFFLINE);
    EXPECT_THAT(changes[bob], SizeIs(4));

    // With nobody else on it, the push stream is gone, and a send says so with a fresh id.
    const Sent refused = Send(bob, velda5_client_get_velda_user_id(alice), 1, "x");
    EXPECT_EQ(refused.code, VELDA5_SDK_INVALID_STATE);
    EXPECT_THAT(refused.message_id, SizeIs(36));
}

TEST_F(Signaling, AStreamThatComesBackCarriesOnUnlessItIsANewConnection)
{
    auto* alice = SignInWithSignaling("alice");
    auto* bob = SignInWithSignaling("bob");
    const std::string alice_id = velda5_client_get_velda_user_id(alice);
    const std::string bob_id = velda5_client_get_velda_user_id(bob);
    changes.clear();

    // With its token the stream carries on, and so does signalling, which was never told.
    const auto bob_is_back = [&] {
        return std::ranges::count(backend.PushStreams(), bob_id, &LocalBackend::PushStreamRecord::user_id) == 2 &&
               static_cast<AuthSessionClient*>(bob)->GetPush().IsConnected();
    };
    backend.CutPush(bob_id);
    PumpUntil(bob_is_back);
    const Sent again = Send(alice, bob_id, 1, "again");
    EXPECT_EQ(again.code, VELDA5_SUCCESS);
    EXPECT_THAT(AwaitSignals(bob), ElementsAre(Received{1, again.message_id, alice_id, "again"}));
    EXPECT_THAT(changes[bob], IsEmpty());

    // A new connection voids the old one: signalling ends, and comes back when the game connects it again.
    backend.RenewPushTokens();
    backend.CutPush(bob_id);
    PumpUntil([&] { return !changes[bob].empty(); });
    EXPECT_THAT(changes[bob], ElementsAre(Change{OFFLINE, 0, "push reconnect"}));
    UpdateAfter(1000);
    EXPECT_EQ(velda5_signaling_get_connection_state(bob), OFFLINE);

    EXPECT_EQ(Connect(bob), VELDA5_SUCCESS);
    PumpUntil([&] { return velda5_signaling_get_connection_state(bob) == ONLINE; });
    const Sent sent = Send(alice, bob_id, 1, "rejoined");
    EXPECT_EQ(sent.code, VELDA5_SUCCESS);
    EXPECT_THAT(AwaitSignals(bob), ElementsAre(Received{1, sent.message_id, alice_id, "rejoined"}));

    // A received callback that disconnects closes the push stream from inside the stream's own delivery; what came
    // behind the signal is dropped with the stream.
    on_received = [&] { EXPECT_EQ(velda5_signaling_disconnect(bob), VELDA5_SUCCESS); };
    Send(alice, bob_id, 1, "closing");
    Send(alice, bob_id, 1, "dropped");
    PumpUntil([&] { return changes[bob].back() == Change{OFFLINE, 0, "Disconnect"}; });
    on_received = nullptr;
    EXPECT_EQ(Connect(bob), VELDA5_SUCCESS);
    PumpUntil([&] { return velda5_signaling_get_connection_state(bob) == ONLINE; });
    const Sent back = Send(alice, bob_id, 1, "back");
    EXPECT_THAT(AwaitSignals(bob), ElementsAre(Received{1, back.message_id, alice_id, "back"}));
}

TEST_F(Signaling, BadHandlesAndArgumentsAreRefusedWithoutReadingThem)
{
    auto* alice = SignIn("alice");
    auto* stranger = reinterpret_cast<velda5_session*>(uintptr_t{8});
    for (velda5_session* handle : {static_cast<velda5_session*>(nullptr), stranger})
    {
        EXPECT_EQ(Connect(handle), VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(velda5_signaling_disconnect(handle), VELDA5_SDK_NOT_INITIALIZED);
        velda5_signaling_cleanup_connect_callbacks(handle);
        EXPECT_EQ(velda5_signaling_get_connection_state(handle), OFFLINE);
        EXPECT_EQ(velda5_signaling_get_received_messages_count(handle), 0u);
        EXPECT_THAT(Pop(handle), IsEmpty());
        const Sent sent = Send(handle, "someone", 1, "x");
        EXPECT_EQ(sent.code, VELDA5_SDK_NOT_INITIALIZED);
        EXPECT_EQ(sent.message_id, "(null)");
    }
    // No server yet.
    EXPECT_EQ(velda5_server_signaling_connect(nullptr, nullptr).code, VELDA5_SDK_NOT_INITIALIZED);

    const struct
    {
        const char* to;
        const void* data;
        uint64_t size;
        uint32_t code;
    } cases[] = {
        {nullptr, "x", 1, VELDA5_SDK_INVALID_PARAMETER},
        {"someone", nullptr, 1, VELDA5_SDK_INVALID_PARAMETER},
        // Nothing to read; the push stream is not open.
        {"someone", nullptr, 0, VELDA5_SDK_INVALID_STATE},
    };
    for (const auto& each : cases)
    {
        velda5_signaling_send_result* result = velda5_signaling_send(alice, each.to, 1, each.data, each.size);
        EXPECT_EQ(result->code, each.code);
        EXPECT_EQ(result->message_id == nullptr, each.code == VELDA5_SDK_INVALID_PARAMETER);
        velda5_release_signaling_send_result(result);
    }
    velda5_release_signaling_send_result(nullptr);
    velda5_release_signaling_event_array(nullptr);

    velda5_term();
    EXPECT_EQ(velda5_signaling_pop_received_messages(alice), nullptr);
    EXPECT_EQ(Send(alice, "someone", 1, "").code, VELDA5_SDK_NOT_INITIALIZED);
}

/// The transport that the library contains refuses every stream.
class OfflineSignaling : public Signaling
{
protected:
    const ScopedVariable offline{"VELDA5_PUSH_TRANSPORT", "offline"};
};

TEST_F(OfflineSignaling, TheDefaultTransportEndsTheWishToConnect)
{
    auto* alice = SignIn("alice");
    EXPECT_EQ(Connect(alice), VELDA5_SUCCESS);
    PumpUntil([&] { return changes[alice].size() == 2; });
    EXPECT_THAT(changes[alice], ElementsAre(Change{CONNECTING},
                                            Change{OFFLINE, VELDA5_SDK_NO_SERVICE_ENDPOINT, "push connect failed"}));
    UpdateAfter(1000);
    EXPECT_THAT(changes[alice], SizeIs(2));
    EXPECT_EQ(Connect(alice), VELDA5_SUCCESS);
}

} // namespace
} // namespace Quill::Testing
