// The figures, their references and their targets.

#include "figure_table.h"

#include <cstdio>
#include <vector>

namespace Quill::Bench {

namespace {

// Selects which of a measure's two stored times a figure uses. A measure and its reference may use
// different clocks.
enum class Clock
{
    REAL,
    /// The calling thread's CPU time.
    CPU,
};

// The two names are keys into the table's measures and must match those given to Measure()
// exactly, argument included, as in "IdleUpdate/10". One measure can also be another figure's
// reference.
struct Figure
{
    const char* title;
    const char* measure;
    Clock measure_clock;
    const char* reference_title;
    const char* reference;
    Clock reference_clock;
    // An inclusive upper bound on measure divided by reference.
    double target_ratio;
    /// Whether the measure's loops must not allocate.
    bool allocation_free;
};

/// What the Google benchmarks report as CPU time is that of the thread that runs them: the game's thread.
const std::vector<Figure> FIGURES{
    {"idle velda5_update, 1 client with presence and economy", "IdleUpdate/1", Clock::CPU, "one snprintf of the line",
     "Snprintf", Clock::CPU, 3.0, true},
    {"idle velda5_update, 10 such clients", "IdleUpdate/10", Clock::CPU, "1 client", "IdleUpdate/1", Clock::CPU, 10.0,
     true},
    {"velda5_fact of the line", "Fact", Clock::CPU, "one snprintf of the line", "Snprintf", Clock::CPU, 1.0, true},
    // The board reads time themselves by the thread's CPU clock, as their "real" time.
    {"game-thread CPU of a 100-entry board read, 20 in flight", "BoardRead/100", Clock::REAL, "protobuf alone",
     "ProtobufAlone/100", Clock::CPU, 1.5, false},
    {"game-thread CPU of a 1-entry board read, 20 in flight", "BoardRead/1", Clock::REAL, "protobuf alone",
     "ProtobufAlone/1", Clock::CPU, 4.0, false},
    {"median round trip on a warm connection", "RoundTrip", Clock::REAL, "the HTTP thread's period", "HttpPeriod",
     Clock::REAL, 2.2, false},
    {"upload of a 16 MiB crash dump", "LibraryUpload", Clock::REAL, "plain libcurl", "PlainUpload", Clock::REAL, 10.0,
     false},
};

std::string Format(const char* format, double value)
{
    // Longer text would be cut to 63 characters, which suffices for the short numbers formatted
    // here.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

void PrintHeader()
{
    // The column widths must stay equal to those in PrintRow(), or the titles no longer stand
    // above their values.
    std::printf("\n%-58s %12s  %-26s %8s  %-18s %s\n", "Figure", "Measured", "Reference", "Ratio", "Target", "Met");
}

void PrintRow(const Row& row)
{
    // A row without a ratio leaves the column blank but keeps its width.
    const std::string ratio = row.ratio ? Format("%.2fx", *row.ratio) : "";
    std::printf("%-58s %12s  %-26s %8s  %-18s %s\n", row.figure.c_str(), row.measured.c_str(), row.reference.c_str(),
                ratio.c_str(), row.target.c_str(), row.met ? "yes" : "NO");
}

std::string FormatNanoseconds(double nanoseconds)
{
    if (nanoseconds < 1e3)
        return Format("%.1f ns", nanoseconds);
    if (nanoseconds < 1e6)
        return Format("%.2f us", nanoseconds / 1e3);
    return Format("%.2f ms", nanoseconds / 1e6);
}

// KiB is the smallest unit, so 512 bytes give "0.5 KiB", and 1,572,864 give "1.50 MiB".
std::string FormatBytes(double bytes)
{
    if (bytes < 1024 * 1024)
        return Format("%.1f KiB", bytes / 1024);
    return Format("%.2f MiB", bytes / (1024 * 1024));
}

void FigureTable::Measure(const std::string& name, double real_ns, double cpu_ns)
{
    // A later measure of the same name replaces the earlier one.
    _measures[name] = {real_ns, cpu_ns};
}

void FigureTable::CountAllocations(const std::string& name, std::size_t count)
{
    _allocations[name] = count;
}

void FigureTable::Print() const
{
    // The lookup throws for an unknown name, so the loop below first checks that both names exist.
    const auto time_of = [&](const char* name, Clock clock) {
        const Measures& measures = _measures.at(name);
        return clock == Clock::REAL ? measures.real_ns : measures.cpu_ns;
    };

    PrintHeader();
    for (const Figure& figure : FIGURES)
    {
        // A filtered run can lack either side, and without both there is no ratio. The row still
        // shows that the figure was skipped.
        if (!_measures.contains(figure.measure) || !_measures.contains(figure.reference))
        {
            std::printf("%-58s %12s\n", figure.title, "not run");
            continue;
        }
        const double measured = time_of(figure.measure, figure.measure_clock);
        const double reference = time_of(figure.reference, figure.reference_clock);
        const double ratio = measured / reference;
        // The verdict uses the unrounded ratio: 30 ns against 12 ns is 2.50x and meets 3.0, while
        // 3.004 prints as 3.00x and does not.
        PrintRow({figure.title, FormatNanoseconds(measured),
                  std::string(figure.reference_title) + " " + FormatNanoseconds(reference), ratio,
                  Format("at most %.1fx", figure.target_ratio), ratio <= figure.target_ratio});
        if (figure.allocation_free)
        {
            const auto allocations = _allocations.find(figure.measure);
            const bool counted = allocations != _allocations.end();
            // A count that was never recorded shows as "?" and fails the target, so it cannot pass
            // for zero allocations.
            PrintRow({"  hook allocations in its measured loops", counted ? std::to_string(allocations->second) : "?",
                      "", std::nullopt, "none", counted && allocations->second == 0});
        }
    }
}

} // namespace Quill::Bench
