// A player's session and its connected components, as the game hears of them: the order in which the components are
// connected, disconnected and ended, and what each is told when the session or its push stream goes away.

#include "support/backend_test.h"
#include "velda5/economy.h"
#include "velda5/presence.h"
#include "velda5/session_control.h"
#include "velda5/signaling.h"

#include <array>

namespace Quill::Testing {
namespace {

/// What the session and its components were told, in order: "presence connecting", "economy offline 0 service reset".
Texts heard;
/// Runs inside each callback, with what it was told.
std::function<void(velda5_session* client, const std::string& note)> on_heard;

void Hear(velda5_session* client, const char* who, uint32_t state, uint32_t code, const char* message)
{
    static constexpr std::array NAMES{"offline", "connecting", "online", "disconnecting"};
    std::string note = std::string(who) + ' ' + NAMES.at(state);
    if (code != VELDA5_SUCCESS || *message)
        note += ' ' + std::to_string(code) + ' ' + message;
    heard.push_back(note);
    if (on_heard)
        on_heard(client, note);
}

void HearSignaling(velda5_session* client, uint32_t state, uint32_t code, const char* message)
{
    Hear(client, "signaling", state, code, message);
}

void HearEconomy(velda5_session* client, uint32_t state, uint32_t code, const char* message)
{
    Hear(client, "economy", state, code, message);
}

void HearPresence(velda5_session* client, uint32_t state, uint32_t code, const char* message)
{
    Hear(client, "presence", state, code, message);
}

void HearSessionControl(velda5_session* client, uint32_t state, uint32_t code, const char* message)
{
    Hear(client, "session control", state, code, message);
}

class ClientSession : public BackendTest
{
protected:
    ClientSession()
    {
        heard.clear();
        on_heard = nullptr;
        on_change = [](velda5_session* client, const Change& change) {
            Hear(client, "session", change.state, change.code, change.message.c_str());
        };
    }

    ~ClientSession() override
    {
        heard.clear();
        on_heard = nullptr;
    }

    /// The game asks for the three components that follow the push stream, in the reverse of the session's order.
    static void WantPushedComponents(velda5_session* client)
    {
        velda5_presence_connect(client, HearPresence, "static");
        EXPECT_EQ(velda5_economy_connect(client, HearEconomy, nullptr), VELDA5_SUCCESS);
        EXPECT_EQ(velda5_client_signaling_connect(client, HearSignaling, nullptr).code, VELDA5_SUCCESS);
    }

    /// Until the three are online.
    static void PumpUntilPushedComponentsOnline()
    {
        PumpUntil([] {
            return std::ranges::count_if(heard, [](const std::string& note) {
                       return note == "signaling online" || note == "economy online" || note == "presence online";
                   }) == 3;
        });
        Settle();
    }

    const ScopedVariable transport{"VELDA5_PUSH_TRANSPORT", "stream"};
};

TEST_F(ClientSession, ItsComponentsConnectDisconnectAndEndInTheSessionsOrder)
{
    velda5_session* alice = CreateClient();
    WantPushedComponents(alice);
    ASSERT_EQ(velda5_session_control_connect(alice, HearSessionControl), VELDA5_SUCCESS);
    ASSERT_EQ(velda5_client_connect_developer(alice, "alice"), VELDA5_SUCCESS);
    PumpUntilPushedComponentsOnline();

    // The components are asked in the frame in which the session is online; each is online once its stream or its
    // call has answered, the signalling component first, as it has no call.
    ASSERT_THAT(heard, SizeIs(9));
    EXPECT_THAT(Texts(heard.begin(), heard.begin() + 7),
                ElementsAre("session connecting", "session online", "session control online", "signaling connecting",
                            "economy connecting", "presence connecting", "signaling online"));
    heard.clear();

    velda5_client_disconnect(alice);
    PumpUntilState(alice, OFFLINE);
    EXPECT_THAT(heard,
                ElementsAre("session disconnecting 0 Disconnect called", "session control offline",
                            "signaling offline 0 disconnect component", "economy disconnecting 0 component disconnect",
                            "presence disconnecting 0 component disconnect", "economy offline 0 service reset",
                            "presence offline 0 service reset", "session offline"));

    // Each is still wanted, and comes back with the session.
    ASSERT_EQ(velda5_client_connect_developer(alice, "alice"), VELDA5_SUCCESS);
    PumpUntilPushedComponentsOnline();
    heard.clear();
    velda5_term();
    EXPECT_THAT(heard, ElementsAre("signaling offline 0 term", "economy offline 0 service reset",
                                   "presence offline 0 service reset", "session control offline"));
}

TEST_F(ClientSession, ADisconnectThatAComponentsCallbackAsksForReachesTheRestOfTheComponentsInThatFrame)
{
    velda5_session* alice = CreateClient();
    EXPECT_EQ(velda5_client_signaling_connect(alice, HearSignaling, nullptr).code, VELDA5_SUCCESS);
    on_heard = [](velda5_session* client, const std::string& note) {
        if (note == "signaling connecting")
            velda5_client_disconnect(client);
    };
    ASSERT_EQ(velda5_client_connect_developer(alice, "alice"), VELDA5_SUCCESS);
    PumpUntil([] { return heard.size() >= 3; });

    // The sign-in, which comes after the signalling component, is ended in that frame too, and tells the component.
    EXPECT_THAT(heard, ElementsAre("session connecting", "session online", "signaling connecting",
                                   "signaling offline 0 disconnect service"));
    PumpUntilState(alice, OFFLINE);
    EXPECT_THAT(heard, ElementsAre(_, _, _, _, "session disconnecting 0 Disconnect called", "session offline"));
}

TEST_F(ClientSession, AStreamThatCannotOpenAgainEndsTheConnectionsThatWereOnlineWithItsCode)
{
    velda5_session* alice = CreateClient();
    WantPushedComponents(alice);
    ASSERT_EQ(velda5_client_connect_developer(alice, "alice"), VELDA5_SUCCESS);
    PumpUntilPushedComponentsOnline();
    heard.clear();

    // The stream's reconnection is refused, and so is its next connection.
    backend.RefusePushStreams(2);
    backend.CutPush("user-alice");
    PumpUntil([] { return heard.size() == 5; });
    Settle();

    // Presence and the economy disconnect from their services with the stream's code, and are reset after that.
    const std::string failed = std::to_string(VELDA5_UNAVAILABLE) + " push connect failed";
    EXPECT_THAT(Texts(heard.begin(), heard.begin() + 3),
                ElementsAre("presence disconnecting " + failed, "economy disconnecting " + failed,
                            "signaling offline " + failed));
    EXPECT_THAT(Texts(heard.begin() + 3, heard.end()),
                UnorderedElementsAre("presence offline 0 service reset", "economy offline 0 service reset"));
    EXPECT_EQ(velda5_client_get_connection_state(alice), ONLINE);
}

} // namespace
} // namespace Quill::Testing
