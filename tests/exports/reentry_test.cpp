// A callback may call any export. From inside each kind of result, state and subscription callback, the game signs
// the session out, signs it in again, starts a new request or ends the library: nothing crashes or leaks, no one-shot
// callback runs twice, a request started there gets its one callback, a nested end takes effect when the outer call
// ends, and afterwards the session, or a library started anew, works.
//
// The kinds follow the ways by which a callback is reached: an answer through the request table, with the family's own
// routines or the shared ones; an answer that waits for a push; one told at once, inside the call; a change of a
// session's or a connection's state, also inside the call that connects and during the library's end; and each push
// or poll that reaches a subscription.

#include "SessionControl/SessionControlServerService.stub.h"
#include "support/kova_test.h"
#include "velda5/abstract_data.h"
#include "velda5/challenges.h"
#include "velda5/diagnostics.h"
#include "velda5/economy.h"
#include "velda5/game_configuration.h"
#include "velda5/kova_account.h"
#include "velda5/kova_banner.h"
#include "velda5/kova_crosssave.h"
#include "velda5/kova_entitlement.h"
#include "velda5/matchmake.h"
#include "velda5/party.h"
#include "velda5/presence.h"
#include "velda5/ratings.h"
#include "velda5/server.h"
#include "velda5/session_control.h"
#include "velda5/signaling.h"
#include "velda5/tournaments.h"
#include "velda5/udp_echo.h"
#include "velda5/user_reports.h"
#include "velda5/users.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace Quill::Testing {
namespace {

// The enumerators double as indices into the table in NameOf, so a new action must be added at the
// same place in both, and also to ACTIONS if it is to run by default. Act carries the action out,
// and RunCase knows what must hold after it.
enum class Action
{
    DISCONNECT,
    RECONNECT,
    REQUEST,
    TERM,
};
// The default set for Run. A test that passes ONLY_TERM instead runs its kinds with the library's
// end alone.
constexpr std::array ACTIONS{Action::DISCONNECT, Action::RECONNECT, Action::REQUEST, Action::TERM};

// Gives the text for the trace of a failing case. The enumerator's value is the index:
// Action::TERM is 3 and yields "velda5_term". The table has one entry for each enumerator, and
// nothing checks the range here.
const char* NameOf(Action action)
{
    constexpr std::array names{"disconnect", "reconnect", "a new request", "velda5_term"};
    return names[static_cast<std::size_t>(action)];
}

/// The session on which an action works.
enum class Owner
{
    CLIENT,
    KOVA,
    SERVER,
};

// Declared ahead because Service and Kind hold functions that take the fixture, while the fixture
// in turn holds pointers to a Service and works on a Kind.
class Reentry;

// Builds a login from a letter and the number of the case: LoginOf('p', 12) gives "p12". An int
// needs at most eleven characters, so with the letter and the terminator it fits the sixteen, and
// snprintf would cut rather than overrun.
std::string LoginOf(char player, int number)
{
    std::array<char, 16> login{};
    std::snprintf(login.data(), login.size(), "%c%d", player, number);
    return login.data();
}

/// The service whose callback it is, which the game leaves and joins again before it does so with the session.
struct Service
{
    // Called for a disconnect and for a reconnect, before the session itself is signed out. It
    // runs inside the callback under test, so it may drop the very connection or request whose
    // callback is on the stack.
    void (*leave)(Reentry& test);
    // Called for a reconnect only, right after `leave` and while the session has not yet been
    // signed out. The services below rejoin with null callbacks, so the callback that is running
    // gets replaced under its own feet.
    void (*rejoin)(Reentry& test);
};

/// A kind of callback: `arrange` prepares the owner, which is online, and starts what makes the callback run; the
/// callback calls Inside(). A one-shot callback must then run exactly once.
struct Kind
{
    // Shown in the trace of a failure together with the action. The kinds built by
    // WithTheTableFull and InsideTheCall use the name of the export they call.
    const char* name;
    // Decides which session StartCase brings online before `arrange` runs, and which one State,
    // Connect, Disconnect and Request then work on.
    Owner owner;
    // When true, RunCase demands exactly one run after everything has settled. When false, the
    // number of runs is not checked, since a state callback or a subscription may rightly be told
    // several times, also by the action itself.
    bool one_shot;
    // A std::function and not a plain pointer, because InsideTheCall and WithTheTableFull store
    // lambdas here that capture what to ready, what to call and which answer to expect.
    std::function<void(Reentry& test)> arrange;
    // Null when the callback belongs to no connection of its own; Act then works on the session
    // alone. From this member on there are defaults, so a kind may leave the rest out of its
    // braces.
    const Service* service = nullptr;
    /// With a new request, the game also calls the family of the callback: a request of its own, or one that drops or
    /// replaces the callback that runs.
    void (*again)(Reentry& test) = nullptr;
    /// The callback runs while the game ends the library, when no export finds a session any more.
    bool ends_library = false;
};

// The callbacks under test are plain functions, and many of them get no context pointer, so they
// find the running fixture here. The constructor sets it and the destructor clears it; a callback
// may therefore run only while a fixture lives.
Reentry* g_test = nullptr;

// The fixture runs one case for each pair of kind and action. StartCase begins a new library and
// brings the owner online, the kind's `arrange` provokes the callback, the callback calls Inside,
// which calls Act once, and RunCase then checks the outcome and that the owner still works. The
// using-declarations make names of KovaTest public, since the kinds and helpers below are free
// functions and lambdas, not members.
class Reentry : public KovaTest
{
public:
    using KovaTest::backend;
    using KovaTest::clock;
    using KovaTest::HeldReads;
    using KovaTest::on_change;
    using KovaTest::on_kova_change;
    using KovaTest::ORDINARY_SLOTS;
    using KovaTest::PumpUntil;
    using KovaTest::PumpUntilState;
    using KovaTest::ReadBoard;
    using KovaTest::results;
    using KovaTest::Settle;
    using KovaTest::SignIn;
    using KovaTest::TITLE_SECRET;
    using KovaTest::WaitUntil;

    /// Every callback under test calls this; the first call acts.
    static void Inside()
    {
        Reentry& test = *g_test;
        // Counts each call, also those after the first. That is how a one-shot callback that runs
        // twice is found: the second run does not act, yet leaves `runs` at 2.
        ++test.runs;
        // The flag is set before Act runs, not after. Act signs out or ends the library, which can
        // call the same callback again inside this call; with the flag still false that inner call
        // would act too, and so on without end.
        if (!std::exchange(test.acted, true))
            test.Act();
    }

    // For code that must know whether the callback has run already: ExpectActedInside, and the
    // kinds that move the clock on until a poll has brought the event.
    bool Acted() const { return acted; }

    /// The owner, signed in for the case and online.
    velda5_session* client = nullptr;
    /// A second player of the case, for the callbacks that tell of others.
    velda5_session* other = nullptr;
    // "p" and the number of the case. Connect signs in with it again, so a reconnect is made by
    // the same player.
    std::string login;
    // "q" and the number of the case. Besides the second player it also serves the extra player
    // who fills the request table when the owner is the server or the studio's session.
    std::string other_login;

    /// Activates the server for the game session that the backend has been asked to host, with `callback`.
    uint32_t Activate(const Velda::Api::SessionControl::PendingSession& pending,
                      velda5_server_simple_client_callback callback = nullptr)
    {
        // Both strings are copied into members, so the pointers put into the ticket below stay
        // valid after this function returns, until the next activation replaces them.
        auth_ticket = pending.velda_auth_ticket();
        server_token = pending.server_token();
        // Overwrites the member callback on each activation, and the default clears it. Connect
        // therefore passes the present one along; otherwise a reconnect from inside OnMember would
        // silently drop the subscription.
        activate_info.client_callback = callback;
        const velda5_server_simple_ticket_info ticket{auth_ticket.c_str(), server_token.c_str(), "localhost",
                                                      backend.Port(), 1};
        return velda5_server_simple_activate_ticket(&activate_info, &ticket);
    }

    /// Runs inside the server's state callback.
    static inline std::function<void(const Change& change)> on_server_change;
    // Shared by the activations of a case, by ticket as well as through the development server
    // manager. Kinds exchange its activation callback for OnActivation once the owner is online,
    // and StartCase puts NoteActivation back.
    velda5_server_simple_activate_info activate_info{NoteActivation, nullptr, "udp://127.0.0.1:7777", "mode=duel"};
    std::string auth_ticket;
    std::string server_token;
    // Static because NoteActivation is a plain function that gets no context. ActivateServer waits
    // for it to leave zero, so StartCase must reset it or the next case would not wait at all.
    static inline int activations = 0;

    /// Signs in the case's second player, with presence connected.
    void SignInOther()
    {
        // Presence is connected here because the kinds use this player to invite, to be invited or
        // to be seen by the owner. A kind that needs only a signed-in player calls SignIn itself,
        // as the one for signals does.
        other = SignIn(other_login.c_str());
        ConnectPresence(other);
    }

    static void ConnectPresence(velda5_session* session)
    {
        // NotePresence stores the state by session, and the pump below ends when ONLINE is stored.
        // A kind that wants its own state callback connects again afterwards, as the one for the
        // library's end does with OnOffline.
        velda5_presence_connect(session, NotePresence, "static");
        PumpUntil([&] { return presence[session] == ONLINE; });
    }

protected:
    // The pointer is set before a test body runs, so the first callback of a case already finds
    // its fixture.
    Reentry() { g_test = this; }
    ~Reentry() override { g_test = nullptr; }

    /// Each kind with each action.
    void Run(const std::vector<Kind>& kinds, std::span<const Action> actions = ACTIONS)
    {
        // Counts cases and not kinds, so that each case has its own players. With all four actions
        // the second kind begins at number 5, with the logins "p5" and "q5".
        int number = 0;
        for (const Kind& kind : kinds)
        {
            for (const Action each : actions)
            {
                // Failures are reported from helpers shared by all cases, so their own place in
                // the source says little. The trace adds the case, for example "a banner read,
                // then velda5_term".
                SCOPED_TRACE(std::string(kind.name) + ", then " + NameOf(each));
                RunCase(kind, each, ++number);
                // A failed ASSERT leaves only the function it stands in, not its callers. Without
                // this check the loop would go on with further cases after one that was broken off
                // halfway.
                if (HasFatalFailure())
                    return;
            }
        }
    }

private:
    // One case from start to end. The order matters: the checks that belong to the action come
    // first, then everything settles, then runs and results are counted, and only after that does
    // ExpectWorksAgain send requests of its own.
    void RunCase(const Kind& kind, Action each, int number)
    {
        StartCase(kind, each, number);
        kind.arrange(*this);
        // For callbacks that run inside the call that causes them, `acted` is already true when
        // `arrange` returns, and the pump has nothing to wait for. For the others the answer or
        // the push arrives here.
        PumpUntil([&] { return acted; });

        // Here `arrange` itself has ended the library, and the action ran during that end. The
        // outcome no longer depends on a session's state, only on how the exports answered from
        // inside the end.
        if (kind.ends_library)
        {
            EXPECT_FALSE(velda5_is_initialized());
            EXPECT_EQ(heap.LiveBlocks(), 0u);
            // No session can be found during the end, so connecting again is told
            // VELDA5_SDK_NOT_FOUND. For the other actions the code still has the VELDA5_SUCCESS
            // that StartCase gave it.
            EXPECT_EQ(connect_code, action == Action::RECONNECT ? VELDA5_SDK_NOT_FOUND : VELDA5_SUCCESS);
            // A new request is refused as if the library had not been started. It has no result
            // then, and the count of results further down expects zero.
            EXPECT_EQ(request_code, action == Action::REQUEST ? VELDA5_SDK_NOT_INITIALIZED : VELDA5_SUCCESS);
        }
        else
            switch (action)
            {
            // Disconnect only asks for the sign-out, and it may still be under way when the
            // callback returns, so the end state is awaited and not read at once.
            case Action::DISCONNECT:
                PumpUntil([&] { return State() == OFFLINE; });
                break;
            case Action::RECONNECT:
                // Connecting again is refused until the sign-out has ended; the game then connects when told OFFLINE.
                if (connect_code != VELDA5_SUCCESS)
                {
                    // The one refusal that is accepted. Any other code would mean that the session
                    // was lost or damaged by the sign-out from inside its callback.
                    EXPECT_EQ(connect_code, VELDA5_SDK_INVALID_STATE);
                    PumpUntil([&] { return State() == OFFLINE; });
                    ASSERT_EQ(Connect(), VELDA5_SUCCESS);
                }
                // Reached both when the connect from inside the callback was taken and when it had
                // to be repeated after OFFLINE.
                PumpUntil([&] { return State() == ONLINE; });
                break;
            case Action::REQUEST:
                // Whether the request is taken depends on the state in which the callback ran: a
                // player who has just been told CONNECTING or OFFLINE may be refused. A refused
                // request has no result, and waiting for one would not end.
                if (request_code == VELDA5_SUCCESS)
                    PumpUntil([&] { return !results.empty(); });
                break;
            // The outer call has returned by now, so the nested end must be complete: the library
            // is down and every block it took from the test's heap has been given back. A result
            // that a callback forgot to release would show here as well.
            case Action::TERM:
                EXPECT_FALSE(velda5_is_initialized());
                EXPECT_EQ(heap.LiveBlocks(), 0u);
                break;
            }

        // Gives late callbacks the chance to come before they are counted. A second run of a
        // one-shot callback may arrive only after the first has long returned. An ended library
        // has nothing left to settle.
        if (velda5_is_initialized())
            Settle();
        if (kind.one_shot)
        {
            // Exactly one, so the check catches a callback that is told twice as well as one that
            // was dropped. It stays one also when the action has signed the owner out or ended the
            // library.
            EXPECT_EQ(runs, 1);
        }
        // A request started from the callback gets its callback once; none when it was refused. One started after a
        // nested end may be dropped with the library.
        if (action == Action::TERM)
        {
            EXPECT_LE(results.size(), 1u);
        }
        else
        {
            // One result for a request that was taken, none for the other actions. For a request
            // refused during the library's end the condition is false too, so nothing may have
            // arrived.
            EXPECT_EQ(results.size(), action == Action::REQUEST && request_code == VELDA5_SUCCESS ? 1u : 0u);
        }
        // The read in ExpectWorksAgain delivers into the same list, so the results of this case
        // must be gone before it.
        results.clear();
        ExpectWorksAgain();
    }

    // Brings everything back to a known start: library, recorded changes, callbacks, counters and
    // players. The owner signs in last, when no callback of the case before is left that could
    // take its state changes for the event under test.
    void StartCase(const Kind& kind, Action each, int number)
    {
        // May still tell state callbacks of the previous case, which then call Inside. That does
        // no harm, because `acted` is still true, so nothing acts, and `runs` is reset only
        // further down.
        velda5_term();
        // Checks the case before for leaks, including the requests that ExpectWorksAgain made at
        // its end.
        EXPECT_EQ(heap.LiveBlocks(), 0u);
        // A new session may have the address of an earlier one, whose changes are forgotten with it.
        Restart();
        TakeKovaChanges();
        results.clear();
        // The map is keyed by the session's address. If a new session got an old address, the
        // ONLINE stored for its predecessor would end the wait in ConnectPresence before the
        // connection is there.
        presence.clear();
        // The three state hooks must be empty before the owner signs in below. A hook left over
        // that watches for ONLINE would act during the sign-in, before `arrange` has prepared
        // anything.
        on_change = nullptr;
        on_kova_change = nullptr;
        on_server_change = nullptr;
        // Kinds leave OnActivation here. ActivateServer waits until NoteActivation has counted an
        // answer, so with the other callback in place its pump would wait for a count that does
        // not come.
        activate_info.activate_callback = NoteActivation;
        activate_info.client_callback = nullptr;
        activations = 0;

        owner = kind.owner;
        service = kind.service;
        again = kind.again;
        // The case's description is copied into members because Act is reached through a callback
        // that knows nothing of the kind or the action.
        action = each;
        runs = 0;
        // Reset after the old library has ended and before the owner signs in, so the flag belongs
        // to this case alone.
        acted = false;
        // Success is also the value for an action that neither connects nor requests; the checks
        // for the library's end rely on that.
        connect_code = request_code = VELDA5_SUCCESS;
        // Fresh players, so that what the backend keeps of one case leaves the next alone.
        login = LoginOf('p', number);
        other_login = LoginOf('q', number);
        // Null unless the owner is a player. WithTheTableFull looks at this pointer to decide
        // whether the owner can send the reads that fill the table or whether another player must
        // sign in for them.
        client = nullptr;
        other = nullptr;
        if (owner == Owner::CLIENT)
            client = SignIn(login.c_str());
        else if (owner == Owner::KOVA)
            SignInKova(login.c_str());
        else
            ActivateServer();
    }

    static void NoteServer(uint32_t state, uint32_t code, const char* message)
    {
        // Calls a copy of the hook. A hook that replaces or clears `on_server_change` while it
        // runs would otherwise destroy the function that is being executed.
        if (const auto on_change = on_server_change)
            on_change({state, code, message});
    }

    static void NoteActivation(const char* /*kernel_session_id*/, const char* /*server_data*/, uint32_t /*code*/,
                               const char* /*message*/)
    {
        // Counts answers of either outcome, since the code is ignored. Whether the server is truly
        // usable shows in the request that ExpectWorksAgain sends.
        ++activations;
    }

    static uint32_t CreateServer()
    {
        // Only the state callback is given, and it goes through NoteServer, so a kind can change
        // what it does by setting `on_server_change` without creating the server anew.
        const velda5_session_config config{TITLE_SECRET, {.session = NoteServer}, nullptr, 0};
        return velda5_server_create_once(&config);
    }

    /// Creates the server, which then signs in with the ticket of a new game session and is activated.
    void ActivateServer()
    {
        // Creating the server does not sign it in. Connect opens a game session at the backend and
        // activates the server with its ticket, and the first activation answer ends the wait.
        ASSERT_EQ(CreateServer(), VELDA5_SUCCESS);
        ASSERT_EQ(Connect(), VELDA5_SUCCESS);
        PumpUntil([] { return activations > 0; });
        Settle();
    }

    /// The owner, or a library started anew after a nested end, signs in and reads.
    void ExpectWorksAgain()
    {
        // True after a nested end and after the kinds that end the library themselves. The
        // sessions of the old library are gone with it, so the owner's kind of session is created
        // again here, but not signed in; the connect below does that.
        if (!velda5_is_initialized())
        {
            Restart();
            // The old pointer belongs to a session of the ended library and must not be used
            // again. For the other owners it is set to null for the same reason.
            client = owner == Owner::CLIENT ? CreateClient() : nullptr;
            if (owner == Owner::KOVA)
                CreateKova();
            if (owner == Owner::SERVER)
                CreateServer();
        }
        // The owner is offline after a disconnect or a restart. After a reconnect or a mere
        // request it may be online or still connecting, and a second connect would then be
        // refused, so only the wait below applies.
        if (State() == OFFLINE)
        {
            ASSERT_EQ(Connect(), VELDA5_SUCCESS);
        }
        PumpUntil([&] { return State() == ONLINE; });
        // A server's requests wait for its activation, which it sends once online.
        Settle();
        // A full round trip: the request must find a slot, reach the backend and have its callback
        // told with success. A request table or a session harmed by the action would show here.
        EXPECT_EQ(Await(Request()).code, VELDA5_SUCCESS);
        Settle();
    }

    // Carries out the action, inside the callback under test, with the library's call that told it
    // still on the stack. The codes are only stored; RunCase judges them later, when it is known
    // what the outcome should be.
    void Act()
    {
        switch (action)
        {
        case Action::DISCONNECT:
            // The service goes first, while the session is still there. Signing the session out
            // first would end the connection by another way, and leaving from inside its own
            // callback would not be tried.
            if (service)
                service->leave(*this);
            Disconnect();
            break;
        case Action::RECONNECT:
            if (service)
            {
                service->leave(*this);
                service->rejoin(*this);
            }
            Disconnect();
            // Called straight after the sign-out began, so a refusal is a fair answer. The code is
            // kept so that RunCase can tell a refusal from a connect that was taken.
            connect_code = Connect();
            break;
        case Action::REQUEST:
            // Comes before `again`, because `again` may drop or replace callbacks, and the request
            // that is counted must not depend on that.
            request_code = Request();
            if (again)
                again(*this);
            break;
        case Action::TERM:
            // Ends the library from inside one of its own callbacks. The code that called the
            // callback still has to return through the library, so the blocks can be counted only
            // after the outer call is over.
            velda5_term();
            // It takes effect when the outer call ends. Until then the library answers as one that is not started,
            // for what started now could never end.
            EXPECT_FALSE(velda5_is_initialized());
            // The session's handle is used once more on purpose: after the nested end the export
            // must answer with a code, not reach for the session. The code is not stored, so
            // `request_code` stays at success for this action.
            EXPECT_EQ(Request(), VELDA5_SDK_NOT_INITIALIZED);
            break;
        }
    }

    // Asks the library itself and not the recorded changes, so it works also for a state that was
    // told before a hook was set.
    uint32_t State() const
    {
        switch (owner)
        {
        case Owner::CLIENT:
            return velda5_client_get_connection_state(client);
        case Owner::KOVA:
            return velda5_kova_get_connection_state();
        case Owner::SERVER:
            return velda5_server_get_connection_state();
        }
        // Reached only if `owner` held a value outside the enumeration; the switch has a case for
        // each owner.
        return OFFLINE;
    }

    void Disconnect() const
    {
        switch (owner)
        {
        case Owner::CLIENT:
            return velda5_client_disconnect(client);
        case Owner::KOVA:
            return velda5_kova_disconnect();
        case Owner::SERVER:
            return velda5_server_disconnect();
        }
    }

    /// A server signs in again with the ticket of a new game session, as one that is handed the next.
    uint32_t Connect()
    {
        // The three owners sign in by different exports. For the server, each call opens another
        // game session at the backend, so no ticket is used twice.
        switch (owner)
        {
        case Owner::CLIENT:
            return velda5_client_connect_developer(client, login.c_str());
        case Owner::KOVA:
            return velda5_kova_connect_developer(login.c_str());
        case Owner::SERVER:
            // Passes the member callback that is in force, because Activate stores whatever it is
            // given, null included.
            return Activate(backend.OpenGameSession("map"), activate_info.client_callback);
        }
        return VELDA5_SDK_INVALID_STATE;
    }

    /// Its result goes to `results`.
    uint32_t Request() const
    {
        // One harmless request for each kind of owner, used both as the action and as the proof
        // that the owner works. All three end in Collect, so RunCase can count them alike.
        switch (owner)
        {
        case Owner::CLIENT:
            return ReadBoard(client);
        case Owner::KOVA:
            return velda5_kova_banner_get_banners(
                nullptr, 0, "reference", [](const velda5_kova_banners* banners) { Collect(banners->error_code, ""); });
        case Owner::SERVER:
            break;
        }
        // Static, so the entry is still there after the function has returned.
        static const velda5_leaderboard_update_entry entry{"user-p1", 42, "from the server"};
        return velda5_server_leaderboards_update("weekly", &entry, 1, Collect);
    }

    static void NotePresence(velda5_session* session, uint32_t state, uint32_t /*code*/, const char* /*message*/)
    {
        presence[session] = state;
    }

    const ScopedVariable transport{"VELDA5_PUSH_TRANSPORT", "stream"};

    /// The last state of each client's presence connection.
    static inline std::map<velda5_session*, uint32_t> presence;
    Owner owner = Owner::CLIENT;
    const Service* service = nullptr;
    void (*again)(Reentry& test) = nullptr;
    Action action = Action::DISCONNECT;
    // How often the callback under test has called Inside in this case.
    int runs = 0;
    bool acted = false;
    // What Connect answered inside the callback. It stays at success unless the action is a
    // reconnect.
    uint32_t connect_code = VELDA5_SUCCESS;
    // What Request answered inside the callback. It decides whether RunCase waits for a result and
    // how many it expects.
    uint32_t request_code = VELDA5_SUCCESS;
};

// The callbacks under test: each records nothing of its own and gives back what it was handed.

void OnCode(uint32_t /*code*/, void* /*context*/)
{
    Reentry::Inside();
}

// The pattern of the callbacks that are handed a block: release it first, then call Inside. Inside
// may sign out or end the library, and the leak check after it counts what the game still holds.
void OnBoards(velda5_leaderboard_board* boards, uint64_t count, uint32_t /*code*/, const char* /*message*/)
{
    velda5_leaderboards_release_leaderboard_board(&boards, count);
    Reentry::Inside();
}

void OnData(uint32_t /*code*/, void* /*context*/, velda5_abstract_data_key_record* records, uint64_t count)
{
    velda5_release_abstract_data_key_record_array(records, count);
    Reentry::Inside();
}

// Acts on the first state it is told, whichever that is. Kinds that need a certain state use
// OnOffline, OnServerSignaling or a hook with a condition.
void OnState(velda5_session* /*client*/, uint32_t /*state*/, uint32_t /*code*/, const char* /*message*/)
{
    Reentry::Inside();
}

void OnPresenceOfOther(velda5_session* /*client*/, velda5_presence_user_presence_data* data)
{
    velda5_release_presence_user_presence_data(&data);
    Reentry::Inside();
}

void OnUsersPresence(uint32_t /*code*/, void* /*context*/, velda5_presence_users_presence* users)
{
    velda5_release_presence_users_presence(&users);
    Reentry::Inside();
}

void OnPartyUpdate(velda5_session* /*client*/, velda5_party_status* status)
{
    velda5_release_party_status(&status);
    Reentry::Inside();
}

void OnEconomyUpdate(velda5_session* /*client*/, velda5_economy_update* update)
{
    velda5_release_economy_update(update);
    Reentry::Inside();
}

// The banners come as a pointer to const and are not released here. The same holds for
// entitlements, cross-save snapshots and transfer infos below.
void OnBanners(const velda5_kova_banners* /*banners*/)
{
    Reentry::Inside();
}

void OnEconomyCode(void* /*context*/, uint32_t /*code*/)
{
    Reentry::Inside();
}

void OnSessionUpdate(velda5_session* /*client*/, velda5_matchmake_session_status* status, uint32_t /*reason*/)
{
    velda5_release_matchmake_session_status(&status);
    Reentry::Inside();
}

void OnUpload(uint32_t /*code*/, const char* /*message*/)
{
    Reentry::Inside();
}

void OnEcho(uint32_t /*code*/, const char* /*message*/, void* /*context*/, velda5_udp_echo_async_result* result)
{
    velda5_release_udp_echo_async_result(result);
    Reentry::Inside();
}

void OnDataCenters(velda5_session_control_data_center* data_centers, uint64_t count, void* /*context*/,
                   uint32_t /*code*/)
{
    velda5_release_session_control_data_centers_array(data_centers, count);
    Reentry::Inside();
}

void OnCreated(const char* /*game_session_id*/, void* /*context*/, uint32_t /*code*/)
{
    Reentry::Inside();
}

/// The id of the last game session that a poll told of.
std::string g_polled;

void OnPoll(const char* game_session_id, velda5_session_control_accept_client_result* result, uint32_t /*code*/)
{
    // Copied before Inside, because the kind's `again` runs inside it and stops the polling of
    // exactly this game session. The string also outlives the pointer, which is good only for this
    // callback.
    g_polled = game_session_id;
    velda5_release_session_control_accept_client_result(result);
    Reentry::Inside();
}

// Serves two kinds: the subscription to signals, and the request for an account link, whose
// callback has no arguments either.
void OnSignal()
{
    Reentry::Inside();
}

void OnLinkState(uint32_t /*link_state*/)
{
    Reentry::Inside();
}

void OnEntitlements(const velda5_kova_entitlements* /*entitlements*/)
{
    Reentry::Inside();
}

void OnChallenges(velda5_session* /*client*/, void* /*context*/, uint32_t /*code*/,
                  velda5_challenges_client_status* status)
{
    velda5_challenges_client_status_release(status);
    Reentry::Inside();
}

void OnRatings(velda5_session* /*client*/, velda5_ratings_entry* entries, uint64_t count, uint32_t /*code*/,
               const char* /*message*/)
{
    velda5_ratings_release_ratings_entry(&entries, count);
    Reentry::Inside();
}

void OnTournaments(uint32_t /*code*/, const char* /*message*/, velda5_vix_tournament_data* tournaments, uint64_t count,
                   int32_t /*total*/)
{
    velda5_vix_tournaments_release_vix_tournament_data_array(tournaments, count);
    Reentry::Inside();
}

void OnReport(velda5_session* /*client*/, void* /*user_data*/, uint32_t /*code*/, uint32_t /*result*/)
{
    Reentry::Inside();
}

void OnUserIds(uint32_t /*code*/, void* /*context*/, velda5_user_id_result_data* results, uint64_t count)
{
    velda5_release_velda5_user_id_result_data(results, count);
    Reentry::Inside();
}

void OnTransactions(velda5_economy_transaction* transactions, uint64_t count, void* /*context*/, uint32_t /*code*/)
{
    velda5_release_economy_transactions(transactions, count);
    Reentry::Inside();
}

void OnSubmit(void* /*user_data*/, uint32_t /*code*/, int64_t /*cooldown_ms*/)
{
    Reentry::Inside();
}

void OnSnapshot(void* /*user_data*/, uint32_t /*code*/, const velda5_kova_crosssave_snapshot* /*snapshot*/)
{
    Reentry::Inside();
}

void OnTransferResult(void* /*user_data*/, uint32_t /*code*/)
{
    Reentry::Inside();
}

void OnInviteAnswer(velda5_session* /*client*/, const char* /*user_id*/, uint32_t /*answer*/)
{
    Reentry::Inside();
}

/// Makes the data centres known, so that the latency probe may measure them.
void ReadDataCenters(Reentry& test)
{
    // Static, so that the lambda needs no capture and converts to the plain function pointer the
    // export takes. It keeps its value from case to case and is therefore set to false at each
    // call.
    static bool read = false;
    read = false;
    const auto done = [](velda5_session_control_data_center* data_centers, uint64_t count, void*, uint32_t) {
        velda5_release_session_control_data_centers_array(data_centers, count);
        read = true;
    };
    EXPECT_EQ(velda5_session_control_get_available_data_centers(test.client, nullptr, done), VELDA5_SUCCESS);
    test.PumpUntil([] { return read; });
}

void OnOffline(velda5_session* /*client*/, uint32_t state, uint32_t /*code*/, const char* /*message*/)
{
    // Lets the states before pass. With the library's end as the cause, CONNECTING or ONLINE from
    // the connect must not act, or the action would run too early.
    if (state == OFFLINE)
        Reentry::Inside();
}

void OnText(const char* /*text*/)
{
    Reentry::Inside();
}

void OnUser(velda5_session* /*client*/, const char* /*user_id*/)
{
    Reentry::Inside();
}

void OnTransferInfo(void* /*user_data*/, uint32_t /*code*/, const velda5_kova_crosssave_transfer_info* /*info*/)
{
    Reentry::Inside();
}

void OnLayers(velda5_session* /*client*/, void* /*context*/, uint32_t /*code*/)
{
    Reentry::Inside();
}

void OnConfiguration(velda5_session* /*client*/, void* /*context*/, velda5_layer_data* layers, uint64_t count,
                     uint32_t /*code*/)
{
    velda5_release_layers_data_array(layers, count);
    Reentry::Inside();
}

/// Asks for the presence of the other player, without a callback.
void ReadPresenceOf(velda5_session* client, velda5_session* other)
{
    // The array lives only during the call. With a null callback nothing is reported to a
    // request's owner, but a subscription to others' presence may still be told.
    const char* ids[] = {velda5_client_get_velda_user_id(other)};
    velda5_presence_get_users_presence_data(client, ids, 1, nullptr);
}

/// The game ends the library, which tells the callback.
void EndLibrary()
{
    // The connection's callback is told OFFLINE inside this call, so Inside and the action run
    // before it returns. Even when the action tries to connect or to end the library once more,
    // the library must be down afterwards.
    velda5_term();
    EXPECT_FALSE(velda5_is_initialized());
}

/// The client's state callback acts when told `state`.
void WatchClientState(uint32_t state, Reentry& test)
{
    // `state` is captured by value because the hook outlives this function: it stays until
    // StartCase clears it. Later changes to the same state raise `runs` but do not act.
    test.on_change = [state](velda5_session* /*client*/, const Change& change) {
        if (change.state == state)
            Reentry::Inside();
    };
}

// The parameters are local and passed by address, so they are valid during the call only.
// `callback` may be null, for parties that are merely a step on the way to the callback under
// test.
uint32_t CreateParty(velda5_session* client, const velda5_result_callback* callback)
{
    const velda5_party_create_params params{
        {4, VELDA5_PARTY_INVITE_DELEGATION_OWNER, VELDA5_PARTY_JOIN_DELEGATION_EVERYONE, 1, 0}, "data", "member"};
    return velda5_party_create(client, &params, callback);
}

/// `leader` creates a party, and leads it once the backend has told it so.
void LeadAParty(Reentry& test, velda5_session* leader)
{
    EXPECT_EQ(CreateParty(leader, nullptr), VELDA5_SUCCESS);
    // Creation is complete only when the status shows an id, so the status is read anew on each
    // round. Each reading is a block to release, and the id is looked at before that; a block kept
    // here would fail the leak check.
    test.PumpUntil([&] {
        velda5_party_status* status = velda5_party_get_status(leader);
        const bool created = status->id[0] != '\0';
        velda5_release_party_status(&status);
        return created;
    });
}

/// `from` leads a party and invites `to`, who then holds the invite.
void Invite(Reentry& test, velda5_session* from, velda5_session* to)
{
    // Waits for the party before sending the invite, and then for the invite to reach the other
    // side. The caller must have connected presence for both players beforehand.
    LeadAParty(test, from);
    EXPECT_EQ(velda5_party_invite_send(from, velda5_client_get_velda_user_id(to), nullptr), VELDA5_SUCCESS);
    test.PumpUntil([&] {
        velda5_string_array* invites = velda5_party_get_received_invites(to);
        const bool held = invites->count > 0;
        velda5_release_string_array(&invites);
        return held;
    });
}

/// Both players with presence, the other inviting the owner.
void InviteOwner(Reentry& test)
{
    // Leaves the owner holding an invite from `other`, ready to be accepted or rejected.
    // Subscriptions are set by the kinds after this, so these steps do not trigger them.
    test.ConnectPresence(test.client);
    test.SignInOther();
    Invite(test, test.other, test.client);
}

/// Readies the configuration layers, which some services ask for.
void ReadyLayers(Reentry& test)
{
    static bool ready = false;
    ready = false;
    const auto done = [](velda5_session*, void*, uint32_t) { ready = true; };
    // This export tells that it was taken with VELDA5_SDK_ASYNC_WAIT_CALLBACK, not with
    // VELDA5_SUCCESS; the other calls of it in these tests expect the same.
    EXPECT_EQ(velda5_game_configuration_initialize_layers(test.client, nullptr, done), VELDA5_SDK_ASYNC_WAIT_CALLBACK);
    test.PumpUntil([] { return ready; });
}

// A global constant, so its address stays valid for calls whose result comes long after `arrange`
// has returned.
const velda5_result_callback RESULT{nullptr, OnCode};

// Also the service of the party and matchmaking kinds, which connect presence first and have their
// results pushed. Rejoining gives no state callback, so OnState or OnOffline is no longer
// registered afterwards.
const Service PRESENCE{[](Reentry& test) { velda5_presence_disconnect(test.client); },
                       [](Reentry& test) { velda5_presence_connect(test.client, nullptr, "static"); }};
// Rejoining passes null for both the state and the update callback. Either of them may be the one
// that is running at that moment.
const Service ECONOMY{[](Reentry& test) { velda5_economy_disconnect(test.client); },
                      [](Reentry& test) { velda5_economy_connect(test.client, nullptr, nullptr); }};
const Service SIGNALING{[](Reentry& test) { velda5_signaling_disconnect(test.client); },
                        [](Reentry& test) { velda5_client_signaling_connect(test.client, nullptr, nullptr); }};
const Service SESSION_CONTROL{[](Reentry& test) { velda5_session_control_disconnect(test.client); },
                              [](Reentry& test) { velda5_session_control_connect(test.client, nullptr); }};
/// Cancelling tells no callback.
const Service LATENCY_PROBE{[](Reentry& /*test*/) { velda5_udp_echo_cancel_all(); },
                            [](Reentry& /*test*/) { velda5_udp_echo_async("local", 0, 1, 0, nullptr, nullptr); }};
const Service DEV_STRING{[](Reentry& /*test*/) { velda5_xbox_xstore_custom_dev_string_disconnect(); },
                         [](Reentry& /*test*/) { velda5_xbox_xstore_custom_dev_string_request("xsts", nullptr); }};
const Service KOVA_DEV_STRING{
    [](Reentry& /*test*/) { velda5_kova_xbox_xstore_custom_dev_string_disconnect(); },
    [](Reentry& /*test*/) { velda5_kova_xbox_xstore_custom_dev_string_request("xsts", nullptr); }};
// Connecting with a null listener takes the place of OnLinkState while it is being told.
const Service ACCOUNT{[](Reentry& /*test*/) { velda5_kova_account_disconnect(); },
                      [](Reentry& /*test*/) { velda5_kova_account_connect(nullptr); }};

uint32_t StartMatchmaking(velda5_session* client, const velda5_result_callback* callback)
{
    // The single ping names the data centre "local", the same that the latency probes and the
    // session-control kinds use. Both objects are static, so the pointers between them hold beyond
    // the call.
    static const velda5_matchmake_dc_ping pings[] = {{"local", 10}};
    static const velda5_matchmake_start_params params{{"ranked", pings, 1}, nullptr, 0};
    return velda5_matchmake_start(client, &params, callback);
}

uint32_t UploadCrash()
{
    static const uint8_t bytes[] = {1, 2, 3};
    static const velda5_diagnostics_crash_dump dump{bytes, sizeof bytes, "hash", nullptr, 0};
    return velda5_diagnostics_crash_dump_upload(&dump, OnUpload);
}

/// Results, each of which comes once.
const std::vector<Kind>& ClientResultKinds()
{
    // Built once, at the first call. The lambdas capture nothing and get the fixture as an
    // argument, so the same list serves each case.
    static const std::vector<Kind> kinds{
        {"a leaderboard read", Owner::CLIENT, true,
         [](Reentry& test) {
             const velda5_leaderboard_request request{"weekly", 1, 10};
             EXPECT_EQ(velda5_leaderboards_get(test.client, &request, 1, OnBoards), VELDA5_SUCCESS);
         }},
        {"the fetch of the configuration's layers", Owner::CLIENT, true,
         [](Reentry& test) {
             // No other request comes before this one: the owner is online, and the callback is
             // told when the layers have been fetched.
             EXPECT_EQ(velda5_game_configuration_initialize_layers(test.client, nullptr, OnLayers),
                       VELDA5_SDK_ASYNC_WAIT_CALLBACK);
         },
         nullptr, [](Reentry& test) { velda5_game_configuration_initialize_layers(test.client, nullptr, nullptr); }},
        {"a configuration read, which fetches the layers first", Owner::CLIENT, true,
         [](Reentry& test) {
             EXPECT_EQ(velda5_get_game_configuration(test.client, nullptr, 0, nullptr, OnConfiguration),
                       VELDA5_SUCCESS);
         },
         nullptr, [](Reentry& test) { velda5_get_game_configuration(test.client, nullptr, 0, nullptr, nullptr); }},
        {"a user-data read", Owner::CLIENT, true,
         [](Reentry& test) {
             EXPECT_EQ(velda5_request_own_data(test.client, "progress", nullptr, OnData), VELDA5_SUCCESS);
         },
         nullptr, [](Reentry& test) { velda5_request_own_data(test.client, "progress", nullptr, nullptr); }},
        {"a read of others' presence", Owner::CLIENT, true,
         [](Reentry& test) {
             // The other player needs presence too, so that there is something to read, and the
             // owner must be connected before it may ask.
             test.SignInOther();
             test.ConnectPresence(test.client);
             const char* ids[] = {velda5_client_get_velda_user_id(test.other)};
             const velda5_presence_users_presence_callback callback{nullptr, OnUsersPresence};
             EXPECT_EQ(velda5_presence_get_users_presence_data(test.client, ids, 1, &callback), VELDA5_SUCCESS);
         },
         &PRESENCE, [](Reentry& test) { ReadPresenceOf(test.client, test.other); }},
        {"a party call", Owner::CLIENT, true,
         [](Reentry& test) {
             test.ConnectPresence(test.client);
             EXPECT_EQ(CreateParty(test.client, &RESULT), VELDA5_SUCCESS);
         },
         &PRESENCE, [](Reentry& test) { velda5_party_leave(test.client, nullptr); }},
        {"a request refused at once, with too many in flight", Owner::CLIENT, true,
         [](Reentry& test) {
             // Fills the table on purpose, so that the last read finds no slot and its callback
             // runs inside the call. The fillers use a callback that only releases its boards, and
             // so do not count as runs.
             const velda5_leaderboard_request request{"weekly", 1, 10};
             const auto ignore = [](velda5_leaderboard_board* boards, uint64_t count, uint32_t, const char*) {
                 velda5_leaderboards_release_leaderboard_board(&boards, count);
             };
             std::vector<LocalBackend::Answer<Velda::Api::Leaderboards::GetLeaderboardsResponse>> held;
             while (held.size() < Reentry::ORDINARY_SLOTS)
             {
                 // The hold is placed before the read is sent, for it applies to the next request
                 // of that kind. As many reads as there are ordinary slots stay in flight, their
                 // answers waiting at the backend.
                 held.push_back(test.backend.Next(LeaderboardsApi::GetLeaderboards).Hold());
                 EXPECT_EQ(velda5_leaderboards_get(test.client, &request, 1, ignore), VELDA5_SUCCESS);
             }
             test.WaitUntil([&] { return held.back().HasArrived(); });
             // The call still answers with success: the failure is told through the callback and
             // not through the code. That the callback has already run is checked on the next
             // line, without pumping in between.
             EXPECT_EQ(velda5_leaderboards_get(test.client, &request, 1, OnBoards), VELDA5_SUCCESS);
             EXPECT_TRUE(test.Acted());
             // Done after the action, which may have signed the owner out or ended the library.
             // The answers then arrive for requests that may no longer exist, and that must be
             // harmless too.
             for (const auto& answer : held)
                 answer.Release();
         }},
        {"a game session's creation, whose result is pushed", Owner::CLIENT, true,
         [](Reentry& test) {
             test.ConnectPresence(test.client);
             const velda5_matchmake_session_create_params params{};
             EXPECT_EQ(velda5_matchmake_session_create(test.client, &params, &RESULT), VELDA5_SUCCESS);
         },
         &PRESENCE, [](Reentry& test) { velda5_matchmake_session_leave(test.client, nullptr); }},
        {"the custom developer string", Owner::CLIENT, true,
         [](Reentry& /*test*/) {
             // The string can be requested only after this set-up, which takes the title's secret
             // and no state callback.
             EXPECT_EQ(velda5_xbox_xstore_custom_dev_string_create_once(Reentry::TITLE_SECRET, nullptr),
                       VELDA5_SUCCESS);
             EXPECT_EQ(velda5_xbox_xstore_custom_dev_string_request("xsts", OnText), VELDA5_SUCCESS);
         },
         &DEV_STRING, [](Reentry& /*test*/) { velda5_xbox_xstore_custom_dev_string_request("xsts", nullptr); }},
        {"an economy call", Owner::CLIENT, true,
         [](Reentry& test) {
             static uint32_t economy = OFFLINE;
             economy = OFFLINE;
             const auto note = [](velda5_session*, uint32_t state, uint32_t, const char*) { economy = state; };
             EXPECT_EQ(velda5_economy_connect(test.client, note, nullptr), VELDA5_SUCCESS);
             // The offer needs a connection that is online. The state is kept in a static because
             // the callback is a plain function, and it is set back for each case.
             test.PumpUntil([] { return economy == ONLINE; });
             const velda5_economy_offer offer{"offer", "reference"};
             EXPECT_EQ(velda5_economy_apply_offer(test.client, &offer, 1, nullptr, OnEconomyCode), VELDA5_SUCCESS);
         },
         &ECONOMY,
         [](Reentry& test) {
             const velda5_economy_offer offer{"offer", "reference"};
             velda5_economy_apply_offer(test.client, &offer, 1, nullptr, nullptr);
         }},
        {"a matchmake call", Owner::CLIENT, true,
         [](Reentry& test) {
             test.ConnectPresence(test.client);
             EXPECT_EQ(StartMatchmaking(test.client, &RESULT), VELDA5_SUCCESS);
         },
         &PRESENCE, [](Reentry& test) { velda5_matchmake_stop(test.client, nullptr); }},
        {"a crash upload", Owner::CLIENT, true, [](Reentry& /*test*/) { EXPECT_EQ(UploadCrash(), VELDA5_SUCCESS); },
         nullptr,
         [](Reentry& /*test*/) {
             const velda5_diagnostics_crash_dump dump{nullptr, 0, "hash", nullptr, 0};
             velda5_diagnostics_crash_dump_upload(&dump, nullptr);
         }},
        {"a read of the data centres", Owner::CLIENT, true,
         [](Reentry& test) {
             // No wait is needed between the two calls, since session control is told ONLINE
             // inside the call that connects.
             EXPECT_EQ(velda5_session_control_connect(test.client, nullptr), VELDA5_SUCCESS);
             EXPECT_EQ(velda5_session_control_get_available_data_centers(test.client, nullptr, OnDataCenters),
                       VELDA5_SUCCESS);
         },
         &SESSION_CONTROL,
         [](Reentry& test) { velda5_session_control_get_available_data_centers(test.client, nullptr, nullptr); }},
        {"a latency probe", Owner::CLIENT, true,
         [](Reentry& test) {
             EXPECT_EQ(velda5_session_control_connect(test.client, nullptr), VELDA5_SUCCESS);
             // The probe measures a data centre by its name, so the list must have been read
             // before.
             ReadDataCenters(test);
             EXPECT_EQ(velda5_udp_echo_async("local", 0, 1, 0, nullptr, OnEcho), VELDA5_SUCCESS);
         },
         &LATENCY_PROBE,
         [](Reentry& /*test*/) {
             velda5_udp_echo_async("local", 0, 1, 0, nullptr, nullptr);
             velda5_udp_echo_cancel_all();
         }},
        {"a game session's creation", Owner::CLIENT, true,
         [](Reentry& test) {
             EXPECT_EQ(velda5_session_control_connect(test.client, nullptr), VELDA5_SUCCESS);
             EXPECT_EQ(velda5_session_control_try_to_create_session(test.client, "local", "map", nullptr, OnCreated, 0,
                                                                    nullptr),
                       VELDA5_SUCCESS);
         },
         &SESSION_CONTROL,
         [](Reentry& test) {
             velda5_session_control_try_to_create_session(test.client, "local", "map", nullptr, nullptr, 0, nullptr);
         }},
    };
    return kinds;
}

/// Results of the reads and posts about players, each of which comes once.
const std::vector<Kind>& ClientPlayerResultKinds()
{
    static const std::vector<Kind> kinds{
        {"a challenges read", Owner::CLIENT, true,
         [](Reentry& test) {
             // The challenges depend on the configuration's layers, so these are fetched first,
             // with a callback of their own that does not call Inside.
             ReadyLayers(test);
             EXPECT_EQ(velda5_challenges_get(test.client, nullptr, OnChallenges), VELDA5_SUCCESS);
         },
         nullptr, [](Reentry& test) { velda5_challenges_get(test.client, nullptr, nullptr); }},
        {"a ratings read", Owner::CLIENT, true,
         [](Reentry& test) {
             EXPECT_EQ(velda5_ratings_get(test.client, "skill", nullptr, 0, OnRatings), VELDA5_SUCCESS);
         },
         nullptr, [](Reentry& test) { velda5_ratings_get(test.client, "skill", nullptr, 0, nullptr); }},
        {"a tournaments list", Owner::CLIENT, true,
         [](Reentry& test) {
             EXPECT_EQ(velda5_vix_get_created_tournaments(test.client, OnTournaments), VELDA5_SUCCESS);
         },
         nullptr, [](Reentry& test) { velda5_vix_get_created_tournaments(test.client, nullptr); }},
        {"a player report", Owner::CLIENT, true,
         [](Reentry& test) {
             const velda5_user_report report{"user-someone", "cheating", "", nullptr, 0};
             EXPECT_EQ(velda5_send_user_report(test.client, nullptr, &report, OnReport), VELDA5_SUCCESS);
         },
         nullptr,
         [](Reentry& test) {
             const velda5_user_report report{"user-someone", "cheating", "", nullptr, 0};
             velda5_send_user_report(test.client, nullptr, &report, nullptr);
         }},
        {"a user lookup", Owner::CLIENT, true,
         [](Reentry& test) {
             // Looks up the owner's own login, which the backend knows because the owner has just
             // signed in with it.
             const char* ids[] = {test.login.c_str()};
             EXPECT_EQ(velda5_get_user_id_by_developer_login(test.client, ids, 1, nullptr, OnUserIds), VELDA5_SUCCESS);
         },
         nullptr,
         [](Reentry& test) {
             const char* ids[] = {test.login.c_str()};
             velda5_get_user_id_by_developer_login(test.client, ids, 1, nullptr, nullptr);
         }},
        {"a read of the economy's transactions", Owner::CLIENT, true,
         [](Reentry& test) {
             EXPECT_EQ(velda5_economy_get_user_transactions(test.client, 0, 10, nullptr, OnTransactions),
                       VELDA5_SUCCESS);
         },
         nullptr,
         [](Reentry& test) { velda5_economy_get_user_transactions_reverse(test.client, 10, 10, nullptr, nullptr); }},
    };
    return kinds;
}

/// Changes of state, of the session and of its connections.
const std::vector<Kind>& ClientStateKinds()
{
    static const std::vector<Kind> kinds{
        {"a client told CONNECTING, inside the call that connects", Owner::CLIENT, false,
         [](Reentry& test) {
             // StartCase has left the player online, so the player signs out first. The watch is
             // set only after OFFLINE, so that it sees the changes of the new connect and none of
             // the sign-out.
             velda5_client_disconnect(test.client);
             test.PumpUntilState(test.client, OFFLINE);
             WatchClientState(CONNECTING, test);
             EXPECT_EQ(velda5_client_connect_developer(test.client, test.login.c_str()), VELDA5_SUCCESS);
         }},
        {"a client told ONLINE", Owner::CLIENT, false,
         [](Reentry& test) {
             velda5_client_disconnect(test.client);
             test.PumpUntilState(test.client, OFFLINE);
             WatchClientState(ONLINE, test);
             EXPECT_EQ(velda5_client_connect_developer(test.client, test.login.c_str()), VELDA5_SUCCESS);
         }},
        {"a client told OFFLINE", Owner::CLIENT, false,
         [](Reentry& test) {
             // The watch comes before the disconnect, because OFFLINE may be told at any time from
             // then on, even inside the call.
             WatchClientState(OFFLINE, test);
             velda5_client_disconnect(test.client);
         }},
        {"a presence connection told ONLINE", Owner::CLIENT, false,
         [](Reentry& test) { velda5_presence_connect(test.client, OnState, "static"); }, &PRESENCE,
         [](Reentry& test) { velda5_presence_connect(test.client, nullptr, "another"); }},
        {"a presence connection told OFFLINE by the library's end", Owner::CLIENT, false,
         [](Reentry& test) {
             // Connects twice: the first time to wait until presence is online, the second time to
             // exchange the state callback for the one under test. The end of the library then has
             // a live connection to tell.
             test.ConnectPresence(test.client);
             velda5_presence_connect(test.client, OnOffline, "static");
             EndLibrary();
         },
         &PRESENCE, nullptr, true},
        {"an economy connection told OFFLINE by the library's end", Owner::CLIENT, false,
         [](Reentry& test) {
             static uint32_t economy = OFFLINE;
             economy = OFFLINE;
             // One callback has to do both jobs here: note ONLINE for the wait, and pass the
             // change on to OnOffline, which acts when the library's end is told.
             const auto note = [](velda5_session* client, uint32_t state, uint32_t code, const char* message) {
                 economy = state;
                 OnOffline(client, state, code, message);
             };
             EXPECT_EQ(velda5_economy_connect(test.client, note, nullptr), VELDA5_SUCCESS);
             test.PumpUntil([] { return economy == ONLINE; });
             EndLibrary();
         },
         &ECONOMY, nullptr, true},
        {"signalling told OFFLINE by the library's end", Owner::CLIENT, false,
         [](Reentry& test) {
             EXPECT_EQ(velda5_client_signaling_connect(test.client, OnOffline, nullptr).code, VELDA5_SUCCESS);
             test.PumpUntil([&] { return velda5_signaling_get_connection_state(test.client) == ONLINE; });
             EndLibrary();
         },
         &SIGNALING, nullptr, true},
        {"an economy connection told ONLINE", Owner::CLIENT, false,
         [](Reentry& test) { EXPECT_EQ(velda5_economy_connect(test.client, OnState, nullptr), VELDA5_SUCCESS); },
         &ECONOMY, [](Reentry& test) { velda5_economy_cleanup_connect_callbacks(test.client); }},
        {"session control told ONLINE, inside the call that connects", Owner::CLIENT, false,
         [](Reentry& test) { EXPECT_EQ(velda5_session_control_connect(test.client, OnState), VELDA5_SUCCESS); },
         &SESSION_CONTROL, [](Reentry& test) { velda5_session_control_connect(test.client, nullptr); }},
        {"signalling told ONLINE", Owner::CLIENT, false,
         [](Reentry& test) {
             EXPECT_EQ(velda5_client_signaling_connect(test.client, OnState, nullptr).code, VELDA5_SUCCESS);
         },
         &SIGNALING, [](Reentry& test) { velda5_signaling_cleanup_connect_callbacks(test.client); }},
    };
    return kinds;
}

/// What is pushed or polled to a subscription.
const std::vector<Kind>& ClientSubscriptionKinds()
{
    static const std::vector<Kind> kinds{
        {"the subscription to others' presence", Owner::CLIENT, false,
         [](Reentry& test) {
             test.SignInOther();
             test.ConnectPresence(test.client);
             // Subscribed before the read. The read itself has no callback, so what runs can only
             // be the subscription, told of the other player's presence.
             velda5_presence_subscribe_user_presence_data_update(test.client, OnPresenceOfOther);
             const char* ids[] = {velda5_client_get_velda_user_id(test.other)};
             EXPECT_EQ(velda5_presence_get_users_presence_data(test.client, ids, 1, nullptr), VELDA5_SUCCESS);
         },
         &PRESENCE,
         [](Reentry& test) {
             ReadPresenceOf(test.client, test.other);
             velda5_presence_subscribe_user_presence_data_update(test.client, nullptr);
         }},
        {"the subscription to party changes", Owner::CLIENT, false,
         [](Reentry& test) {
             test.ConnectPresence(test.client);
             velda5_party_subscribe_on_party_update(test.client, OnPartyUpdate);
             EXPECT_EQ(CreateParty(test.client, nullptr), VELDA5_SUCCESS);
         },
         &PRESENCE,
         [](Reentry& test) {
             velda5_party_leave(test.client, nullptr);
             velda5_party_subscribe_on_party_update(test.client, nullptr);
         }},
        {"the subscription to party invites", Owner::CLIENT, false,
         [](Reentry& test) {
             test.ConnectPresence(test.client);
             // Subscribed before the other player even exists, so the invite cannot arrive
             // unheard.
             velda5_party_subscribe_on_get_invite(test.client, OnUser);
             test.SignInOther();
             LeadAParty(test, test.other);
             EXPECT_EQ(velda5_party_invite_send(test.other, velda5_client_get_velda_user_id(test.client), nullptr),
                       VELDA5_SUCCESS);
         },
         &PRESENCE,
         [](Reentry& test) {
             velda5_party_invite_reject(test.client, velda5_client_get_velda_user_id(test.other), nullptr);
             velda5_party_subscribe_on_get_invite(test.client, nullptr);
         }},
        {"the confirmation of an invite's acceptance", Owner::CLIENT, false,
         [](Reentry& test) {
             // The invite is held before the subscription is set, and accepting it is what brings
             // the confirmation. The next kind does the same with a rejection.
             InviteOwner(test);
             velda5_party_subscribe_on_invite_accept_confirmed(test.client, OnUser);
             EXPECT_EQ(velda5_party_invite_accept(test.client, velda5_client_get_velda_user_id(test.other), nullptr),
                       VELDA5_SUCCESS);
         },
         &PRESENCE,
         [](Reentry& test) {
             velda5_party_leave(test.client, nullptr);
             velda5_party_subscribe_on_invite_accept_confirmed(test.client, nullptr);
         }},
        {"the confirmation of an invite's rejection", Owner::CLIENT, false,
         [](Reentry& test) {
             InviteOwner(test);
             velda5_party_subscribe_on_invite_reject_confirmed(test.client, OnUser);
             EXPECT_EQ(velda5_party_invite_reject(test.client, velda5_client_get_velda_user_id(test.other), nullptr),
                       VELDA5_SUCCESS);
         },
         &PRESENCE, [](Reentry& test) { velda5_party_subscribe_on_invite_reject_confirmed(test.client, nullptr); }},
        {"an invited player's answer", Owner::CLIENT, false,
         [](Reentry& test) {
             test.ConnectPresence(test.client);
             test.SignInOther();
             // The roles are turned round: the owner leads the party and invites, the other player
             // accepts, and the owner's subscription hears the answer.
             Invite(test, test.client, test.other);
             velda5_party_subscribe_on_get_invite_answer(test.client, OnInviteAnswer);
             EXPECT_EQ(velda5_party_invite_accept(test.other, velda5_client_get_velda_user_id(test.client), nullptr),
                       VELDA5_SUCCESS);
         },
         &PRESENCE,
         [](Reentry& test) {
             velda5_party_remove_member(test.client, velda5_client_get_velda_user_id(test.other), nullptr);
             velda5_party_subscribe_on_get_invite_answer(test.client, nullptr);
         }},
        {"the subscription to economy updates", Owner::CLIENT, false,
         [](Reentry& test) {
             EXPECT_EQ(velda5_economy_connect(test.client, nullptr, OnEconomyUpdate), VELDA5_SUCCESS);
         },
         &ECONOMY, [](Reentry& test) { velda5_economy_cleanup_connect_callbacks(test.client); }},
        {"the subscription to game-session updates", Owner::CLIENT, false,
         [](Reentry& test) {
             test.ConnectPresence(test.client);
             velda5_matchmake_subscribe_on_session_update(test.client, OnSessionUpdate);
             EXPECT_EQ(StartMatchmaking(test.client, nullptr), VELDA5_SUCCESS);
         },
         &PRESENCE,
         [](Reentry& test) {
             velda5_matchmake_stop(test.client, nullptr);
             velda5_matchmake_subscribe_on_session_update(test.client, nullptr);
         }},
        {"the poll for a game session's server", Owner::CLIENT, false,
         [](Reentry& test) {
             EXPECT_EQ(velda5_session_control_connect(test.client, nullptr), VELDA5_SUCCESS);
             // Here the creation has no callback of its own; the poll callback is the one under
             // test. It may be told on several rounds, so the kind is not a one-shot.
             EXPECT_EQ(
                 velda5_session_control_try_to_create_session(test.client, "local", "map", nullptr, nullptr, 1, OnPoll),
                 VELDA5_SUCCESS);
         },
         &SESSION_CONTROL,
         [](Reentry& test) { velda5_session_control_stop_polling_server(test.client, g_polled.c_str()); }},
        {"the subscription to signals", Owner::CLIENT, false,
         [](Reentry& test) {
             EXPECT_EQ(velda5_client_signaling_connect(test.client, nullptr, OnSignal).code, VELDA5_SUCCESS);
             // Both ends must be online before the signal is sent, the receiver first, so that the
             // message finds its subscription.
             test.PumpUntil([&] { return velda5_signaling_get_connection_state(test.client) == ONLINE; });
             test.other = test.SignIn(test.other_login.c_str());
             EXPECT_EQ(velda5_client_signaling_connect(test.other, nullptr, nullptr).code, VELDA5_SUCCESS);
             test.PumpUntil([&] { return velda5_signaling_get_connection_state(test.other) == ONLINE; });
             velda5_signaling_send_result* sent =
                 velda5_signaling_send(test.other, velda5_client_get_velda_user_id(test.client), 1, "hi", 2);
             // The result of a send is a block the game owns, even when the code is success. It is
             // read first and then released.
             EXPECT_EQ(sent->code, VELDA5_SUCCESS);
             velda5_release_signaling_send_result(sent);
         },
         &SIGNALING,
         [](Reentry& test) {
             // Takes the messages that the callback announced and gives them back at once, then
             // removes the callbacks while one of them is running.
             velda5_release_signaling_event_array(velda5_signaling_pop_received_messages(test.client));
             velda5_signaling_cleanup_connect_callbacks(test.client);
         }},
    };
    return kinds;
}

/// Saves of the player, one of them.
const velda5_kova_crosssave_data SAVE{"slot", reinterpret_cast<const uint8_t*>("save"), 4};
const velda5_kova_crosssave_snapshot SNAPSHOT{"application/octet-stream", "{}", &SAVE, 1};

const std::vector<Kind>& KovaKinds()
{
    static const std::vector<Kind> kinds{
        {"the studio's session told ONLINE", Owner::KOVA, false,
         [](Reentry& test) {
             // As for a player: sign out, wait for OFFLINE, and only then set the hook, which lets
             // CONNECTING pass and acts on ONLINE.
             velda5_kova_disconnect();
             test.PumpUntil([] { return velda5_kova_get_connection_state() == OFFLINE; });
             test.on_kova_change = [](const Change& change) {
                 if (change.state == ONLINE)
                     Reentry::Inside();
             };
             EXPECT_EQ(velda5_kova_connect_developer(test.login.c_str()), VELDA5_SUCCESS);
         }},
        {"a banner read", Owner::KOVA, true,
         [](Reentry& /*test*/) {
             EXPECT_EQ(velda5_kova_banner_get_banners(nullptr, 0, "", OnBanners), VELDA5_SUCCESS);
         },
         nullptr,
         [](Reentry& /*test*/) {
             velda5_kova_banner_get_banners(nullptr, 0, "", nullptr);
             // Reads the cache as well, with a callback that does nothing. The lambda's banners
             // are not released, like those of OnBanners.
             velda5_kova_banner_get_banners_from_cache([](const velda5_kova_banners*) {});
         }},
        {"a cross-save transfer's read", Owner::KOVA, true,
         [](Reentry& /*test*/) {
             EXPECT_EQ(velda5_kova_crosssave_get_transfer_info(nullptr, OnTransferInfo), VELDA5_SUCCESS);
         },
         nullptr, [](Reentry& /*test*/) { velda5_kova_crosssave_get_transfer_info(nullptr, nullptr); }},
        {"a cross-save submit", Owner::KOVA, true,
         [](Reentry& /*test*/) {
             EXPECT_EQ(velda5_kova_crosssave_submit(nullptr, &SNAPSHOT, OnSubmit), VELDA5_SUCCESS);
         },
         nullptr, [](Reentry& /*test*/) { velda5_kova_crosssave_submit(nullptr, &SNAPSHOT, nullptr); }},
        {"a cross-save transfer's completion", Owner::KOVA, true,
         [](Reentry& /*test*/) {
             EXPECT_EQ(velda5_kova_crosssave_complete_transfer(nullptr, "transfer", &SNAPSHOT, OnSnapshot),
                       VELDA5_SUCCESS);
         },
         nullptr,
         [](Reentry& /*test*/) { velda5_kova_crosssave_complete_transfer(nullptr, "transfer", &SNAPSHOT, nullptr); }},
        {"a cross-save transfer's skip", Owner::KOVA, true,
         [](Reentry& /*test*/) {
             EXPECT_EQ(velda5_kova_crosssave_skip_transfer(nullptr, "transfer", OnTransferResult), VELDA5_SUCCESS);
         },
         nullptr, [](Reentry& /*test*/) { velda5_kova_crosssave_skip_transfer(nullptr, "transfer", nullptr); }},
        {"the studio's custom developer string", Owner::KOVA, true,
         [](Reentry& /*test*/) {
             EXPECT_EQ(velda5_kova_xbox_xstore_custom_dev_string_create_once(Reentry::TITLE_SECRET, nullptr),
                       VELDA5_SUCCESS);
             EXPECT_EQ(velda5_kova_xbox_xstore_custom_dev_string_request("xsts", OnText), VELDA5_SUCCESS);
         },
         &KOVA_DEV_STRING,
         [](Reentry& /*test*/) { velda5_kova_xbox_xstore_custom_dev_string_request("xsts", nullptr); }},
        {"an entitlements read", Owner::KOVA, true,
         [](Reentry& /*test*/) { EXPECT_EQ(velda5_kova_entitlements_get(OnEntitlements), VELDA5_SUCCESS); }, nullptr,
         [](Reentry& /*test*/) { velda5_kova_entitlements_get(nullptr); }},
        {"a request for an account link", Owner::KOVA, true,
         [](Reentry& /*test*/) {
             // The account must be connected before a link can be asked for. The listener is null,
             // so only the link's own callback calls Inside and the kind can be a one-shot.
             velda5_kova_account_connect(nullptr);
             EXPECT_EQ(velda5_kova_account_get_link(OnSignal), VELDA5_SUCCESS);
         },
         &ACCOUNT, [](Reentry& /*test*/) { velda5_kova_account_get_link(nullptr); }},
        {"the account link's listener", Owner::KOVA, false,
         [](Reentry& /*test*/) {
             // The other way round from the kind above: the listener is under test, and the link's
             // callback is null. Several states may be told, so the runs are not counted.
             velda5_kova_account_connect(OnLinkState);
             EXPECT_EQ(velda5_kova_account_get_link(nullptr), VELDA5_SUCCESS);
         },
         &ACCOUNT, [](Reentry& /*test*/) { velda5_kova_account_connect(nullptr); }},
    };
    return kinds;
}

void OnActivation(const char* /*kernel_session_id*/, const char* /*server_data*/, uint32_t /*code*/,
                  const char* /*message*/)
{
    Reentry::Inside();
}

/// The key of the last member event.
std::string g_member_key;

void OnMember(velda5_client_data* data)
{
    // The key must be copied before the release, for it is part of the block, and before Inside,
    // because the kind's `again` accepts the member by this key.
    g_member_key = data->client_key;
    velda5_release_client_data(data);
    Reentry::Inside();
}

void OnFinished(void* /*context*/, uint32_t /*code*/)
{
    Reentry::Inside();
}

/// The handle of the server's signalling component.
velda5_session* g_server_signaling = nullptr;

void OnServerSignaling(uint32_t state, uint32_t /*code*/, const char* /*message*/)
{
    // Waits for ONLINE, so that the handle, which is stored after the connect has returned, can be
    // used when the action leaves the service.
    if (state == ONLINE)
        Reentry::Inside();
}

/// The manager ends once it has handed the server a game session.
void OnManager(uint32_t state, uint32_t /*code*/, const char* /*message*/)
{
    if (state == DISCONNECTING)
        Reentry::Inside();
}

const Service SERVER_SIGNALING{[](Reentry& /*test*/) { velda5_signaling_disconnect(g_server_signaling); },
                               [](Reentry& /*test*/) { velda5_server_signaling_connect(nullptr, nullptr); }};

/// Signs the server out, and has the state callback act when told `state`.
void WatchServerState(uint32_t state, Reentry& test)
{
    // The hook is set only once the sign-out is over, so its own changes go unnoticed. Two of the
    // kinds below that call this want just the sign-out and the wait, and they clear the hook
    // afterwards.
    velda5_server_disconnect();
    test.PumpUntil([] { return velda5_server_get_connection_state() == OFFLINE; });
    static uint32_t watched = OFFLINE;
    watched = state;
    test.on_server_change = [](const Change& change) {
        if (change.state == watched)
            Reentry::Inside();
    };
}

const std::vector<Kind>& ServerKinds()
{
    static const std::vector<Kind> kinds{
        {"a server told ONLINE", Owner::SERVER, false,
         [](Reentry& test) {
             WatchServerState(ONLINE, test);
             EXPECT_EQ(test.Activate(test.backend.OpenGameSession("map")), VELDA5_SUCCESS);
         }},
        {"a server told OFFLINE", Owner::SERVER, false,
         [](Reentry& test) {
             static const auto watch = [](const Change& change) {
                 if (change.state == OFFLINE)
                     Reentry::Inside();
             };
             // Set before the disconnect, since OFFLINE is the change under test here and not one
             // to be skipped.
             test.on_server_change = watch;
             velda5_server_disconnect();
         }},
        // Once for each answer: a new activation while online is answered too.
        {"an activation's answer", Owner::SERVER, false,
         [](Reentry& test) {
             WatchServerState(CONNECTING, test);
             test.on_server_change = nullptr;
             // Exchanged only now. The activation that brought the owner online in StartCase had
             // to be counted by NoteActivation.
             test.activate_info.activate_callback = OnActivation;
             EXPECT_EQ(test.Activate(test.backend.OpenGameSession("map")), VELDA5_SUCCESS);
         }},
        {"the game session's member events", Owner::SERVER, false,
         [](Reentry& test) {
             WatchServerState(CONNECTING, test);
             test.on_server_change = nullptr;
             // A real player is needed to make the game session, for its members are what the
             // server is told of. The player asks through session control, and the id comes back
             // through a callback.
             velda5_session* player = test.SignIn(test.other_login.c_str());
             EXPECT_EQ(velda5_session_control_connect(player, nullptr), VELDA5_SUCCESS);
             static std::string created;
             created.clear();
             const auto note = [](const char* game_session_id, void*, uint32_t) { created = game_session_id; };
             EXPECT_EQ(velda5_session_control_try_to_create_session(player, "local", "map", nullptr, note, 1, nullptr),
                       VELDA5_SUCCESS);
             test.PumpUntil([] { return !created.empty(); });
             const auto pending = test.backend.PendingSessions();
             // The backend may hold more than one pending session, so the right one is picked by
             // the id that the player was given. Its ticket activates the server, which thus hosts
             // the session that has this member.
             const auto found =
                 std::ranges::find(pending, created, &Velda::Api::SessionControl::PendingSession::game_session_id);
             ASSERT_NE(found, pending.end());
             EXPECT_EQ(test.Activate(*found, OnMember), VELDA5_SUCCESS);
             // Members come with the server's poll, which waits between its rounds.
             test.PumpUntil([&] {
                 // Each round moves the clock on before looking at the result, so the pause
                 // between two polls passes without real waiting.
                 test.clock.Advance(1000);
                 return test.Acted();
             });
         },
         nullptr, [](Reentry& /*test*/) { velda5_server_simple_client_accept(g_member_key.c_str()); }},
        {"the development server manager's state", Owner::SERVER, false,
         [](Reentry& test) {
             WatchServerState(CONNECTING, test);
             test.on_server_change = nullptr;
             EXPECT_EQ(velda5_vdsm_create_once(Reentry::TITLE_SECRET, OnManager), VELDA5_SUCCESS);
             // The result is not used: the manager is to find this game session by itself, through
             // its polling, instead of being handed a ticket.
             test.backend.OpenGameSession("map");
             EXPECT_EQ(velda5_server_simple_activate_vdsm(&test.activate_info), VELDA5_SUCCESS);
             // The manager polls for game sessions, waiting between its rounds.
             test.PumpUntil([&] {
                 test.clock.Advance(1000);
                 return test.Acted();
             });
         },
         nullptr, [](Reentry& /*test*/) { velda5_vdsm_disconnect(); }},
        {"the server's signalling told ONLINE", Owner::SERVER, false,
         [](Reentry& /*test*/) {
             const auto connected = velda5_server_signaling_connect(OnServerSignaling, nullptr);
             EXPECT_EQ(connected.code, VELDA5_SUCCESS);
             // Taken from the result of the connect and stored for SERVER_SIGNALING, which needs
             // it to leave the connection.
             g_server_signaling = connected.handle;
         },
         &SERVER_SIGNALING, [](Reentry& /*test*/) { velda5_signaling_cleanup_connect_callbacks(g_server_signaling); }},
        {"the end of the game session", Owner::SERVER, true,
         [](Reentry& /*test*/) { EXPECT_EQ(velda5_server_simple_finish_session(nullptr, OnFinished), VELDA5_SUCCESS); },
         nullptr, [](Reentry& /*test*/) { velda5_server_simple_finish_session(nullptr, nullptr); }},
    };
    return kinds;
}

// What runs inside the call that causes it: a request that finds the request table full, whose callback runs at once,
// and the state callbacks that a connect, a disconnect or a cancel tells. The game ends the library there, and the
// call must then neither crash nor lose a block, and answer as its header says.

/// For a callback whose arguments, after a failure, hand over nothing to release.
template <class... Arguments>
void OnAnything(Arguments... /*arguments*/)
{
    // As a template it fits callbacks of any signature that return nothing; the compiler takes the
    // arguments from the type of the parameter it is passed to.
    Reentry::Inside();
}

/// The tournament is the game's, also after a failure.
void OnTournament(uint32_t /*code*/, const char* /*message*/, velda5_vix_tournament_data* tournament, auto... /*more*/)
{
    // The trailing pack takes up the further arguments that some of the tournament callbacks have,
    // so one function serves them all.
    velda5_vix_tournaments_release_vix_tournament_data(tournament);
    Reentry::Inside();
}

void OnEpicUserIds(uint32_t /*code*/, void* /*context*/, velda5_user_id_epic_online_services_result_data* results,
                   uint64_t count)
{
    velda5_release_velda5_user_id_epic_online_services_result_data(results, count);
    Reentry::Inside();
}

using Ready = void (*)(Reentry& test);
using Call = uint32_t (*)(Reentry& test);

/// The callback has run inside the call. If it has not, the game ends the library now, so that the case ends.
void ExpectActedInside(Reentry& test)
{
    EXPECT_TRUE(test.Acted());
    // RunCase pumps until the callback has acted. After the failed check above nothing would set
    // that flag any more, so the action is made to run here.
    if (!test.Acted())
        Reentry::Inside();
}

/// A call whose callback runs inside it: `ready`, if any, readies the owner, and the call answers `answer`.
Kind InsideTheCall(const char* name, Owner owner, Ready ready, Call call, uint32_t answer = VELDA5_SUCCESS)
{
    // Not a one-shot, since the end of the library tells the same state callback of further
    // changes. The captures are copies, because the kind lives on after this function has
    // returned.
    return {name, owner, false, [=](Reentry& test) {
                if (ready)
                    ready(test);
                // The library has been ended inside this very call, and the call must nevertheless
                // return its usual answer.
                EXPECT_EQ(call(test), answer);
                ExpectActedInside(test);
            }};
}

/// Takes every free slot of the request table with reads whose answers wait: the read that finds none fails at once.
/// The connections of a session may hold slots of their own.
Reentry::HeldReads FillTheTable(Reentry& test, velda5_session* reader)
{
    // The list must be empty on entry, as the first result is the sign that the table is full.
    // With three free slots the loop runs four times: three reads wait at the backend, and the
    // fourth fails inside its call.
    Reentry::HeldReads held;
    while (test.results.empty())
    {
        held.push_back(test.backend.Next(LeaderboardsApi::GetLeaderboards).Hold());
        EXPECT_EQ(Reentry::ReadBoard(reader), VELDA5_SUCCESS);
    }
    // Makes sure that the loop ended for want of a slot and not because one of the held reads was
    // answered with something else.
    EXPECT_EQ(test.results.front().code, VELDA5_SDK_INTERNAL_ERROR);
    // The failed read was only a means to fill the table, and RunCase must not count it as a
    // result of the action.
    test.results.clear();
    return held;
}

/// A request that finds every slot of the request table taken, whose callback runs at once. A player of its own fills
/// the table when the owner is not a player.
Kind WithTheTableFull(const char* name, Owner owner, Ready ready, Call call, uint32_t answer = VELDA5_SUCCESS)
{
    return {name, owner, true, [=](Reentry& test) {
                // First of all, because what it does sends requests of its own, and these need
                // free slots. The same goes for the sign-in of the extra player on the next line,
                // which happens before the filling starts.
                if (ready)
                    ready(test);
                const auto held = FillTheTable(test, test.client ? test.client : test.SignIn(test.other_login.c_str()));
                EXPECT_EQ(call(test), answer);
                ExpectActedInside(test);
                // The held answers are let go only after the library has been ended from inside
                // the call, so they come too late for anyone to be told.
                for (const auto& read : held)
                    read.Release();
            }};
}

void ConnectEconomy(Reentry& test)
{
    // Like the wait in the kinds above, with a callback that only notes the state. The economy
    // requests can then be refused for want of a slot, and not for want of a connection.
    static uint32_t economy = OFFLINE;
    economy = OFFLINE;
    const auto note = [](velda5_session*, uint32_t state, uint32_t, const char*) { economy = state; };
    EXPECT_EQ(velda5_economy_connect(test.client, note, nullptr), VELDA5_SUCCESS);
    test.PumpUntil([] { return economy == ONLINE; });
}

void ConnectOwnPresence(Reentry& test)
{
    test.ConnectPresence(test.client);
}

void ConnectSessionControl(Reentry& test)
{
    EXPECT_EQ(velda5_session_control_connect(test.client, nullptr), VELDA5_SUCCESS);
}

/// The player leads a party of their own.
void LeadOwnParty(Reentry& test)
{
    test.ConnectPresence(test.client);
    LeadAParty(test, test.client);
}

/// The player leads a party, and has invited someone.
void InviteSomeone(Reentry& test)
{
    LeadOwnParty(test);
    // Only that the request was taken is checked; the invite gives the revocation something to
    // take back.
    EXPECT_EQ(velda5_party_invite_send(test.client, "user-someone", nullptr), VELDA5_SUCCESS);
}

/// Pumps until the player's matchmaking is in `state`.
void AwaitMatchmaking(Reentry& test, uint32_t state)
{
    // Reads the status anew on each round and releases it, looking at the state before the block
    // is gone.
    test.PumpUntil([&] {
        velda5_matchmake_session_status* status = velda5_matchmake_session_get_status(test.client);
        const bool reached = status->state == state;
        velda5_release_matchmake_session_status(&status);
        return reached;
    });
}

/// The player owns a game session of their own.
void LeadAGameSession(Reentry& test)
{
    test.ConnectPresence(test.client);
    const velda5_matchmake_session_create_params params{};
    EXPECT_EQ(velda5_matchmake_session_create(test.client, &params, nullptr), VELDA5_SUCCESS);
    // Waits until the status itself shows the game, since leaving, removing members and changing
    // settings suppose a session that the player is in.
    AwaitMatchmaking(test, VELDA5_MATCHMAKE_STATE_GAME);
}

/// The player waits in the queue.
void Search(Reentry& test)
{
    test.ConnectPresence(test.client);
    EXPECT_EQ(StartMatchmaking(test.client, nullptr), VELDA5_SUCCESS);
    // Stopping supposes a search that has begun, so the status must show the queue first.
    AwaitMatchmaking(test, VELDA5_MATCHMAKE_STATE_QUEUE);
    test.Settle();
}

const char* const USER_IDS[] = {"user-someone"};
const char* const CONTAINERS[] = {"progress"};
const uint8_t BYTES[] = {1, 2, 3};
// These constants point to each other: one user with one container here, one container with its
// three bytes below. Each count has to match the array beside it.
const velda5_abstract_data_key_container_names KEYS{"user-someone", CONTAINERS, 1};
const velda5_abstract_data_container_record CONTAINER{"progress", 1, 0, sizeof BYTES, BYTES};
const velda5_abstract_data_key_record KEY_RECORD{"user-someone", &CONTAINER, 1};
const velda5_abstract_data_record RECORD{1, 0, sizeof BYTES, BYTES};
const velda5_leaderboard_request BOARD{"weekly", 1, 10};
const velda5_leaderboard_update_entry SCORE{"user-someone", 42, "data"};
const velda5_ratings_update_entry RATING{"user-someone", 1500, "data", 0};
const velda5_economy_offer OFFER{"offer", "reference"};
const velda5_economy_vix_discount_offer DISCOUNTED{"offer", "reference", 10, nullptr, 0};
const velda5_economy_vix_playtime_event PLAYTIME{"pit", 60};
const velda5_vix_tournament_create_params TOURNAMENT{60000, "{}", 0, 0, 0, ""};
const velda5_party_settings PARTY_SETTINGS{4, VELDA5_PARTY_INVITE_DELEGATION_OWNER,
                                           VELDA5_PARTY_JOIN_DELEGATION_EVERYONE, 1, 0};
const velda5_matchmake_session_settings SESSION_SETTINGS{4, 0, 0};
const velda5_user_report REPORT{"user-someone", "cheating", "", nullptr, 0};
// The counterpart of RESULT for the calls below, also global, so that its address stays good when
// the result is told late.
const velda5_result_callback ANY_RESULT{nullptr, OnAnything<uint32_t, void*>};

/// The requests of a player.
const std::vector<Kind>& PlayerRequestKinds()
{
    using T = Reentry;
    constexpr Owner C = Owner::CLIENT;
    // Each entry names its export, gives what must be ready beforehand, and makes the call with a
    // callback that releases whatever a failure may still hand over. All of them are expected to
    // answer with success, save the one for the layers, which has its own code for a request that
    // was taken.
    static const std::vector<Kind> kinds{
        WithTheTableFull("velda5_leaderboards_get", C, nullptr,
                         [](T& t) { return velda5_leaderboards_get(t.client, &BOARD, 1, OnAnything); }),
        WithTheTableFull(
            "velda5_leaderboards_filtered_get", C, nullptr,
            [](T& t) { return velda5_leaderboards_filtered_get(t.client, "weekly", USER_IDS, 1, OnAnything); }),
        WithTheTableFull("velda5_leaderboards_update", C, nullptr,
                         [](T& t) { return velda5_leaderboards_update(t.client, "weekly", &SCORE, 1, OnAnything); }),
        WithTheTableFull("velda5_ratings_get", C, nullptr,
                         [](T& t) { return velda5_ratings_get(t.client, "skill", nullptr, 0, OnAnything); }),
        WithTheTableFull(
            "velda5_ratings_update", C, nullptr,
            [](T& t) { return velda5_ratings_update(t.client, "skill", "match", &RATING, 1, OnAnything); }),
        WithTheTableFull("velda5_challenges_get", C, ReadyLayers,
                         [](T& t) { return velda5_challenges_get(t.client, nullptr, OnChallenges); }),
        WithTheTableFull("velda5_vix_create_tournament", C, nullptr,
                         [](T& t) { return velda5_vix_create_tournament(t.client, &TOURNAMENT, OnTournament); }),
        WithTheTableFull("velda5_vix_get_created_tournaments", C, nullptr,
                         [](T& t) { return velda5_vix_get_created_tournaments(t.client, OnTournaments); }),
        WithTheTableFull("velda5_vix_get_sorted_tournaments", C, nullptr,
                         [](T& t) {
                             velda5_vix_tournaments_sorted_filter filter{};
                             filter.results_count = 10;
                             return velda5_vix_get_sorted_tournaments(t.client, &filter, OnTournaments);
                         }),
        WithTheTableFull("velda5_vix_get_tournaments", C, nullptr,
                         [](T& t) {
                             velda5_vix_tournaments_filter filter{};
                             filter.results_count = 10;
                             return velda5_vix_get_tournaments(t.client, &filter, OnTournaments);
                         }),
        WithTheTableFull("velda5_vix_get_tournaments_by_hash", C, nullptr,
                         [](T& t) { return velda5_vix_get_tournaments_by_hash(t.client, "hash", OnTournaments); }),
        WithTheTableFull("velda5_vix_post_tournament_attempt_increment", C, nullptr,
                         [](T& t) {
                             return velda5_vix_post_tournament_attempt_increment(t.client, "tournament", "",
                                                                                 "reference", OnTournament);
                         }),
        WithTheTableFull(
            "velda5_vix_post_tournament_attempt_result", C, nullptr,
            [](T& t) { return velda5_vix_post_tournament_attempt_result(t.client, "key", 1, OnTournament); }),
        WithTheTableFull(
            "velda5_vix_post_tournament_result", C, nullptr,
            [](T& t) { return velda5_vix_post_tournament_result(t.client, "tournament", 1, "", OnTournament); }),
        WithTheTableFull("velda5_request_data", C, nullptr,
                         [](T& t) { return velda5_request_data(t.client, &KEYS, 1, nullptr, OnData); }),
        WithTheTableFull("velda5_request_own_data", C, nullptr,
                         [](T& t) { return velda5_request_own_data(t.client, "progress", nullptr, OnData); }),
        WithTheTableFull("velda5_request_own_data_array", C, nullptr,
                         [](T& t) { return velda5_request_own_data_array(t.client, CONTAINERS, 1, nullptr, OnData); }),
        WithTheTableFull("velda5_set_data", C, nullptr,
                         [](T& t) { return velda5_set_data(t.client, &KEY_RECORD, 1, nullptr, OnAnything); }),
        WithTheTableFull("velda5_set_own_data", C, nullptr,
                         [](T& t) { return velda5_set_own_data(t.client, "progress", &RECORD, nullptr, OnAnything); }),
        WithTheTableFull("velda5_set_own_data_array", C, nullptr,
                         [](T& t) { return velda5_set_own_data_array(t.client, &CONTAINER, 1, nullptr, OnAnything); }),
        WithTheTableFull(
            "velda5_get_user_id_by_developer_login", C, nullptr,
            [](T& t) { return velda5_get_user_id_by_developer_login(t.client, USER_IDS, 1, nullptr, OnUserIds); }),
        WithTheTableFull("velda5_get_user_id_by_epic_online_services_user_id", C, nullptr,
                         [](T& t) {
                             return velda5_get_user_id_by_epic_online_services_user_id(t.client, USER_IDS, 1, nullptr,
                                                                                       OnUserIds);
                         }),
        WithTheTableFull("velda5_get_epic_online_services_user_id_by_user_id", C, nullptr,
                         [](T& t) {
                             return velda5_get_epic_online_services_user_id_by_user_id(t.client, USER_IDS, 1, nullptr,
                                                                                       OnEpicUserIds);
                         }),
        WithTheTableFull(
            "velda5_game_configuration_initialize_layers", C, nullptr,
            [](T& t) { return velda5_game_configuration_initialize_layers(t.client, nullptr, OnLayers); },
            VELDA5_SDK_ASYNC_WAIT_CALLBACK),
        WithTheTableFull(
            "velda5_get_game_configuration", C, nullptr,
            [](T& t) { return velda5_get_game_configuration(t.client, nullptr, 0, nullptr, OnConfiguration); }),
        WithTheTableFull("velda5_send_user_report", C, nullptr,
                         [](T& t) { return velda5_send_user_report(t.client, nullptr, &REPORT, OnReport); }),
        WithTheTableFull("velda5_diagnostics_crash_dump_upload", C, nullptr, [](T&) { return UploadCrash(); }),
        WithTheTableFull("velda5_diagnostics_crash_dump_upload_user_token", C, nullptr,
                         [](T&) {
                             // The token is handed out as a block. It is copied and released
                             // before the upload, so that nothing of it is left when the library
                             // ends inside the upload's callback. Getting it needs no slot, for
                             // the table is already full here.
                             char* made = nullptr;
                             EXPECT_EQ(velda5_diagnostics_get_crash_reporter_user_token(&made), VELDA5_SUCCESS);
                             const std::string token = made;
                             velda5_diagnostics_release_crash_reporter_user_token(&made);
                             static const velda5_diagnostics_crash_dump dump{BYTES, sizeof BYTES, "hash", nullptr, 0};
                             return velda5_diagnostics_crash_dump_upload_user_token(token.c_str(), &dump, OnUpload);
                         }),
    };
    return kinds;
}

/// The requests of a player's connections: economy, presence, parties, matchmaking and session control.
const std::vector<Kind>& ConnectionRequestKinds()
{
    using T = Reentry;
    constexpr Owner C = Owner::CLIENT;
    // The third argument is the state each request needs: a connection, a party of one's own, an
    // invite to answer, a game session or a place in the queue. Without it the call could be
    // refused before it ever looks for a slot, and its callback would tell nothing about a full
    // table.
    static const std::vector<Kind> kinds{
        WithTheTableFull("velda5_economy_apply_offer", C, ConnectEconomy,
                         [](T& t) { return velda5_economy_apply_offer(t.client, &OFFER, 1, nullptr, OnEconomyCode); }),
        WithTheTableFull(
            "velda5_economy_process_platform_entitlements", C, ConnectEconomy,
            [](T& t) { return velda5_economy_process_platform_entitlements(t.client, nullptr, OnEconomyCode); }),
        WithTheTableFull(
            "velda5_economy_get_user_transactions", C, nullptr,
            [](T& t) { return velda5_economy_get_user_transactions(t.client, 0, 10, nullptr, OnTransactions); }),
        WithTheTableFull("velda5_economy_get_user_transactions_reverse", C, nullptr,
                         [](T& t) {
                             return velda5_economy_get_user_transactions_reverse(t.client, 10, 10, nullptr,
                                                                                 OnTransactions);
                         }),
        WithTheTableFull(
            "velda5_economy_vix_apply_offer", C, ConnectEconomy,
            [](T& t) { return velda5_economy_vix_apply_offer(t.client, &DISCOUNTED, 1, nullptr, OnEconomyCode); }),
        WithTheTableFull("velda5_economy_vix_send_playtime_events", C, ConnectEconomy,
                         [](T& t) {
                             return velda5_economy_vix_send_playtime_events(t.client, &PLAYTIME, 1, nullptr,
                                                                            OnEconomyCode);
                         }),
        WithTheTableFull("velda5_presence_get_users_presence_data", C, ConnectOwnPresence,
                         [](T& t) {
                             const velda5_presence_users_presence_callback callback{nullptr, OnUsersPresence};
                             return velda5_presence_get_users_presence_data(t.client, USER_IDS, 1, &callback);
                         }),
        WithTheTableFull("velda5_party_create", C, ConnectOwnPresence,
                         [](T& t) { return CreateParty(t.client, &ANY_RESULT); }),
        WithTheTableFull("velda5_party_disband", C, LeadOwnParty,
                         [](T& t) { return velda5_party_disband(t.client, &ANY_RESULT); }),
        WithTheTableFull("velda5_party_invite_send", C, LeadOwnParty,
                         [](T& t) { return velda5_party_invite_send(t.client, "user-someone", &ANY_RESULT); }),
        WithTheTableFull("velda5_party_invite_revoke", C, InviteSomeone,
                         [](T& t) { return velda5_party_invite_revoke(t.client, "user-someone", &ANY_RESULT); }),
        WithTheTableFull("velda5_party_invite_accept", C, InviteOwner,
                         [](T& t) {
                             // InviteOwner has signed in `other` and made the invite, so there is
                             // a real sender to name here and in the next entry.
                             return velda5_party_invite_accept(t.client, velda5_client_get_velda_user_id(t.other),
                                                               &ANY_RESULT);
                         }),
        WithTheTableFull("velda5_party_invite_reject", C, InviteOwner,
                         [](T& t) {
                             return velda5_party_invite_reject(t.client, velda5_client_get_velda_user_id(t.other),
                                                               &ANY_RESULT);
                         }),
        WithTheTableFull("velda5_party_remove_member", C, LeadOwnParty,
                         [](T& t) { return velda5_party_remove_member(t.client, "user-someone", &ANY_RESULT); }),
        WithTheTableFull("velda5_party_set_leader", C, LeadOwnParty,
                         [](T& t) { return velda5_party_set_leader(t.client, "user-someone", &ANY_RESULT); }),
        WithTheTableFull("velda5_party_set_settings", C, LeadOwnParty,
                         [](T& t) { return velda5_party_set_settings(t.client, &PARTY_SETTINGS, &ANY_RESULT); }),
        WithTheTableFull("velda5_party_join_code_generate", C, LeadOwnParty,
                         [](T& t) { return velda5_party_join_code_generate(t.client, &ANY_RESULT); }),
        WithTheTableFull("velda5_party_join_code_reset", C, LeadOwnParty,
                         [](T& t) { return velda5_party_join_code_reset(t.client, &ANY_RESULT); }),
        WithTheTableFull("velda5_party_join_code_use", C, ConnectOwnPresence,
                         [](T& t) { return velda5_party_join_code_use(t.client, "code", &ANY_RESULT); }),
        WithTheTableFull("velda5_party_leave", C, LeadOwnParty,
                         [](T& t) { return velda5_party_leave(t.client, &ANY_RESULT); }),
        WithTheTableFull("velda5_party_join", C, ConnectOwnPresence,
                         [](T& t) { return velda5_party_join(t.client, "user-someone", &ANY_RESULT); }),
        WithTheTableFull("velda5_matchmake_start", C, ConnectOwnPresence,
                         [](T& t) { return StartMatchmaking(t.client, &ANY_RESULT); }),
        WithTheTableFull("velda5_matchmake_stop", C, Search,
                         [](T& t) { return velda5_matchmake_stop(t.client, &ANY_RESULT); }),
        WithTheTableFull("velda5_matchmake_session_create", C, ConnectOwnPresence,
                         [](T& t) {
                             const velda5_matchmake_session_create_params params{};
                             return velda5_matchmake_session_create(t.client, &params, &ANY_RESULT);
                         }),
        WithTheTableFull("velda5_matchmake_session_join", C, ConnectOwnPresence,
                         [](T& t) { return velda5_matchmake_session_join(t.client, "session", &ANY_RESULT); }),
        WithTheTableFull("velda5_matchmake_session_leave", C, LeadAGameSession,
                         [](T& t) { return velda5_matchmake_session_leave(t.client, &ANY_RESULT); }),
        WithTheTableFull(
            "velda5_matchmake_session_remove_members", C, LeadAGameSession,
            [](T& t) { return velda5_matchmake_session_remove_members(t.client, USER_IDS, 1, &ANY_RESULT); }),
        WithTheTableFull(
            "velda5_matchmake_session_set_owner", C, LeadAGameSession,
            [](T& t) { return velda5_matchmake_session_set_owner(t.client, "user-someone", &ANY_RESULT); }),
        WithTheTableFull(
            "velda5_matchmake_session_set_settings", C, LeadAGameSession,
            [](T& t) { return velda5_matchmake_session_set_settings(t.client, &SESSION_SETTINGS, &ANY_RESULT); }),
        WithTheTableFull(
            "velda5_session_control_get_available_data_centers", C, ConnectSessionControl,
            [](T& t) { return velda5_session_control_get_available_data_centers(t.client, nullptr, OnDataCenters); }),
        WithTheTableFull(
            "velda5_session_control_get_all_data_centers", C, ConnectSessionControl,
            [](T& t) { return velda5_session_control_get_all_data_centers(t.client, nullptr, OnDataCenters); }),
        WithTheTableFull("velda5_session_control_try_to_create_session", C, ConnectSessionControl,
                         [](T& t) {
                             return velda5_session_control_try_to_create_session(t.client, "local", "map", nullptr,
                                                                                 OnCreated, 0, nullptr);
                         }),
    };
    return kinds;
}

/// The requests of a dedicated server and of the studio's session.
const std::vector<Kind>& ServerAndStudioRequestKinds()
{
    using T = Reentry;
    constexpr Owner S = Owner::SERVER;
    constexpr Owner K = Owner::KOVA;
    static const std::vector<Kind> kinds{
        WithTheTableFull(
            "velda5_server_simple_activate_ticket", S, nullptr,
            [](T& t) {
                // Set here and not earlier, since the owner's first activation needed
                // NoteActivation. Unlike its neighbours this call must answer
                // VELDA5_SDK_INVALID_STATE, and the callback must have run inside it all the same.
                t.activate_info.activate_callback = OnActivation;
                return t.Activate(t.backend.OpenGameSession("map"));
            },
            VELDA5_SDK_INVALID_STATE),
        WithTheTableFull(
            "velda5_server_simple_activate_vdsm", S,
            [](T&) { EXPECT_EQ(velda5_vdsm_create_once(Reentry::TITLE_SECRET, nullptr), VELDA5_SUCCESS); },
            [](T& t) {
                t.activate_info.activate_callback = OnActivation;
                return velda5_server_simple_activate_vdsm(&t.activate_info);
            }),
        WithTheTableFull("velda5_server_simple_finish_session", S, nullptr,
                         [](T&) { return velda5_server_simple_finish_session(nullptr, OnFinished); }),
        WithTheTableFull("velda5_server_leaderboards_update", S, nullptr,
                         [](T&) { return velda5_server_leaderboards_update("weekly", &SCORE, 1, OnAnything); }),
        WithTheTableFull("velda5_server_ratings_get", S, nullptr,
                         [](T&) {
                             // OnRatings cannot be used, because the server's callback has no
                             // session as its first argument. The entries are released in the same
                             // way before Inside is called.
                             const auto done = [](velda5_ratings_entry* entries, uint64_t count, uint32_t,
                                                  const char*) {
                                 velda5_ratings_release_ratings_entry(&entries, count);
                                 Reentry::Inside();
                             };
                             return velda5_server_ratings_get("skill", USER_IDS, 1, done);
                         }),
        WithTheTableFull("velda5_server_ratings_update", S, nullptr,
                         [](T&) { return velda5_server_ratings_update("skill", &RATING, 1, OnAnything); }),
        WithTheTableFull("velda5_server_request_data", S, nullptr,
                         [](T&) { return velda5_server_request_data(&KEYS, 1, nullptr, OnData); }),
        WithTheTableFull("velda5_server_set_data", S, nullptr,
                         [](T&) { return velda5_server_set_data(&KEY_RECORD, 1, nullptr, OnAnything); }),
        WithTheTableFull("velda5_kova_banner_get_banners", K, nullptr,
                         [](T&) { return velda5_kova_banner_get_banners(nullptr, 0, "reference", OnBanners); }),
        WithTheTableFull("velda5_kova_crosssave_submit", K, nullptr,
                         [](T&) { return velda5_kova_crosssave_submit(nullptr, &SNAPSHOT, OnSubmit); }),
        WithTheTableFull("velda5_kova_crosssave_get_transfer_info", K, nullptr,
                         [](T&) { return velda5_kova_crosssave_get_transfer_info(nullptr, OnTransferInfo); }),
        WithTheTableFull(
            "velda5_kova_crosssave_complete_transfer", K, nullptr,
            [](T&) { return velda5_kova_crosssave_complete_transfer(nullptr, "transfer", &SNAPSHOT, OnSnapshot); }),
        WithTheTableFull("velda5_kova_crosssave_skip_transfer", K, nullptr,
                         [](T&) { return velda5_kova_crosssave_skip_transfer(nullptr, "transfer", OnTransferResult); }),
        WithTheTableFull("velda5_kova_entitlements_get", K, nullptr,
                         [](T&) { return velda5_kova_entitlements_get(OnEntitlements); }),
        WithTheTableFull("velda5_kova_entitlement_consume", K, nullptr,
                         [](T&) { return velda5_kova_entitlement_consume("entitlement", OnEntitlements); }),
        // The listener hears REQUESTING inside the call, and the link's callback comes later.
        [] {
            // Built first and changed afterwards: both the listener and the link's callback call
            // Inside, so two runs are in order and the check for exactly one must be switched off.
            Kind kind = WithTheTableFull(
                "velda5_kova_account_get_link", K, [](T&) { velda5_kova_account_connect(OnLinkState); },
                [](T&) { return velda5_kova_account_get_link(OnAnything); });
            kind.one_shot = false;
            return kind;
        }(),
    };
    return kinds;
}

/// A player who is offline connects, and is told CONNECTING inside the call.
Kind PlayerConnect(const char* name, Call call)
{
    // The tokens and codes that the callers pass need not be valid. The callback acts on
    // CONNECTING, before the backend can have answered, and the library ends there;
    // ExpectWorksAgain later signs in by developer login.
    return InsideTheCall(
        name, Owner::CLIENT,
        [](Reentry& test) {
            velda5_client_disconnect(test.client);
            test.PumpUntilState(test.client, OFFLINE);
            WatchClientState(CONNECTING, test);
        },
        call);
}

/// Likewise the studio's session.
Kind StudioConnect(const char* name, Call call)
{
    return InsideTheCall(
        name, Owner::KOVA,
        [](Reentry& test) {
            // The hook has no condition on how often it is told; Inside sees to it that only the
            // first CONNECTING acts.
            velda5_kova_disconnect();
            test.PumpUntil([] { return velda5_kova_get_connection_state() == OFFLINE; });
            test.on_kova_change = [](const Change& change) {
                if (change.state == CONNECTING)
                    Reentry::Inside();
            };
        },
        call);
}

/// Whether the connection under test has been told ONLINE.
bool g_online = false;

/// Acts at each change after ONLINE.
void OnChangeAfterOnline(velda5_session* /*client*/, uint32_t state, uint32_t /*code*/, const char* /*message*/)
{
    // The exchange returns the old value, so ONLINE itself does not act. Told CONNECTING, ONLINE,
    // DISCONNECTING, the flag goes false, true, true, and only the last call finds it already true
    // and calls Inside.
    if (std::exchange(g_online, g_online || state == ONLINE))
        Reentry::Inside();
}

/// Connects with OnChangeAfterOnline as the state callback, until it is told ONLINE.
void AwaitOnline(Reentry& test, void (*connect)(Reentry& test))
{
    // Must be false before the connect, since the flag is shared by the cases and a leftover true
    // would make CONNECTING act.
    g_online = false;
    connect(test);
    test.PumpUntil([] { return g_online; });
}

/// The connects, the disconnects and the cancel, whose state callbacks run inside them.
const std::vector<Kind>& StateChangeKinds()
{
    using T = Reentry;
    constexpr Owner C = Owner::CLIENT;
    static const std::vector<Kind> kinds{
        PlayerConnect("velda5_client_connect_developer",
                      [](T& t) { return velda5_client_connect_developer(t.client, t.login.c_str()); }),
        PlayerConnect("velda5_client_connect_steam",
                      [](T& t) { return velda5_client_connect_steam(t.client, BYTES, sizeof BYTES); }),
        PlayerConnect("velda5_client_connect_epic_online_services",
                      [](T& t) { return velda5_client_connect_epic_online_services(t.client, "token"); }),
        PlayerConnect("velda5_client_connect_xbox",
                      [](T& t) { return velda5_client_connect_xbox(t.client, "xsts", nullptr); }),
        PlayerConnect("velda5_client_connect_xbox_xstore",
                      [](T& t) { return velda5_client_connect_xbox_xstore(t.client, "xsts", nullptr, "store"); }),
        PlayerConnect("velda5_client_connect_psn_code",
                      [](T& t) { return velda5_client_connect_psn_code(t.client, "code", 1); }),
        PlayerConnect("velda5_client_connect_psn_token",
                      [](T& t) { return velda5_client_connect_psn_token(t.client, "token"); }),
        PlayerConnect("velda5_client_connect_nintendo",
                      [](T& t) { return velda5_client_connect_nintendo(t.client, "token"); }),
        PlayerConnect("velda5_client_connect_stadia",
                      [](T& t) { return velda5_client_connect_stadia(t.client, "token"); }),
        PlayerConnect("velda5_client_connect_oculus",
                      [](T& t) { return velda5_client_connect_oculus(t.client, "nonce", 1); }),
        PlayerConnect("velda5_client_connect_secondary",
                      [](T& t) { return velda5_client_connect_secondary(t.client, "token"); }),
        InsideTheCall("velda5_session_control_connect", C, nullptr,
                      [](T& t) { return velda5_session_control_connect(t.client, OnState); }),
        StudioConnect("velda5_kova_connect_developer",
                      [](T& t) { return velda5_kova_connect_developer(t.login.c_str()); }),
        StudioConnect("velda5_kova_connect_steam", [](T&) { return velda5_kova_connect_steam(BYTES, sizeof BYTES); }),
        StudioConnect("velda5_kova_connect_epic_online_services",
                      [](T&) { return velda5_kova_connect_epic_online_services("token"); }),
        StudioConnect("velda5_kova_connect_xbox", [](T&) { return velda5_kova_connect_xbox("xsts"); }),
        StudioConnect("velda5_kova_connect_xbox_xstore",
                      [](T&) { return velda5_kova_connect_xbox_xstore("xsts", "store"); }),
        StudioConnect("velda5_kova_connect_psn_token", [](T&) { return velda5_kova_connect_psn_token("token"); }),
        StudioConnect("velda5_kova_connect_psn_code", [](T&) { return velda5_kova_connect_psn_code("code", 1); }),
        StudioConnect("velda5_kova_connect_nintendo", [](T&) { return velda5_kova_connect_nintendo("token"); }),
        StudioConnect("velda5_kova_connect_stadia", [](T&) { return velda5_kova_connect_stadia("token"); }),
        InsideTheCall(
            "velda5_economy_disconnect", C,
            [](T& t) {
                // The connection is brought online first, so that the change told inside the
                // disconnect is the one that acts.
                AwaitOnline(t, [](T& test) { velda5_economy_connect(test.client, OnChangeAfterOnline, nullptr); });
            },
            [](T& t) { return velda5_economy_disconnect(t.client); }),
        InsideTheCall(
            "velda5_signaling_disconnect", C,
            [](T& t) {
                AwaitOnline(
                    t, [](T& test) { velda5_client_signaling_connect(test.client, OnChangeAfterOnline, nullptr); });
            },
            [](T& t) { return velda5_signaling_disconnect(t.client); }),
        InsideTheCall(
            "velda5_session_control_disconnect", C,
            [](T& t) {
                AwaitOnline(t, [](T& test) { velda5_session_control_connect(test.client, OnChangeAfterOnline); });
            },
            [](T& t) {
                velda5_session_control_disconnect(t.client);
                // The disconnect gives no code to pass on, but a Call must return one for
                // InsideTheCall to compare. The cancel and the account's connect below do the
                // same.
                return VELDA5_SUCCESS;
            }),
        InsideTheCall(
            "velda5_udp_echo_cancel_all", C,
            [](T& t) {
                ConnectSessionControl(t);
                ReadDataCenters(t);
                // The probe is started and not awaited: it has to be under way still when the
                // cancel comes, which then tells OnEcho inside the call.
                EXPECT_EQ(velda5_udp_echo_async("local", 0, 1, 0, nullptr, OnEcho), VELDA5_SUCCESS);
            },
            [](T&) {
                velda5_udp_echo_cancel_all();
                return VELDA5_SUCCESS;
            }),
        // A link that is under way is reset, and the new listener hears so.
        InsideTheCall(
            "velda5_kova_account_connect", Owner::KOVA,
            [](T&) {
                // Begins a link with no listener and no callback, so nothing calls Inside until
                // the second connect brings OnLinkState.
                velda5_kova_account_connect(nullptr);
                EXPECT_EQ(velda5_kova_account_get_link(nullptr), VELDA5_SUCCESS);
            },
            [](T&) {
                velda5_kova_account_connect(OnLinkState);
                return VELDA5_SUCCESS;
            }),
    };
    return kinds;
}

// For the kinds whose callback runs inside the call that causes it, where the question is what
// that call does when the library has been ended beneath it.
constexpr std::array ONLY_TERM{Action::TERM};

TEST_F(Reentry, AnEndFromInsideAPlayersRequestWhichFindsTheTableFullLeavesNoCrashAndNoBlock)
{
    Run(PlayerRequestKinds(), ONLY_TERM);
}

TEST_F(Reentry, AnEndFromInsideAConnectionsRequestWhichFindsTheTableFullLeavesNoCrashAndNoBlock)
{
    Run(ConnectionRequestKinds(), ONLY_TERM);
}

TEST_F(Reentry, AnEndFromInsideAServersOrTheStudiosRequestWhichFindsTheTableFullLeavesNoCrashAndNoBlock)
{
    Run(ServerAndStudioRequestKinds(), ONLY_TERM);
}

TEST_F(Reentry, AnEndFromInsideTheStateCallbackOfAConnectOrADisconnectLeavesNoCrashAndNoBlock)
{
    Run(StateChangeKinds(), ONLY_TERM);
}

TEST_F(Reentry, FromInsideEachResultCallbackOfAClient)
{
    Run(ClientResultKinds());
}

TEST_F(Reentry, FromInsideEachResultCallbackAboutPlayers)
{
    // With no second argument, Run takes all of ACTIONS: six kinds with four actions make 24
    // cases, whose players are "p1" to "p24".
    Run(ClientPlayerResultKinds());
}

TEST_F(Reentry, FromInsideEachStateCallbackOfAClient)
{
    Run(ClientStateKinds());
}

TEST_F(Reentry, FromInsideEachSubscriptionOfAClient)
{
    Run(ClientSubscriptionKinds());
}

TEST_F(Reentry, FromInsideEachStudioCallback)
{
    Run(KovaKinds());
}

TEST_F(Reentry, FromInsideEachServerCallback)
{
    Run(ServerKinds());
}

} // namespace
} // namespace Quill::Testing
