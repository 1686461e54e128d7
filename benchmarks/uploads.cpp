// The wall time of crash dump uploads through the library that this program is linked with, against the local backend
// that runs it. Given a command, such as this program built for Windows and run under Wine, it runs that too against
// the same backend, and prints each of the command's figures beside its own, as a ratio:
//     velda5_backend velda5_bench_uploads [command...]
// Without one, it prints a line of a size and a median in nanoseconds for each upload.

#include "bench_support.h"
#include "figure_table.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

namespace Quill::Bench {

namespace {

struct Upload
{
    const char* title;
    std::size_t size;
};
constexpr Upload UPLOAD_SIZES[] = {{"16 MiB", std::size_t{16} << 20}, {"1 MiB", std::size_t{1} << 20}};
constexpr double TARGET_RATIO = 3.0;

/// Median nanoseconds, by size.
using Measures = std::map<std::size_t, double>;

Measures MeasureHere()
{
    if (!std::getenv("VELDA5_PRODUCTION_HOST"))
        throw std::runtime_error("run it as: velda5_backend velda5_bench_uploads [command...]");
    StartLibrary();
    SignIn("bench-uploads");
    Measures measures;
    for (const Upload& upload : UPLOAD_SIZES)
        measures[upload.size] = static_cast<double>(MedianCrashDumpUpload(upload.size).count());
    velda5_term();
    return measures;
}

/// Runs the command through the POSIX shell; it prints its measures as this program does without one.
Measures MeasureThere(char** command)
{
    std::string line;
    for (; *command; ++command)
    {
        line += " '";
        for (const char* each = *command; *each; ++each)
            line += *each == '\'' ? std::string("'\\''") : std::string(1, *each);
        line += "'";
    }
    FILE* output = popen(line.c_str(), "r");
    if (!output)
        throw std::runtime_error("cannot run" + line);

    Measures measures;
    unsigned long long size = 0;
    double nanoseconds = 0;
    while (std::fscanf(output, "%llu %lf", &size, &nanoseconds) == 2)
        measures[size] = nanoseconds;
    if (pclose(output) != 0 || measures.size() != std::size(UPLOAD_SIZES))
        throw std::runtime_error("the command gave no measures:" + line);
    return measures;
}

void Compare(const Measures& here, const Measures& there)
{
    PrintHeader();
    for (const Upload& upload : UPLOAD_SIZES)
    {
        const double ratio = there.at(upload.size) / here.at(upload.size);
        char target[32];
        std::snprintf(target, sizeof target, "at most %.1fx", TARGET_RATIO);
        PrintRow({std::string("upload of a ") + upload.title + " crash dump, the command's library",
                  FormatNanoseconds(there.at(upload.size)), "this one's " + FormatNanoseconds(here.at(upload.size)),
                  ratio, target, ratio <= TARGET_RATIO});
    }
}

void Run(char** command)
{
    const Measures here = MeasureHere();
    if (*command)
        return Compare(here, MeasureThere(command));
    for (const auto& [size, nanoseconds] : here)
        std::printf("%zu %.0f\n", size, nanoseconds);
}

} // namespace

} // namespace Quill::Bench

int main(int /*count*/, char** arguments)
{
    return Quill::Bench::RunProgram([&] { Quill::Bench::Run(arguments + 1); });
}
