// The latency probe, through its exports, over real UDP to the local backend's echo endpoint on the loopback address.
//
// The data centres are named here as a data-centre answer names them, through the table's own entry.

#include "quill_os/quill_scope.h"
#include "quill_utility/quill_udp_echo.h"
#include "support/backend_test.h"

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <set>
#include <thread>
#include <utility>

namespace Quill::Testing {
namespace {

using LocalBackend::EchoAnswer;
using LocalBackend::EchoResponder;
using Velda::Api::EndpointDispatcher::ENDPOINT_SCHEME_SECURED;
using Velda::Api::EndpointDispatcher::ENDPOINT_SCHEME_UDP;
using Velda::Api::EndpointDispatcher::EndpointScheme;
using Velda::Api::SessionControl::EchoEndpoint;
using Velda::Api::SessionControl::GetDataCenterEchoEndpointsResponse;

constexpr uint32_t LONG_TIMEOUT_MS = std::numeric_limits<int32_t>::max();

struct Round
{
    uint32_t code = VELDA5_SUCCESS;
    uint32_t latency_ms = 0;
};

/// What a callback was told.
struct Outcome
{
    uint32_t code = VELDA5_SUCCESS;
    std::string message;
    std::string data_center_id;
    std::vector<Round> rounds;
};

auto IsRound(uint32_t code, uint32_t latency_ms)
{
    return FieldsAre(code, latency_ms);
}

auto IsEcho()
{
    return FieldsAre(VELDA5_SUCCESS, Ge(1u));
}

/// A failed request: no id and no rounds.
auto IsFailure(uint32_t code, const char* message)
{
    return FieldsAre(code, message, "", IsEmpty());
}

EchoEndpoint Endpoint(uint16_t port, EndpointScheme scheme = ENDPOINT_SCHEME_UDP)
{
    EchoEndpoint endpoint;
    endpoint.set_ip("127.0.0.1");
    endpoint.set_port(port);
    endpoint.set_scheme(scheme);
    return endpoint;
}

class EchoProbe : public BackendTest
{
protected:
    /// As the answer to a data-centre list does.
    static void Name(const std::string& data_center_id, const std::vector<EchoEndpoint>& endpoints)
    {
        GetDataCenterEchoEndpointsResponse answer;
        auto& data_center = *answer.add_endpoints();
        data_center.set_data_center_id(data_center_id);
        for (const EchoEndpoint& endpoint : endpoints)
            *data_center.add_endpoints() = endpoint;
        UdpEcho::UpdateEchoEndpoints(answer.endpoints());
    }

    uint32_t Probe(const char* data_center_id, uint32_t count = 1, uint32_t timeout_ms = LONG_TIMEOUT_MS,
                   uint32_t interval_ms = 0)
    {
        return velda5_udp_echo_async(data_center_id, timeout_ms, count, interval_ms, this, Collect);
    }

    /// Starts a request of one round, whose echo is held until the test releases it, and runs frames until the round
    /// is out. While it runs, the worker's passes follow each other without a pause.
    EchoAnswer ProbeHeld(const char* data_center_id)
    {
        EchoAnswer held = echo.Next().Hold();
        EXPECT_EQ(Probe(data_center_id), VELDA5_SUCCESS);
        PumpUntil([&] { return held.HasArrived(); });
        return held;
    }

    /// Runs frames, moving the clock by `step_ms` before each, until a callback has run. The probe sends a round only
    /// once the clock has moved past the interval since the last one, of whichever request.
    Outcome AwaitOutcome(uint64_t step_ms = 1)
    {
        PumpUntil([&] {
            clock.Advance(step_ms);
            return !outcomes.empty();
        });
        Outcome outcome = outcomes.front();
        outcomes.pop_front();
        return outcome;
    }

    static void Collect(uint32_t code, const char* message, void* context, velda5_udp_echo_async_result* result)
    {
        auto& test = *static_cast<EchoProbe*>(context);
        Outcome outcome{code, message, result->data_center_id, {}};
        EXPECT_EQ(result->rounds == nullptr, result->rounds_count == 0);
        for (uint64_t index = 0; index < result->rounds_count; ++index)
            outcome.rounds.push_back({result->rounds[index].error_code, result->rounds[index].latency_ms});
        velda5_release_udp_echo_async_result(result);

        test.outcomes.push_back(outcome);
        if (const auto on_outcome = test.on_outcome)
            on_outcome(outcome);
    }

    EchoResponder& echo = backend.Echo();
    std::deque<Outcome> outcomes;
    /// Runs inside the callbacks.
    std::function<void(const Outcome&)> on_outcome;
};

TEST_F(EchoProbe, EachRoundProbesEveryUdpEndpointAndTheFirstEchoCounts)
{
    const EchoResponder second;
    const EchoResponder secured;
    Name("two-endpoints",
         {Endpoint(echo.Port()), Endpoint(secured.Port(), ENDPOINT_SCHEME_SECURED), Endpoint(second.Port())});

    ASSERT_EQ(Probe("two-endpoints", 2), VELDA5_SUCCESS);
    // The second round waits until the clock has moved past the interval.
    EXPECT_THAT(AwaitOutcome(), FieldsAre(VELDA5_SUCCESS, "", "two-endpoints", ElementsAre(IsEcho(), IsEcho())));

    EXPECT_THAT(secured.Datagrams(), IsEmpty());
    std::set<std::string> ids;
    for (const EchoResponder* responder : {&std::as_const(echo), &second})
    {
        // The round ends at the first echo, perhaps before the other endpoint has read its datagram.
        WaitUntil([&] { return responder->Datagrams().size() >= 2; });
        const auto datagrams = responder->Datagrams();
        ASSERT_EQ(datagrams.size(), 2u);
        for (const std::string& datagram : datagrams)
        {
            ASSERT_EQ(datagram.size(), 39u);
            EXPECT_EQ(datagram.front(), '\0');
            EXPECT_EQ(datagram.substr(37), std::string(2, '\0'));
            EXPECT_THAT(datagram.substr(1, 36),
                        MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}"));
            ids.insert(datagram.substr(1, 36));
        }
    }
    EXPECT_EQ(ids.size(), 4u) << "every probe has an id of its own";
}

TEST_F(EchoProbe, ARefusedRequestNeverCallsBackAndANullCallbackStillProbes)
{
    Name("known", {Endpoint(echo.Port())});

    const struct
    {
        const char* data_center_id;
        uint32_t count;
        uint32_t code;
    } refusals[] = {
        {"known", 0, VELDA5_SDK_INVALID_PARAMETER},
        {"known", 0x8000'0000u, VELDA5_SDK_INVALID_PARAMETER},
        {"known", std::numeric_limits<uint32_t>::max(), VELDA5_SDK_INVALID_PARAMETER},
        // Every round is built at once, so this is where memory would run out.
        {"known", 10'001, VELDA5_SDK_INVALID_PARAMETER},
        {"unknown", 1, VELDA5_SDK_NO_SERVICE_ENDPOINT},
        {nullptr, 1, VELDA5_SDK_NO_SERVICE_ENDPOINT},
    };
    for (const auto& refusal : refusals)
        EXPECT_EQ(Probe(refusal.data_center_id, refusal.count), refusal.code) << refusal.count;

    ASSERT_EQ(velda5_udp_echo_async("known", 0, 1, 0, nullptr, nullptr), VELDA5_SUCCESS);
    PumpUntil([&] { return !echo.Datagrams().empty(); });

    // The largest request is accepted.
    ASSERT_EQ(Probe("known", 10'000), VELDA5_SUCCESS);
    velda5_udp_echo_cancel_all();
    EXPECT_THAT(AwaitOutcome(), IsFailure(VELDA5_SDK_CANCELLED, ""));
    velda5_release_udp_echo_async_result(nullptr);
    velda5_update();
    EXPECT_THAT(outcomes, IsEmpty());
}

TEST_F(EchoProbe, ADataCentreWithoutUdpEndpointsEndsEachRoundWithInvalidState)
{
    Name("no-endpoints", {});
    Name("secured-only", {Endpoint(echo.Port(), ENDPOINT_SCHEME_SECURED)});

    for (const char* data_center_id : {"no-endpoints", "secured-only"})
    {
        ASSERT_EQ(Probe(data_center_id, 3), VELDA5_SUCCESS);
        const auto invalid = IsRound(VELDA5_SDK_INVALID_STATE, 0);
        EXPECT_THAT(AwaitOutcome(),
                    FieldsAre(VELDA5_SUCCESS, "", data_center_id, ElementsAre(invalid, invalid, invalid)));
    }
    EXPECT_THAT(echo.Datagrams(), IsEmpty());
}

TEST_F(EchoProbe, ALaterNamingReplacesOnlyTheDataCentresThatItNames)
{
    const EchoResponder other;
    GetDataCenterEchoEndpointsResponse answer;
    for (const char* data_center_id : {"a", "b"})
    {
        auto& data_center = *answer.add_endpoints();
        data_center.set_data_center_id(data_center_id);
        *data_center.add_endpoints() = Endpoint(echo.Port());
    }
    UdpEcho::UpdateEchoEndpoints(answer.endpoints());
    Name("b", {Endpoint(other.Port())});

    for (const char* data_center_id : {"a", "b"})
    {
        ASSERT_EQ(Probe(data_center_id), VELDA5_SUCCESS);
        EXPECT_THAT(AwaitOutcome().rounds, ElementsAre(IsEcho()));
    }
    EXPECT_EQ(echo.Datagrams().size(), 1u);
    EXPECT_EQ(other.Datagrams().size(), 1u);
}

TEST_F(EchoProbe, AnEchoThatIsLostGarbledOrFromAStrangerTimesOut)
{
    constexpr uint32_t TIMEOUT_MS = 10'000;
    const EchoResponder witness;
    Name("lossy", {Endpoint(echo.Port())});
    Name("witness", {Endpoint(witness.Port())});

    const struct
    {
        const char* what;
        std::function<void(const EchoAnswer&)> plan;
    } cases[] = {
        {"lost", [](const EchoAnswer& answer) { answer.Drop(); }},
        {"late", [](const EchoAnswer& answer) { answer.Hold(); }},
        {"one byte changed",
         [](const EchoAnswer& answer) { answer.Garble([](std::string& bytes) { bytes[20] ^= 1; }); }},
        {"one byte short",
         [](const EchoAnswer& answer) { answer.Garble([](std::string& bytes) { bytes.pop_back(); }); }},
        {"one byte long", [](const EchoAnswer& answer) { answer.Garble([](std::string& bytes) { bytes += '\0'; }); }},
        {"from another port", [](const EchoAnswer& answer) { answer.FromStranger(); }},
        {"empty, from another port", [](const EchoAnswer& answer) { answer.Empty().FromStranger(); }},
    };
    std::vector<EchoAnswer> answers;
    for (const auto& [what, plan] : cases)
    {
        SCOPED_TRACE(what);
        const EchoAnswer& answer = answers.emplace_back(echo.Next());
        plan(answer);
        ASSERT_EQ(Probe("lossy", 1, TIMEOUT_MS), VELDA5_SUCCESS);
        PumpUntil([&] { return answer.IsSettled(); });
        // The witness's echo reaches the probe's socket after whatever the answer sent, so once the witness is done,
        // the probe has judged the answer. The clock moves only to let the witness's round go out.
        ASSERT_EQ(Probe("witness"), VELDA5_SUCCESS);
        clock.Advance(1);
        EXPECT_THAT(AwaitOutcome(0), FieldsAre(VELDA5_SUCCESS, "", "witness", ElementsAre(IsEcho())));
        EXPECT_THAT(AwaitOutcome(TIMEOUT_MS),
                    FieldsAre(VELDA5_SUCCESS, "", "lossy", ElementsAre(IsRound(VELDA5_SDK_TIMEOUT, 0))));
    }

    // An echo that comes too late, or again, changes nothing.
    for (const EchoAnswer& answer : answers)
        answer.Release();
    ASSERT_EQ(Probe("lossy"), VELDA5_SUCCESS);
    EXPECT_THAT(AwaitOutcome().rounds, ElementsAre(IsEcho()));
    velda5_update();
    EXPECT_THAT(outcomes, IsEmpty());
}

TEST_F(EchoProbe, AnEmptyDatagramFromAnEndpointFailsEveryRoundInFlight)
{
    EchoResponder other;
    Name("held", {Endpoint(echo.Port())});
    Name("empty", {Endpoint(other.Port())});
    other.Next().Empty();

    const EchoAnswer held = ProbeHeld("held");
    ASSERT_EQ(Probe("empty"), VELDA5_SUCCESS);

    const auto failed = FieldsAre(VELDA5_SUCCESS, "", _, ElementsAre(IsRound(VELDA5_SDK_INTERNAL_ERROR, 0)));
    EXPECT_THAT(AwaitOutcome(), failed);
    EXPECT_THAT(AwaitOutcome(), failed);
    held.Release();
}

TEST_F(EchoProbe, ARoundTakesTheTimeOfItsEcho)
{
    Name("slow", {Endpoint(echo.Port())});
    const EchoAnswer slow = echo.Next().Hold();

    ASSERT_EQ(Probe("slow", 2), VELDA5_SUCCESS);
    PumpUntil([&] { return slow.HasArrived(); });
    // Once the second round is out, the first one's time of sending is taken.
    clock.Advance(1);
    WaitUntil([&] { return echo.Datagrams().size() == 2; });
    clock.Advance(100);
    slow.Release();

    EXPECT_THAT(AwaitOutcome(0).rounds, ElementsAre(FieldsAre(VELDA5_SUCCESS, AllOf(Ge(100u), Le(101u))), IsEcho()));
}

TEST_F(EchoProbe, ACancelEndsEveryOpenRequestAndAProbeStartedInItsCallbackSurvives)
{
    Name("cancelled", {Endpoint(echo.Port())});
    const EchoAnswer held = ProbeHeld("cancelled");
    ASSERT_EQ(Probe("cancelled"), VELDA5_SUCCESS);

    on_outcome = [&](const Outcome& outcome) {
        if (outcome.code == VELDA5_SDK_CANCELLED)
        {
            EXPECT_EQ(Probe("cancelled"), VELDA5_SUCCESS);
        }
    };
    // The request that the worker has not seen yet ends inside the call, the other one in a frame.
    velda5_udp_echo_cancel_all();
    ASSERT_THAT(outcomes, ElementsAre(IsFailure(VELDA5_SDK_CANCELLED, "")));
    outcomes.clear();
    EXPECT_THAT(AwaitOutcome(), IsFailure(VELDA5_SDK_CANCELLED, ""));

    on_outcome = nullptr;
    EXPECT_THAT(AwaitOutcome(), FieldsAre(VELDA5_SUCCESS, "", "cancelled", ElementsAre(IsEcho())));
    EXPECT_THAT(AwaitOutcome(), FieldsAre(VELDA5_SUCCESS, "", "cancelled", ElementsAre(IsEcho())));
    held.Release();
}

TEST_F(EchoProbe, ABusyWorkerStillTakesNewRequestsAndCancels)
{
    const EchoResponder other;
    Name("busy", {Endpoint(echo.Port())});
    Name("quick", {Endpoint(other.Port())});
    const EchoAnswer held = ProbeHeld("busy");

    for (int round = 0; round < 20; ++round)
    {
        ASSERT_EQ(Probe("quick"), VELDA5_SUCCESS);
        EXPECT_THAT(AwaitOutcome().rounds, ElementsAre(IsEcho()));
    }
    velda5_udp_echo_cancel_all();
    EXPECT_THAT(AwaitOutcome(), IsFailure(VELDA5_SDK_CANCELLED, ""));
    held.Release();
}

TEST_F(EchoProbe, AWorkerThatHasKeptTheFlagFromTheGameLetsItHaveTheFlagNext)
{
    const EchoResponder quick;
    EchoEndpoint unsendable = Endpoint(9);
    // No address: every round fails to go out, which the worker logs in its pass, holding the flag.
    unsendable.set_ip("no-address");
    Name("unsendable", {unsendable});
    Name("quick", {Endpoint(quick.Port())});

    // Holds the worker in each pass that logs, until the test lets that pass go on.
    std::atomic<int> entered = 0;
    std::atomic<int> released = 0;
    on_line = [&](std::string_view line) {
        if (line.find("sendto failed") == std::string_view::npos)
            return;
        const int pass = ++entered;
        while (released < pass)
            std::this_thread::yield();
    };
    const ScopeExit release_every_pass([&] { released = std::numeric_limits<int>::max(); });

    ASSERT_EQ(Probe("unsendable", 10'000), VELDA5_SUCCESS);
    // A worker that went straight on could lose the flag to the game by chance, but not every time.
    for (int pass = 1; pass <= 10; ++pass)
    {
        PumpUntil([&] {
            clock.Advance(1);
            return entered == pass;
        });
        // The game finds the flag taken.
        ASSERT_EQ(Probe("quick"), VELDA5_SUCCESS);
        velda5_update();

        // The next round is due at once: a worker that went straight on would keep the flag in a pass that is held.
        clock.Advance(1);
        released = pass;
        PumpUntil([&] { return quick.Datagrams().size() == static_cast<std::size_t>(pass); });
    }

    released = std::numeric_limits<int>::max();
    velda5_udp_echo_cancel_all();
    PumpUntil([&] { return outcomes.size() == 11; });
    EXPECT_THAT(outcomes, Each(Field(&Outcome::code, AnyOf(VELDA5_SDK_CANCELLED, VELDA5_SUCCESS))));
}

/// Whether the process has a UDP socket of IPv4 that no address has been given, as the worker's is. Those of the echo
/// endpoints are bound to the loopback address.
bool HasUnboundUdpSocket()
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        const int descriptor = std::stoi(entry.path().filename().string());
        int type = 0;
        socklen_t type_size = sizeof type;
        sockaddr_in address{};
        socklen_t address_size = sizeof address;
        if (getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &type_size) == 0 && type == SOCK_DGRAM &&
            getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &address_size) == 0 &&
            address.sin_family == AF_INET && address.sin_addr.s_addr == htonl(INADDR_ANY))
            return true;
    }
    return false;
}

/// Leaves the process no room for another descriptor, for as long as it lives.
class NoFreeDescriptor
{
public:
    NoFreeDescriptor()
    {
        getrlimit(RLIMIT_NOFILE, &_original);
        const int lowest_free = dup(STDIN_FILENO);
        close(lowest_free);
        rlimit lowered = _original;
        lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~NoFreeDescriptor() { setrlimit(RLIMIT_NOFILE, &_original); }
    NoFreeDescriptor(const NoFreeDescriptor&) = delete;
    NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;

private:
    rlimit _original{};
};

TEST_F(EchoProbe, AWorkerWithoutASocketTriesAgainAfterAPauseAndNotAtOnce)
{
    Name("no-socket", {Endpoint(echo.Port())});
    const std::string failed = "QUILL/UDP_ALLIGATOR,ERROR,ERRORTAG=alligator: socket failed with error: 24";
    std::size_t attempts = 0;
    // The worker starts while descriptors are left, and closes its socket once it has nothing to do.
    ASSERT_EQ(Probe("no-socket"), VELDA5_SUCCESS);
    EXPECT_THAT(AwaitOutcome().rounds, ElementsAre(IsEcho()));
    PumpUntil([] { return !HasUnboundUdpSocket(); });
    {
        const NoFreeDescriptor no_free_descriptor;
        // Handed over, it wakes the worker.
        ASSERT_EQ(Probe("no-socket"), VELDA5_SUCCESS);
        velda5_update();
        WaitUntil([&] { return (attempts += TakeLines(failed).size()) > 0; });
        // Without a pause, the worker would have tried again many times by now.
        attempts += TakeLines(failed).size();
    }
    EXPECT_LE(attempts, 2u) << "once, and perhaps once more for the request that woke it";

    // A new request wakes the worker, which then has its socket and serves both.
    ASSERT_EQ(Probe("no-socket"), VELDA5_SUCCESS);
    EXPECT_THAT(AwaitOutcome().rounds, ElementsAre(IsEcho()));
    EXPECT_THAT(AwaitOutcome().rounds, ElementsAre(IsEcho()));
    EXPECT_THAT(TakeLines(failed), SizeIs(Le(1u)));
}

TEST_F(EchoProbe, TermDropsOpenRequestsAndEndsTheWorkerAndANewStartProbesAgain)
{
    Name("across-starts", {Endpoint(echo.Port())});
    const EchoAnswer held = ProbeHeld("across-starts");
    ASSERT_EQ(Probe("across-starts"), VELDA5_SUCCESS);
    EXPECT_TRUE(UdpEcho::HasWorker());

    velda5_term();
    EXPECT_FALSE(UdpEcho::HasWorker());
    held.Release();

    // While the library is down, a request waits for the first frame of the next start, and no thread serves it.
    ASSERT_EQ(Probe("across-starts"), VELDA5_SUCCESS);
    ASSERT_EQ(Start(), VELDA5_SUCCESS);
    EXPECT_FALSE(UdpEcho::HasWorker());
    EXPECT_THAT(AwaitOutcome(), FieldsAre(VELDA5_SUCCESS, "", "across-starts", ElementsAre(IsEcho())));
    EXPECT_THAT(outcomes, IsEmpty()) << "the dropped requests never call back";
    EXPECT_EQ(echo.Datagrams().size(), 2u);
}

// A term from a callback takes effect when the outer call returns, and until then the library is not started: a probe
// asked for in between is kept for the next start, as one asked for before the first.
TEST_F(EchoProbe, AProbeAskedForAfterATermFromACallbackRunsAfterTheNextStart)
{
    Name("after-term", {Endpoint(echo.Port())});
    ASSERT_EQ(Probe("after-term"), VELDA5_SUCCESS);
    on_outcome = [&](const Outcome&) {
        on_outcome = nullptr;
        velda5_term();
        EXPECT_EQ(Probe("after-term"), VELDA5_SUCCESS);
    };
    EXPECT_THAT(AwaitOutcome().rounds, ElementsAre(IsEcho()));
    EXPECT_FALSE(velda5_is_initialized());
    EXPECT_FALSE(UdpEcho::HasWorker());

    ASSERT_EQ(Start(), VELDA5_SUCCESS);
    EXPECT_THAT(AwaitOutcome(), FieldsAre(VELDA5_SUCCESS, "", "after-term", ElementsAre(IsEcho())));
    EXPECT_THAT(outcomes, IsEmpty());
    EXPECT_EQ(echo.Datagrams().size(), 2u);
}

} // namespace
} // namespace Quill::Testing
