// The push component over the stream transport and the local backend's push service: the stream opens once a
// receiver wants it, updates arrive in version order, and a stream that is cut comes back.

#include "Push/Presence/Presence.pb.h"
#include "Push/PushClientMessage.pb.h"
#include "Push/PushMessageHeader.pb.h"
#include "Push/Signaling/Signaling.pb.h"
#include "grpc_light/push_stream.h"
#include "quill_session/quill_auth_session_client.h"
#include "quill_session/quill_session_component_push.h"
#include "support/backend_test.h"
#include "velda5/economy.h"
#include "velda5/presence.h"
#include "velda5/signaling.h"

#include <map>

namespace Quill::Testing {
namespace {

using namespace Velda::Api::Push;
using namespace Velda::Api::Push::Presence;
using Velda::Api::Push::Signaling::SignalingMessage;
using Velda::Api::Push::Signaling::SignalingMessageVersion;

constexpr const char* RECEIVER = "Test.Receiver";
/// How long a stream may take to bring its token: a call's time-out.
constexpr uint64_t TOKEN_TIMEOUT_MS = 15000;

/// Takes party updates in version order, user updates likewise, and signals as they come. It notes what it gets as
/// "party <id>", "user <correlation id>" and "signal <id>".
class TestReceiver final : public PushReceiver
{
public:
    explicit TestReceiver(velda5_session* client) : push(static_cast<AuthSessionClient*>(client)->GetPush())
    {
        push.AddReceiver(*this, {MakePushRoute<PresencePartyUpdateVersion>(
                                     PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, true,
                                     [this](const PresencePartyUpdate& update) { Note("party " + update.id().id()); }),
                                 MakePushRoute<PresenceUserUpdateVersion>(
                                     PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE, true,
                                     [this](const PresenceUserUpdate& update) {
                                         Note("user " + update.long_operation_result().correlation_id());
                                     }),
                                 MakePushRoute<SignalingMessageVersion>(PUSH_MESSAGE_TYPE_SIGNALING, false,
                                                                        [this](const SignalingMessage& signal) {
                                                                            Note("signal " + signal.message_id());
                                                                        })});
        push.RegisterService(RECEIVER);
    }

    ~TestReceiver() { push.RemoveReceiver(*this); }

    void OnPushConnectFailed(uint32_t code) override
    {
        Note("failed " + std::to_string(code));
        push.UnregisterService(RECEIVER);
    }

    void OnPushReconnected() override { Note(push.IsConnected() ? "reconnected" : "reconnected, not connected"); }

    Texts Take() { return std::exchange(notes, {}); }

    PushComponent& push;
    Texts notes;

private:
    void Note(std::string note) { notes.push_back(std::move(note)); }
};

PresencePartyUpdateVersion Party(int32_t version, const std::string& id)
{
    PresencePartyUpdateVersion payload;
    payload.set_version(version);
    payload.mutable_update()->mutable_id()->set_id(id);
    return payload;
}

PresenceUserUpdateVersion User(int32_t version, const std::string& correlation_id)
{
    PresenceUserUpdateVersion payload;
    payload.set_version(version);
    payload.mutable_update()->mutable_long_operation_result()->set_correlation_id(correlation_id);
    return payload;
}

SignalingMessageVersion Signal(int32_t version, const std::string& id)
{
    SignalingMessageVersion payload;
    payload.set_version(version);
    payload.mutable_update()->set_message_id(id);
    return payload;
}

/// A frame of the header's length, the header and the payload, as the backend would send it.
std::string UpdateFrame(const PushMessageHeader& header, const std::string& payload)
{
    const std::string head = header.SerializeAsString();
    std::string frame(4, '\0');
    for (std::size_t index = 0; index < 4; ++index)
        frame[index] = static_cast<char>((head.size() >> (8 * index)) & 0xFF);
    return frame + head + payload;
}

class Push : public BackendTest
{
protected:
    /// A player online, with a receiver whose stream has its token.
    TestReceiver& Connect(const char* login = "alice")
    {
        client = SignIn(login);
        receiver.emplace(client);
        PumpUntil([&] { return receiver->push.IsConnected(); });
        return *receiver;
    }

    /// Pumps until the receiver has noted this many things, and takes them.
    Texts AwaitNotes(std::size_t count)
    {
        PumpUntil([&] { return receiver->notes.size() >= count; });
        return receiver->Take();
    }

    std::vector<LocalBackend::PushStreamRecord> Streams() const { return backend.PushStreams(); }

    const ScopedVariable transport{"VELDA5_PUSH_TRANSPORT", "stream"};
    velda5_session* client = nullptr;
    std::optional<TestReceiver> receiver;
};

TEST_F(Push, TheStreamOpensForAReceiverWithTheSessionsContextAndNoHistory)
{
    client = SignIn("alice");
    UpdateAfter(100);
    EXPECT_THAT(Streams(), IsEmpty());

    receiver.emplace(client);
    PumpUntil([&] { return receiver->push.IsConnected(); });

    const auto streams = Streams();
    ASSERT_THAT(streams, SizeIs(1));
    const PushAuthorizationData& sent = streams[0].authorization;
    EXPECT_EQ(sent.generation(), 1);
    EXPECT_EQ(sent.token().ByteSizeLong(), 0);
    ASSERT_EQ(sent.versions_size(), 7);
    for (int index = 0; index < 7; ++index)
    {
        EXPECT_EQ(sent.versions(index).version_type(), index + 1);
        EXPECT_EQ(sent.versions(index).version(), 0);
    }
    EXPECT_EQ(sent.user_context().data().user_identity(), "user-alice");
    EXPECT_FALSE(sent.user_context().signature().empty());
    EXPECT_EQ(receiver->push.GetToken().SerializeAsString(), streams[0].token->SerializeAsString());
    EXPECT_THAT(TakeLines("QUILL/PUSH:ServiceToken connect received"),
                ElementsAre(HasSubstr("instance_key: " + std::to_string(streams[0].token->instance_key()))));
    EXPECT_THAT(receiver->Take(), IsEmpty());
}

TEST_F(Push, UpdatesOfAVersionedTypeArriveInVersionOrderAndSignalsAsTheyCome)
{
    Connect();
    backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, Party(2, "second"));
    backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, Party(3, "third"));
    backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE, User(1, "own"));
    backend.Push("user-alice", PUSH_MESSAGE_TYPE_SIGNALING, Signal(7, "hello"));
    backend.Push("user-alice", PUSH_MESSAGE_TYPE_SIGNALING, Signal(7, "again"));
    backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, Party(1, "first"));

    EXPECT_THAT(AwaitNotes(6),
                ElementsAre("user own", "signal hello", "signal again", "party first", "party second", "party third"));
    EXPECT_THAT(
        TakeLines("QUILL/PUSH,ERROR:PushMessage"),
        ElementsAre("QUILL/PUSH,ERROR:PushMessage update is on hold now. Waititng for version 1, received version 2.",
                    "QUILL/PUSH,ERROR:PushMessage update is on hold now. Waititng for version 1, received version 3.",
                    "QUILL/PUSH,ERROR:PushMessage update released version 2.",
                    "QUILL/PUSH,ERROR:PushMessage update released version 3."));
}

TEST_F(Push, UpdatesThatAreRepeatedMisaddressedOrDamagedAreDropped)
{
    Connect();
    backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, Party(1, "first"));
    EXPECT_THAT(AwaitNotes(1), ElementsAre("party first"));

    PushToken stranger;
    stranger.set_instance_key(receiver->push.GetToken().instance_key());
    stranger.set_user_key("another");
    PushMessageHeader header;
    *header.mutable_token() = receiver->push.GetToken();
    header.set_message_type(PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE);

    // Each is dropped with its line; the last update shows that the stream has carried on.
    const struct
    {
        std::function<void()> push;
        std::string line;
    } cases[] = {
        {[&] { backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, Party(1, "again")); },
         "QUILL/PUSH,ERROR:PushMessage update is on hold now. Waititng for version 2, received version 1."},
        {[&] { backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, Party(2, "stranger"), stranger); },
         "QUILL/PUSH,ERROR:PushMessageHeader failed token validation, ignoring this message!"},
        {[&] { backend.PushFrame("user-alice", "\xff\xff\xff\xff"); },
         "QUILL/PUSH,ERROR:PushMessageHeader parse error!"},
        {[&] { backend.PushFrame("user-alice", "\x01"); }, "QUILL/PUSH,ERROR:PushMessageHeader parse error!"},
        {[&] { backend.PushFrame("user-alice", UpdateFrame(header, "\xff")); },
         "QUILL/PUSH,ERROR:Could not parse no version update Velda.Api.Push.Presence.PresencePartyUpdateVersion"},
        {[&] { backend.Push("user-alice", PUSH_MESSAGE_TYPE_MESSAGING_USER_UPDATE, Party(2, "unknown")); },
         "QUILL/PUSH,ERROR:Unsupported PUSH_MESSAGE_TYPE_USER_SERVICE message received"},
    };
    for (const auto& each : cases)
    {
        each.push();
        PumpUntil([&] { return !TakeLines(each.line).empty(); });
    }
    EXPECT_THAT(TakeAssertions(), ElementsAre("parseResult", "parseResult"));

    backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, Party(2, "second"));
    EXPECT_THAT(AwaitNotes(1), ElementsAre("party second"));
    EXPECT_THAT(TakeLines("released"), IsEmpty());
}

TEST_F(Push, ACutStreamComesBackWithItsTokenAndCarriesOn)
{
    Connect();
    backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, Party(1, "first"));
    backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE, User(1, "own"));
    AwaitNotes(2);
    const PushToken token = receiver->push.GetToken();

    backend.CutPush("user-alice");
    PumpUntil([&] { return Streams().size() == 2 && Streams()[1].token && receiver->push.IsConnected(); });

    const PushAuthorizationData again = Streams()[1].authorization;
    EXPECT_EQ(again.generation(), 2);
    EXPECT_EQ(again.token().SerializeAsString(), token.SerializeAsString());
    EXPECT_EQ(again.versions(0).version(), 1);
    EXPECT_EQ(again.versions(1).version(), 1);
    EXPECT_EQ(again.versions(2).version(), 0);

    backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, Party(2, "second"));
    EXPECT_THAT(AwaitNotes(1), ElementsAre("party second"));
    EXPECT_THAT(TakeLines("QUILL/PUSH:OnDisconnectedWithError"), ElementsAre("QUILL/PUSH:OnDisconnectedWithError 14."));
}

TEST_F(Push, ANewTokenTellsTheReceiversOnceTheStreamIsConnected)
{
    Connect();
    backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, Party(1, "first"));
    AwaitNotes(1);

    backend.RenewPushTokens();
    backend.CutPush("user-alice");
    EXPECT_THAT(AwaitNotes(1), ElementsAre("reconnected"));
    EXPECT_NE(receiver->push.GetToken().instance_key(), Streams()[0].token->instance_key());

    // The versions count on: the backend was told of them.
    backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, Party(2, "second"));
    EXPECT_THAT(AwaitNotes(1), ElementsAre("party second"));
}

TEST_F(Push, AFailedReconnectionStartsAfreshAndTellsTheReceiversOfTheNewToken)
{
    Connect();
    backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, Party(1, "first"));
    AwaitNotes(1);

    backend.RefusePushStreams(1);
    backend.CutPush("user-alice");
    EXPECT_THAT(AwaitNotes(1), ElementsAre("reconnected"));

    const auto streams = Streams();
    ASSERT_THAT(streams, SizeIs(3));
    EXPECT_FALSE(streams[1].token);
    EXPECT_EQ(streams[2].authorization.token().ByteSizeLong(), 0);
    EXPECT_EQ(streams[2].authorization.versions(1).version(), 0);

    backend.Push("user-alice", PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, Party(1, "anew"));
    EXPECT_THAT(AwaitNotes(1), ElementsAre("party anew"));
}

TEST_F(Push, AStreamThatIsRefusedTellsTheReceiversWhichLeave)
{
    backend.RefusePushStreams(1);
    client = SignIn("alice");
    receiver.emplace(client);
    EXPECT_THAT(AwaitNotes(1), ElementsAre("failed 14"));
    UpdateAfter(100);
    EXPECT_EQ(receiver->push.GetState(), PushComponent::_push_state_disconnected);
    EXPECT_THAT(Streams(), SizeIs(1));
}

TEST_F(Push, AServerWhoseCertificateIsNotForTheEndpointsHostIsRefused)
{
    // The certificate names only "localhost".
    EditNextSignIn([](auto& data) {
        for (auto& endpoint : *data.mutable_endpoints())
        {
            if (endpoint.name() == PUSH_SERVICE_NAME)
                endpoint.set_ip("127.0.0.1");
        }
    });
    client = SignIn("alice");
    receiver.emplace(client);
    EXPECT_THAT(AwaitNotes(1), ElementsAre("failed 14"));
    // The server may have finished its side of the handshake, but it was told nothing.
    for (const auto& stream : Streams())
        EXPECT_EQ(stream.authorization.ByteSizeLong(), 0);
}

/// What the state callbacks of the components that receive push were told, by component.
std::map<std::string, Changes> told;

template <const char* Component>
void Tell(velda5_session* /*client*/, uint32_t state, uint32_t code, const char* message)
{
    told[Component].push_back({state, code, message});
}

constexpr char ECONOMY[] = "economy";
constexpr char PRESENCE[] = "presence";
constexpr char SIGNALLING[] = "signalling";

TEST_F(Push, AStreamThatBringsNoTokenFailsAfterTheCallTimeOutAsARefusedOneDoes)
{
    told.clear();
    backend.SilencePushStreams(1);
    client = SignIn("alice");
    velda5_presence_connect(client, Tell<PRESENCE>, "");
    ASSERT_EQ(velda5_economy_connect(client, Tell<ECONOMY>, nullptr), VELDA5_SUCCESS);
    ASSERT_EQ(velda5_client_signaling_connect(client, Tell<SIGNALLING>, nullptr).code, VELDA5_SUCCESS);
    const PushComponent& push = static_cast<AuthSessionClient*>(client)->GetPush();
    // The server has taken the authorization data, and says nothing.
    PumpUntil([&] { return !Streams().empty() && !Streams()[0].user_id.empty() && told.size() == 3; });
    Settle();

    UpdateAfter(TOKEN_TIMEOUT_MS - 1);
    EXPECT_EQ(push.GetState(), PushComponent::_push_state_connecting);
    UpdateAfter(1);
    const Changes failed{Change{CONNECTING}, Change{OFFLINE, VELDA5_DEADLINE_EXCEEDED, "push connect failed"}};
    EXPECT_THAT(told, ElementsAre(Pair(ECONOMY, failed), Pair(PRESENCE, failed), Pair(SIGNALLING, failed)));
    EXPECT_EQ(push.GetState(), PushComponent::_push_state_disconnected);
    EXPECT_THAT(TakeLines("QUILL/PUSH:OnDisconnectedWithError"), ElementsAre("QUILL/PUSH:OnDisconnectedWithError 4."));
    // The connection is ended on the wire too.
    WaitUntil([&] { return !Streams()[0].is_open; });
    told.clear();
}

TEST_F(Push, AStreamWithItsTokenOutlivesTheTimeOutAndASilentReconnectionStartsAfresh)
{
    Connect();
    UpdateAfter(TOKEN_TIMEOUT_MS);
    UpdateAfter(TOKEN_TIMEOUT_MS);
    EXPECT_TRUE(receiver->push.IsConnected());
    EXPECT_TRUE(Streams()[0].is_open);

    // Each connection has the time-out of its own, from its start.
    backend.SilencePushStreams(1);
    backend.CutPush("user-alice");
    PumpUntil([&] { return Streams().size() == 2 && !Streams()[1].user_id.empty(); });
    UpdateAfter(TOKEN_TIMEOUT_MS - 1);
    EXPECT_EQ(receiver->push.GetState(), PushComponent::_push_state_reconnecting);
    UpdateAfter(1);
    EXPECT_THAT(AwaitNotes(1), ElementsAre("reconnected"));
    EXPECT_THAT(Streams(), SizeIs(3));
    EXPECT_THAT(TakeLines("QUILL/PUSH:OnDisconnectedWithError"),
                ElementsAre("QUILL/PUSH:OnDisconnectedWithError 14.", "QUILL/PUSH:OnDisconnectedWithError 4."));
}

TEST_F(Push, AFrameAboveTheLimitEndsTheStream)
{
    Connect();
    const std::string prefix("\0\0\x40\0\x01", 5);
    backend.PushRaw("user-alice", prefix);
    PumpUntil([&] { return !TakeLines("QUILL/PUSH:OnDisconnectedWithError 105.").empty(); });
    PumpUntil([&] { return Streams().size() == 2 && receiver->push.IsConnected(); });
}

TEST_F(Push, MessagesGoUpOnlyWhileConnected)
{
    client = SignIn("alice");
    receiver.emplace(client);
    PushClientMessage message;
    message.set_message_type(PUSH_CLIENT_MESSAGE_TYPE_SIGNALING);
    message.mutable_signal()->set_user_id_to("user-bob");
    const std::string bytes = message.SerializeAsString();
    const auto send = [&] { return receiver->push.Send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); };

    EXPECT_EQ(send(), VELDA5_SDK_INVALID_STATE);
    PumpUntil([&] { return receiver->push.IsConnected(); });
    EXPECT_EQ(send(), VELDA5_SUCCESS);
    PumpUntil([&] { return !Streams()[0].upstream.empty(); });
    EXPECT_THAT(Streams()[0].upstream, ElementsAre(bytes));
}

TEST_F(Push, SigningOutClosesTheStream)
{
    Connect();
    velda5_client_disconnect(client);
    AwaitEnd(client);
    WaitUntil([&] { return !Streams()[0].is_open; });
    EXPECT_EQ(receiver->push.GetState(), PushComponent::_push_state_disconnected);
}

class OfflinePush : public BackendTest
{};

TEST_F(OfflinePush, EveryConnectionIsRefusedAndTheReceiversAreTold)
{
    velda5_session* alice = SignIn("alice");
    TestReceiver receiver(alice);
    UpdateAfter(100);
    UpdateAfter(100);
    EXPECT_THAT(receiver.Take(), ElementsAre("failed 121"));

    // Until it asks again.
    receiver.push.RegisterService(RECEIVER);
    UpdateAfter(100);
    EXPECT_THAT(receiver.Take(), ElementsAre("failed 121"));
    EXPECT_EQ(receiver.push.GetState(), PushComponent::_push_state_disconnected);
    EXPECT_EQ(receiver.push.Send(nullptr, 0), VELDA5_SDK_INVALID_STATE);
}

TEST_F(OfflinePush, TheOfflineStreamAnswersNoServiceEndpointAndTheRegistryKeepsItsOwn)
{
    const auto ignore_data = [](const uint8_t*, uint64_t) {};
    const auto ignore_end = [](uint32_t) {};
    const auto stream = OpenStream(ignore_data, ignore_end);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Connect({}, "any"), VELDA5_SDK_NO_SERVICE_ENDPOINT);
    EXPECT_EQ(stream->Send(nullptr, 0), VELDA5_SDK_NO_SERVICE_ENDPOINT);

    OfflinePushStream stranger(ignore_data, ignore_end);
    CloseStream(std::shared_ptr<PushStream>(&stranger, [](PushStream*) {}));
    CloseStream(stream);

    velda5_term();
    EXPECT_FALSE(OpenStream(ignore_data, ignore_end));
}

} // namespace
} // namespace Quill::Testing
