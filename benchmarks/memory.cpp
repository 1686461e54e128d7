// The resident memory that the library adds with init and one sign-in, and whether it stays flat over many calls.
// It runs under the local backend's program, so that the backend's own memory is not counted:
//     velda5_backend velda5_bench_memory

#include "bench_support.h"
#include "figure_table.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace Quill::Bench {

namespace {

constexpr double MAX_ADDED_BYTES = 16 << 20;
constexpr int CALLS = 20'000;
/// Reads after which caches, arenas and connections have reached their size, and the store of facts has been filled
/// with their trace lines, so that the pages of its packs have been touched too.
constexpr int WARM_UP_CALLS = 20'000;
/// As many facts as the store holds, so that each of its pages has been touched.
constexpr int FACT_WARM_UP_CALLS = 32'768;
constexpr int32_t BOARD_ENTRIES = 10;
/// Growth over the calls after the warm-up that still counts as flat: some 50 bytes per call.
constexpr double MAX_GROWTH_BYTES = 1 << 20;

/// The resident memory of the process, in bytes.
std::size_t ResidentBytes()
{
    // The second number of statm counts resident pages.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

/// The bytes of the blocks that the system's heap has handed out and not taken back, in all its arenas.
std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void WriteFacts(int count)
{
    for (int round = 0; round < count; ++round)
        velda5_fact("GAME/BENCH:round %d on %s took %f s", round, "the-long-road", round * 0.25);
    velda5_update();
    Settle();
}

Row Growth(int count, const char* calls, std::size_t before, std::size_t after)
{
    const double growth = static_cast<double>(after) - static_cast<double>(before);
    return {"  growth over " + std::to_string(count) + " " + calls,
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

    // The store of facts, which the trace lines of calls fill too, has its pages touched for the first time as it
    // fills: that is the store's own size, and no growth.
    WriteFacts(FACT_WARM_UP_CALLS);
    const std::size_t store_touched = ResidentBytes();
    ReadBoards(client, WARM_UP_CALLS, BOARD_ENTRIES);
    const std::size_t reads_warm = ResidentBytes();
    const std::size_t heap_warm = HeapInUse();
    ReadBoards(client, CALLS, BOARD_ENTRIES);
    const std::size_t reads_done = ResidentBytes();
    const std::size_t heap_done = HeapInUse();

    WriteFacts(CALLS);
    const std::size_t facts_done = ResidentBytes();
    velda5_term();

    const double added = static_cast<double>(signed_in) - static_cast<double>(at_start);
    PrintHeader();
    PrintRow({"resident memory added by init and one sign-in", FormatBytes(added),
              "from " + FormatBytes(static_cast<double>(at_start)), std::nullopt,
              "at most " + FormatBytes(MAX_ADDED_BYTES), added <= MAX_ADDED_BYTES});
    PrintRow(Growth(CALLS, "board reads", reads_warm, reads_done));
    PrintRow(Growth(CALLS, "fact writes", reads_done, facts_done));
    std::printf("Over the same board reads, the blocks in use on the system's heap grew by %s (from %s)\n",
                FormatBytes(static_cast<double>(heap_done) - static_cast<double>(heap_warm)).c_str(),
                FormatBytes(static_cast<double>(heap_warm)).c_str());
    std::printf("Resident: %s at the start, %s after sign-in, %s once the facts' store has been full, %s after the "
                "reads, %s after the facts\n",
                FormatBytes(static_cast<double>(at_start)).c_str(), FormatBytes(static_cast<double>(signed_in)).c_str(),
                FormatBytes(static_cast<double>(store_touched)).c_str(),
                FormatBytes(static_cast<double>(reads_done)).c_str(),
                FormatBytes(static_cast<double>(facts_done)).c_str());
}

} // namespace

} // namespace Quill::Bench

int main()
{
    return Quill::Bench::RunProgram(Quill::Bench::Run);
}
