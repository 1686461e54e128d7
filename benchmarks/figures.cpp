// The library's figures against the local backend in this process, each beside the reference that it is held to, as
// a ratio within one run. The memory figure has a program of its own (memory.cpp), with the backend outside it.

#include "bench_support.h"
#include "figure_table.h"

#include "Diagnostics/DiagnosticsService.stub.h"
#include "Leaderboards/LeaderboardsService.stub.h"
#include "local_backend/backend.h"
#include "local_backend/services.h"
#include "quill_data_types/quill_chunk_store.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <time.h> // NOLINT(modernize-deprecated-headers): clock_gettime and its thread clock are POSIX's alone.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Quill::Bench {

namespace {

using namespace std::chrono_literals;
using Velda::Api::Diagnostics::DiagnosticsApi;
using Velda::Api::Leaderboards::GetLeaderboardsRequest;
using Velda::Api::Leaderboards::GetLeaderboardsResponse;
using Velda::Api::Leaderboards::LeaderboardsApi;

/// The line of both the reference and the fact: an int, a text and a double.
constexpr char LINE_FORMAT[] = "GAME/BENCH:round %d on %s took %f s";
constexpr char LINE_TEXT[] = "the-long-road";
/// A game's frame while it waits for answers.
constexpr auto GAME_FRAME = 1ms;
/// A game's HTTP thread sleeps this long between its rounds, when it has nothing to do.
constexpr auto HTTP_PERIOD = 10ms;
constexpr int ROUND_TRIPS = 101;
constexpr std::size_t DUMP_SIZE = 16 << 20;
/// Fewer facts than the store holds before it must be dumped, so that each run writes into an empty store.
constexpr int FACTS_PER_RUN = 20'000;
constexpr int REPETITIONS = 5;

std::optional<LocalBackend::Backend> g_backend;
std::vector<velda5_session*> g_clients;
std::map<std::string, std::size_t> g_allocations;
FigureTable g_table;

/// What a read of a board of that many entries sends and receives.
struct Exchange
{
    GetLeaderboardsRequest request;
    GetLeaderboardsResponse response;
};
std::map<int64_t, Exchange> g_exchanges;

void Expect(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

/// The CPU time of the calling thread.
std::chrono::nanoseconds ThreadCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

velda5_session* Reader()
{
    return g_clients.front();
}

void EnsureClients(std::size_t count)
{
    while (g_clients.size() < count)
        g_clients.push_back(SignInConnected("bench-player-" + std::to_string(g_clients.size())));
    Settle();
}

/// The id of a board of `entries` entries, filled on first use, and what a read of it exchanges.
std::string SeedBoard(int64_t entries)
{
    std::string id = "top" + std::to_string(entries);
    if (g_exchanges.contains(entries))
        return id;

    g_backend->EditWorld([&](LocalBackend::World& world) {
        auto& board = world.leaderboards.Find(id);
        for (int64_t index = 0; index < entries; ++index)
        {
            Velda::Api::Leaderboards::UpdateEntry entry;
            entry.set_value(1000.0 - static_cast<double>(index));
            entry.set_custom_data(R"({"car":"red","laps":)" + std::to_string(index) + "}");
            LocalBackend::LeaderboardStore::Write(board, "user-bench-rival-" + std::to_string(index), entry);
        }
    });

    auto exchange = std::make_shared<Exchange>();
    g_backend->Next(LeaderboardsApi::GetLeaderboards).Edit([exchange](auto& response) {
        exchange->response = response;
    });
    const velda5_leaderboard_request request{id.c_str(), 1, static_cast<int32_t>(entries)};
    const auto goal = CountedBoards() + 1;
    Expect(velda5_leaderboards_get(Reader(), &request, 1, CountBoards) == VELDA5_SUCCESS, "a read is refused");
    PumpUntil([&] { return CountedBoards() >= goal; });
    exchange->request = g_backend->Requests(LeaderboardsApi::GetLeaderboards).back().message;
    Expect(exchange->response.results_size() == 1 && exchange->response.results(0).entries_size() == entries,
           "the board has not its entries");
    g_exchanges[entries] = *exchange;
    return id;
}

/// Fills every chunk of the facts' store (a thread that finds none free takes its own oldest), then runs frames until
/// the backend has the pack. Gives the longest frame.
std::chrono::nanoseconds DumpFullPool()
{
    for (int round = 0; round < PACK_ENTRY_COUNT; ++round)
        Expect(velda5_fact(LINE_FORMAT, round, LINE_TEXT, round * 0.25), "the store refused a fact");
    const auto facts_before = g_backend->Facts().size();
    std::chrono::nanoseconds longest{0};
    PumpUntil([&] {
        if (g_backend->Facts().size() > facts_before && !velda5_is_executing_requests())
            return true;
        const auto start = std::chrono::steady_clock::now();
        velda5_update();
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
        return false;
    });
    return longest;
}

// The Google benchmarks, in the order in which they run.

void Snprintf(benchmark::State& state)
{
    char line[256];
    int round = 0;
    for (auto _ : state)
    {
        ++round;
        benchmark::DoNotOptimize(std::snprintf(line, sizeof line, LINE_FORMAT, round, LINE_TEXT, round * 0.25));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Snprintf)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);

void Fact(benchmark::State& state)
{
    int round = 0;
    int refused = 0;
    const auto allocations = HookAllocations();
    for (auto _ : state)
    {
        ++round;
        refused += !velda5_fact(LINE_FORMAT, round, LINE_TEXT, round * 0.25);
    }
    g_allocations["Fact"] += HookAllocations() - allocations;
    Expect(refused == 0, "the store refused facts");
    DumpFullPool();
}
BENCHMARK(Fact)->Iterations(FACTS_PER_RUN)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);

void IdleUpdate(benchmark::State& state)
{
    EnsureClients(static_cast<std::size_t>(state.range(0)));
    const auto allocations = HookAllocations();
    for (auto _ : state)
        velda5_update();
    g_allocations["IdleUpdate/" + std::to_string(state.range(0))] += HookAllocations() - allocations;
}
BENCHMARK(IdleUpdate)->Arg(1)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);

/// Game-thread CPU time per read, with IN_FLIGHT reads at once: that of the library's calls, and not that of the
/// benchmark's own pauses, which the whole thread's time also holds. Frames run once the answers can have reached the
/// library, so that few of them are the idle frames that a game runs anyway.
void BoardRead(benchmark::State& state)
{
    const std::string id = SeedBoard(state.range(0));
    const velda5_leaderboard_request request{id.c_str(), 1, static_cast<int32_t>(state.range(0))};
    std::chrono::nanoseconds whole_thread{0};
    for (auto _ : state)
    {
        const auto thread_start = ThreadCpuTime();
        std::chrono::nanoseconds in_library{0};
        const auto timed = [&](const auto& call) {
            const auto start = ThreadCpuTime();
            call();
            in_library += ThreadCpuTime() - start;
        };
        const auto goal = CountedBoards() + IN_FLIGHT;
        const auto arrived = g_backend->CountRequests(LeaderboardsApi::GetLeaderboards) + IN_FLIGHT;
        timed([&] {
            for (int read = 0; read < IN_FLIGHT; ++read)
                Expect(velda5_leaderboards_get(Reader(), &request, 1, CountBoards) == VELDA5_SUCCESS,
                       "a read is refused");
        });
        // Should some wait for a frame to leave, the frames below send them.
        const auto patience = std::chrono::steady_clock::now() + 1s;
        while (g_backend->CountRequests(LeaderboardsApi::GetLeaderboards) < arrived &&
               std::chrono::steady_clock::now() < patience)
            std::this_thread::sleep_for(GAME_FRAME);
        std::this_thread::sleep_for(HTTP_PERIOD + GAME_FRAME);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (CountedBoards() < goal)
        {
            Expect(std::chrono::steady_clock::now() < deadline, "the reads do not come back");
            timed([] { velda5_update(); });
            if (CountedBoards() < goal)
                std::this_thread::sleep_for(GAME_FRAME);
        }
        state.SetIterationTime(std::chrono::duration<double>(in_library).count() / IN_FLIGHT);
        whole_thread += ThreadCpuTime() - thread_start;
    }
    state.counters["whole_thread_us"] = std::chrono::duration<double, std::micro>(whole_thread).count() / IN_FLIGHT /
                                        static_cast<double>(state.iterations());
}
BENCHMARK(BoardRead)->Arg(100)->Arg(1)->UseManualTime()->Iterations(40)->Repetitions(3)->ReportAggregatesOnly(true);

/// What protobuf alone does for one read: serialise, parse and print on one line both messages.
void ProtobufAlone(benchmark::State& state)
{
    SeedBoard(state.range(0));
    const Exchange& exchange = g_exchanges.at(state.range(0));
    for (auto _ : state)
    {
        GetLeaderboardsRequest request;
        request.ParseFromString(exchange.request.SerializeAsString());
        benchmark::DoNotOptimize(request.ShortDebugString());
        GetLeaderboardsResponse response;
        response.ParseFromString(exchange.response.SerializeAsString());
        benchmark::DoNotOptimize(response.ShortDebugString());
    }
}
BENCHMARK(ProtobufAlone)->Arg(100)->Arg(1)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);

BENCHMARK(IdleUpdate)->Arg(10)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);

// The figures that are single measurements.

std::chrono::nanoseconds Median(std::vector<std::chrono::nanoseconds> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

std::chrono::nanoseconds MedianRoundTrip()
{
    const std::string id = SeedBoard(1);
    const velda5_leaderboard_request request{id.c_str(), 1, 1};
    std::vector<std::chrono::nanoseconds> round_trips;
    for (int trip = 0; trip < ROUND_TRIPS; ++trip)
    {
        const auto goal = CountedBoards() + 1;
        const auto start = std::chrono::steady_clock::now();
        Expect(velda5_leaderboards_get(Reader(), &request, 1, CountBoards) == VELDA5_SUCCESS, "a read is refused");
        PumpUntil([&] { return CountedBoards() >= goal; });
        round_trips.push_back(std::chrono::steady_clock::now() - start);
    }
    return Median(round_trips);
}

/// Posts the bytes of the library's last upload, with its headers, as a plain program would: one easy handle, whose
/// connection the first post warms.
std::chrono::nanoseconds MedianPlainUpload()
{
    const auto sent = g_backend->Requests(DiagnosticsApi::WriteCrashDumpUser).back().http;
    const std::string url = "https://" + g_backend->Address() + sent.target;
    const std::string ca_file = g_backend->CaFile();

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    for (const auto& [name, value] : sent.headers)
    {
        if (name == "Host" || name == "Content-Length")
            continue;
        headers.reset(curl_slist_append(headers.release(), std::string(name).append(": ").append(value).c_str()));
    }
    // Nothing waits for a go-ahead, as the library does not.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, sent.body.data());
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sent.body.size()));
    curl_easy_setopt(
        easy.get(), CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });

    std::vector<std::chrono::nanoseconds> uploads;
    for (int upload = 0; upload <= UPLOADS; ++upload)
    {
        const auto start = std::chrono::steady_clock::now();
        Expect(curl_easy_perform(easy.get()) == CURLE_OK, "the plain upload fails");
        long status = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        Expect(status == 200, "the plain upload is refused");
        if (upload > 0)
            uploads.push_back(std::chrono::steady_clock::now() - start);
    }
    return Median(uploads);
}

/// Keeps each run, and for repeated ones their median, under the benchmark's name with its argument.
class Collector : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            g_table.Measure(name, run.GetAdjustedRealTime(), run.GetAdjustedCPUTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void Run(int argc, char** argv)
{
    g_backend.emplace();
    setenv("VELDA5_PRODUCTION_HOST", g_backend->Address().c_str(), 1);
    setenv("VELDA5_CA_FILE", g_backend->CaFile().c_str(), 1);
    setenv("VELDA5_PUSH_TRANSPORT", "stream", 1);
    setenv("no_proxy", "*", 1);
    StartLibrary();
    EnsureClients(1);

    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    // The single measurements follow the same filter by these names, read as alternatives of plain texts.
    const std::string filter = benchmark::GetBenchmarkFilter();
    const auto wanted = [&](std::string_view name) {
        if (filter.empty() || filter == "all" || filter == ".")
            return true;
        for (std::string_view rest = filter; !rest.empty();)
        {
            const std::string_view alternative = rest.substr(0, rest.find('|'));
            if (!alternative.empty() && name.find(alternative) != std::string_view::npos)
                return true;
            rest.remove_prefix(std::min(rest.size(), alternative.size() + 1));
        }
        return false;
    };
    if (wanted("RoundTrip"))
    {
        g_table.Measure("RoundTrip", static_cast<double>(MedianRoundTrip().count()), 0);
        g_table.Measure("HttpPeriod", static_cast<double>(std::chrono::nanoseconds(HTTP_PERIOD).count()), 0);
    }
    if (wanted("Upload"))
    {
        g_table.Measure("LibraryUpload", static_cast<double>(MedianCrashDumpUpload(DUMP_SIZE).count()), 0);
        g_table.Measure("PlainUpload", static_cast<double>(MedianPlainUpload().count()), 0);
    }
    const bool is_dump_wanted = wanted("FullPoolDump");
    const std::chrono::nanoseconds longest_tick = is_dump_wanted ? DumpFullPool() : std::chrono::nanoseconds(0);

    for (const auto& [name, count] : g_allocations)
        g_table.CountAllocations(name, count);
    g_table.Print();
    if (is_dump_wanted)
        std::printf("Longest single tick while a full facts pool is dumped: %.3f ms\n",
                    std::chrono::duration<double, std::milli>(longest_tick).count());

    velda5_term();
    g_backend.reset();
}

} // namespace

} // namespace Quill::Bench

int main(int argc, char** argv)
{
    return Quill::Bench::RunProgram([&] { Quill::Bench::Run(argc, argv); });
}
