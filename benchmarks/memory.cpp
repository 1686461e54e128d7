// The resident memory that the library adds with init and one sign-in, and whether it stays flat over many calls.
// It runs under the local backend's program, so that the backend's own memory is not counted:
//     velda5_backend velda5_bench_memory

#include "bench_support.h"
#include "figure_table.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace Quill::Bench {

namespace {

constexpr double MAX_ADDED_BYTES = 16 << 20;
constexpr int CALLS = 20'000;
/// Calls after which caches, arenas and connections have reached their size.
constexpr int WARM_UP_CALLS = 1'000;
constexpr int IN_FLIGHT = 20;
/// Growth over the calls after the warm-up that still counts as flat: some 50 bytes per call.
constexpr double MAX_GROWTH_BYTES = 1 << 20;

void ReadBoards(velda5_session* client, int count)
{
    const velda5_leaderboard_request request{"weekly", 1, 10};
    for (int done = 0; done < count; done += IN_FLIGHT)
    {
        const auto goal = CountedBoards() + IN_FLIGHT;
        for (int read = 0; read < IN_FLIGHT; ++read)
        {
            if (velda5_leaderboards_get(client, &request, 1, CountBoards) != VELDA5_SUCCESS)
                throw std::runtime_error("a read is refused");
        }
        PumpUntil([&] { return CountedBoards() >= goal; });
    }
}

void WriteFacts(int count)
{
    for (int round = 0; round < count; ++round)
        velda5_fact("GAME/BENCH:round %d on %s took %f s", round, "the-long-road", round * 0.25);
    velda5_update();
    Settle();
}

Row Growth(const char* calls, std::size_t before, std::size_t after)
{
    const double growth = static_cast<double>(after) - static_cast<double>(before);
    return {std::string("  growth over ") + std::to_string(CALLS - WARM_UP_CALLS) + " more " + calls,
            FormatBytes(growth),
            "from " + FormatBytes(static_cast<double>(before)),
            std::nullopt,
            "at most " + FormatBytes(MAX_GROWTH_BYTES),
            growth <= MAX_GROWTH_BYTES};
}

void Run()
{
    if (!std::getenv("VELDA5_PRODUCTION_HOST"))
        throw std::runtime_error("run it as: velda5_backend velda5_bench_memory");

    const std::size_t at_start = ResidentBytes();
    StartLibrary();
    velda5_session* client = SignIn("bench-memory");
    const std::size_t signed_in = ResidentBytes();

    ReadBoards(client, WARM_UP_CALLS);
    const std::size_t reads_warm = ResidentBytes();
    ReadBoards(client, CALLS - WARM_UP_CALLS);
    const std::size_t reads_done = ResidentBytes();

    WriteFacts(WARM_UP_CALLS);
    const std::size_t facts_warm = ResidentBytes();
    WriteFacts(CALLS - WARM_UP_CALLS);
    const std::size_t facts_done = ResidentBytes();
    velda5_term();

    const double added = static_cast<double>(signed_in) - static_cast<double>(at_start);
    PrintHeader();
    PrintRow({"resident memory added by init and one sign-in", FormatBytes(added),
              "from " + FormatBytes(static_cast<double>(at_start)), std::nullopt,
              "at most " + FormatBytes(MAX_ADDED_BYTES), added <= MAX_ADDED_BYTES});
    PrintRow(Growth("board reads", reads_warm, reads_done));
    PrintRow(Growth("fact writes", facts_warm, facts_done));
    std::printf("Resident after sign-in %s, after %d reads %s, after %d facts %s\n",
                FormatBytes(static_cast<double>(signed_in)).c_str(), CALLS,
                FormatBytes(static_cast<double>(reads_done)).c_str(), CALLS,
                FormatBytes(static_cast<double>(facts_done)).c_str());
}

} // namespace

} // namespace Quill::Bench

int main()
{
    try
    {
        Quill::Bench::Run();
        return 0;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "error: %s\n", error.what());
        return 1;
    }
}
