// The fixture of every test that starts the library.

#pragma once

#include "support/counting_heap.h"
#include "support/test_clock.h"
#include "velda5/velda5.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Quill::Testing {

// The matchers, which nearly every test uses.
using namespace ::testing;

using Texts = std::vector<std::string>;

/// Starts the library on counting hooks and the test clock, and collects its log. At the end of the test it ends the
/// library, and checks that every block came back, that no assertion was logged but those the test has taken, and that
/// no line held a secret.
class LibraryTest : public Test
{
protected:
    LibraryTest();
    ~LibraryTest() override;

    void SetUp() override;

    /// velda5_init() with the arguments below, which a test may change first.
    uint32_t Start();

    /// Moves the clock and runs one frame.
    void UpdateAfter(uint64_t ms);

    /// Takes from the log the lines that contain `text`.
    Texts TakeLines(std::string_view text = "");
    /// Takes the assertion lines, and gives what stands in each between "ASSERT FAILED! " and the path.
    Texts TakeAssertions();

    /// For a test that uses up writing threads, of which a process has only eight.
    static void InFreshProcess(const std::function<void()>& body);

    TestClock clock;
    CountingHeap heap;

    velda5_environment environment{"title-id", 0};
    velda5_kova_environment kova_environment{"kova-title-id", 0};
    const char* application_version = "1.2.3";
    velda5_log_callback log_callback = CollectLine;
    velda5_memory_hooks hooks = CountingHeap::Hooks();

    /// What no line may hold, whether or not the test has taken it.
    Texts secrets;

    /// Runs inside the log callback.
    std::function<void(std::string_view line)> on_line;

private:
    static void CollectLine(const char* line);
    void EndAndCheck();

    std::mutex _log_mutex;
    Texts _log;
    Texts _whole_log;
};

/// The same, but the test starts the library itself.
class UnstartedLibraryTest : public LibraryTest
{
protected:
    void SetUp() override {}
};

} // namespace Quill::Testing
