// The figures as a table: each measured beside its reference, the ratio, the target and whether it is met.

#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace Quill::Bench {

/// One line of the table. A figure without a reference has no ratio, and its target bounds the measure itself.
struct Row
{
    std::string figure;
    std::string measured;
    std::string reference;
    std::optional<double> ratio;
    std::string target;
    bool met = false;
};

void PrintHeader();
void PrintRow(const Row& row);

/// "12.3 us", in the unit that suits.
std::string FormatNanoseconds(double nanoseconds);
/// "1.5 MiB".
std::string FormatBytes(double bytes);

/// The measures of one run of the benchmarks, by name, and the figures made of them.
class FigureTable
{
public:
    void Measure(const std::string& name, double real_ns, double cpu_ns);
    /// Hook allocations that the named measure's loops made, which must be none.
    void CountAllocations(const std::string& name, std::size_t count);
    /// Prints the header and each figure whose measures were taken.
    void Print() const;

private:
    struct Measures
    {
        double real_ns = 0;
        double cpu_ns = 0;
    };
    std::map<std::string, Measures> _measures;
    std::map<std::string, std::size_t> _allocations;
};

} // namespace Quill::Bench
