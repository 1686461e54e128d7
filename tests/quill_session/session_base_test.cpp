// How a session drives its components and reacts to failed calls, on a kind of session that a test steers by hand.

#include "quill_session/quill_auth_session_base.h"
#include "quill_session/service_client.h"
#include "support/backend_test.h"

#include <utility>

namespace Quill::Testing {
namespace {

using State = SessionComponentState;

/// It notes all that it is asked and told, in order.
class ManualSession final : public AuthSessionBase
{
public:
    ManualSession() : AuthSessionBase({}, "sign-in")
    {
        RegisterComponent({.connect_callback = [this] { Note("connect extra"), extra = extra_when_asked; },
                           .disconnect_callback = [this] { Note("disconnect extra"), extra = State::OFFLINE; },
                           .get_state_callback = [this] { return extra; },
                           .component_name = "extra",
                           .component_type = _q3l_session_component_type_optional});
        Initialize({});

        SetStateChangeCallback([this](VELDA5_SERVICE_STATE state, uint32_t code, const char* message) {
            Note("game " + Name(state) + (code ? ' ' + std::to_string(code) + ' ' + message : ""));
        });
        for (const std::string name : {"b", "a"})
            AddStateListener(name, [=, this](VELDA5_SERVICE_STATE state) { Note(name + " " + Name(state)); });
    }

    ErrorCode Connect()
    {
        return AuthSessionBase::Connect([] {});
    }

    void Disconnect() override {}

    using AuthSessionBase::SetServiceEndpoint;

    void SetSignedIn(bool signed_in)
    {
        auth_state.set_state(signed_in ? _authorization_state_online : _authorization_state_disconnected);
    }

    /// Runs a frame, and takes the notes since the last.
    Texts Frame()
    {
        Update();
        return std::exchange(_notes, {});
    }

    void GoOnline()
    {
        Connect();
        SetSignedIn(true);
        Frame();
    }

    State extra = State::OFFLINE;
    State extra_when_asked = State::ONLINE;
    std::function<void(const std::string& note)> on_note = [](const std::string&) {};

private:
    static std::string Name(VELDA5_SERVICE_STATE state)
    {
        return std::array{"offline", "connecting", "online", "disconnecting"}[static_cast<std::size_t>(state)];
    }

    void Note(const std::string& note)
    {
        _notes.push_back(note);
        on_note(note);
    }

    void StartConnect() override { Note("sign in"), auth_state.set_state(_authorization_state_waiting_for_eds); }
    void SignOut() override { Note("sign out"); }
    void RequestRefresh() override { Note("refresh"); }

    Texts _notes;
};

using SessionBase = LibraryTest;

TEST_F(SessionBase, OptionalComponentsFollowTheSignInAndListenersFollowTheGame)
{
    ManualSession session;
    session.extra_when_asked = State::OFFLINE;

    session.Connect();
    EXPECT_THAT(session.Frame(), ElementsAre("game connecting", "a connecting", "b connecting", "sign in"));
    EXPECT_THAT(session.Frame(), IsEmpty());

    // A component whose connect fails is asked again in every frame.
    session.RemoveStateListener("b");
    session.SetSignedIn(true);
    EXPECT_THAT(session.Frame(), ElementsAre("game online", "a online", "connect extra"));
    session.extra_when_asked = State::BUSY;
    EXPECT_THAT(session.Frame(), ElementsAre("connect extra"));
    EXPECT_THAT(session.Frame(), IsEmpty());

    session.QueueDisconnect(5, "first");
    session.QueueDisconnect(6, "second");
    EXPECT_THAT(session.Frame(),
                ElementsAre("game disconnecting 5 first", "a disconnecting", "disconnect extra", "sign out"));

    // Listeners hear nothing of the offline that a new connection passes through.
    EXPECT_EQ(session.Connect(), SUCCESS);
    EXPECT_THAT(session.Frame(), ElementsAre("game offline", "game connecting", "a connecting", "sign in"));
}

TEST_F(SessionBase, LosingTheSignInEndsTheSessionInThatFrame)
{
    ManualSession session;
    session.GoOnline();
    session.RemoveStateListener("a");
    session.RemoveStateListener("b");
    TakeLines();

    session.SetSignedIn(false);

    const std::string reason = "Mission critical components offline.";
    EXPECT_THAT(session.Frame(),
                ElementsAre("game disconnecting 103 " + reason, "game offline 103 " + reason, "disconnect extra"));
    const std::string change_line =
        "QUILL/CORE,ERROR,ERRORTAG=state_change:Backend session state changed with error code [103] and message '" +
        reason + "'";
    EXPECT_THAT(
        TakeLines(),
        ElementsAre(
            "QUILL/SESSION,ERROR,ERRORTAG=session_disconnect:session disconnected. Error code (103) and error message (" +
                reason + ")",
            "QUILL/SESSION:SESSION_SHUTDOWN", change_line,
            "QUILL/CORE:Backend session disconnected with code (103) and message (" + reason + ")", change_line));
}

TEST_F(SessionBase, ADisconnectFromAComponentsCallbackReachesTheComponentsAfterItInThatFrame)
{
    ManualSession session;
    session.on_note = [&](const std::string& note) {
        if (note == "connect extra")
            session.QueueDisconnect(5, "why");
    };
    session.Connect();
    session.SetSignedIn(true);

    EXPECT_THAT(session.Frame(),
                ElementsAre(_, _, _, "game online", "a online", "b online", "connect extra", "sign out"));
    // The next frame announces it, and disconnects those that came before.
    EXPECT_THAT(session.Frame(), ElementsAre("game disconnecting 5 why", "a disconnecting", "b disconnecting",
                                             "game offline 5 why", "a offline", "b offline", "disconnect extra"));
}

TEST_F(SessionBase, AFailedCallCostsNothingTheComponentOrTheSession)
{
    const auto ends_session = [](uint32_t code, const std::string& name) {
        return Contains("game disconnecting " + std::to_string(code) + " [" + name + "]->[why]");
    };
    const auto ends_component = ElementsAre("disconnect extra", "refresh", "connect extra");

    constexpr uint32_t CRITICAL = SDK_INTERNAL_ERROR;
    constexpr uint32_t FATAL = SDK_TIMEOUT;
    constexpr uint32_t TERMINAL = AUTHORIZATION_DOUBLE_SIGN_IN;
    constexpr uint32_t NO_CODE = 99'999;
    const struct
    {
        const char* name;
        bool force;
        uint32_t code;
        Matcher<Texts> next_frame;
    } cases[] = {
        {"sign-in", false, CRITICAL, IsEmpty()},
        {"sign-in", false, NO_CODE, IsEmpty()},
        {"sign-in", true, NO_CODE, ends_session(NO_CODE, "sign-in")},
        {"sign-in", false, FATAL, ends_session(FATAL, "sign-in")},
        {"extra", true, CRITICAL, ends_component},
        {"extra", false, FATAL, ends_component},
        {"extra", false, TERMINAL, ends_session(TERMINAL, "extra")},
        {"unregistered", true, FATAL, IsEmpty()},
        {"unregistered", false, TERMINAL, ends_session(TERMINAL, "unregistered")},
    };
    for (const auto& each : cases)
    {
        ManualSession session;
        session.GoOnline();
        session.OnRequestError(each.name, each.force, each.code, "why");
        EXPECT_THAT(session.Frame(), each.next_frame) << each.name << ' ' << each.force << ' ' << each.code;
    }
    EXPECT_THAT(
        TakeLines("disconnect_component"),
        Contains(
            "QUILL/SESSION,ERROR,ERRORTAG=disconnect_component: component extra disconnected. Error code (103) and error message ([extra]->[why])"));
}

/// A component that only asks for its channel.
class ChannelProbe final : public ServiceClientBase
{
public:
    ChannelProbe(AuthSessionBase& owner, std::string_view service_name) : ServiceClientBase(owner, service_name) {}

    /// Whether there is a channel: for an ordinary request, and for one that goes out while the session ends.
    std::pair<bool, bool> HasChannel() const { return {GetChannel().has_value(), GetChannel(true).has_value()}; }
};

TEST_F(SessionBase, AComponentHasAChannelWhileOnlineAndWhileEndingOnlyIfItAsks)
{
    ManualSession session;
    EndpointInfo endpoint;
    endpoint.set_name("known");
    endpoint.set_ip("localhost");
    endpoint.set_port(443);
    ASSERT_EQ(session.SetServiceEndpoint(endpoint), SUCCESS);
    const ChannelProbe known(session, "known");
    const ChannelProbe unknown(session, "unknown");
    const auto channels = [&] { return std::pair(known.HasChannel(), unknown.HasChannel()); };
    const auto none = std::pair(false, false);

    EXPECT_EQ(channels(), std::pair(none, none));
    session.Connect();
    EXPECT_EQ(channels(), std::pair(none, none)) << "connecting";
    session.SetSignedIn(true);
    session.Frame();
    EXPECT_EQ(channels(), std::pair(std::pair(true, true), none)) << "online";
    session.QueueDisconnect(SUCCESS, "");
    session.Frame();
    ASSERT_EQ(session.GetConnectionState(), VELDA5_SERVICE_STATE::DISCONNECTING);
    EXPECT_EQ(channels(), std::pair(std::pair(false, true), none)) << "disconnecting";
    session.Frame();
    ASSERT_EQ(session.GetConnectionState(), VELDA5_SERVICE_STATE::OFFLINE);
    EXPECT_EQ(channels(), std::pair(none, none));
}

using SessionCalls = BackendTest;

TEST_F(SessionCalls, TheOptionsChooseTheNameTheForceAndTheTraces)
{
    const auto frame_after = [&](uint32_t code, const CallOptions& options) {
        ManualSession session;
        session.GoOnline();
        backend.Next(EndpointDispatcherApi::GetEnvironmentInfo).Fail(code);
        session.Call(Channel(EndpointConfig{"", "localhost", backend.Port()}),
                     EndpointDispatcherApi::GetEnvironmentInfo, {}, {}, options);
        Settle();
        return session.Frame();
    };

    EXPECT_THAT(frame_after(INTERNAL_ERROR, {}), Contains(StartsWith("game disconnecting 13 [sign-in]")));
    EXPECT_THAT(frame_after(INTERNAL_ERROR, {.error_name = "extra"}), Contains("refresh"));
    EXPECT_THAT(frame_after(INTERNAL_ERROR, {.force = false}), IsEmpty());

    TakeLines();
    frame_after(SUCCESS, {.quiet_response = true});
    EXPECT_THAT(TakeLines("GetEnvironmentInfo"), ElementsAre(EndsWith("Request:"), EndsWith("Response:log_empty")));
}

} // namespace
} // namespace Quill::Testing
