// The shared fixture.

#include "support/library_test.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace Quill::Testing {

namespace {

constexpr std::string_view ASSERTION_PREFIX = "QUILL/CORE,ERROR:ASSERT FAILED! ";

LibraryTest* g_test = nullptr;

/// A child process of GoogleTest prints no failures by itself.
void PrintFailures()
{
    const TestResult& result = *UnitTest::GetInstance()->current_test_info()->result();
    for (int index = 0; index < result.total_part_count(); ++index)
        std::cerr << result.GetTestPartResult(index);
}

} // namespace

LibraryTest::LibraryTest()
{
    g_test = this;
}

LibraryTest::~LibraryTest()
{
    EndAndCheck();
    g_test = nullptr;
}

void LibraryTest::SetUp()
{
    ASSERT_EQ(Start(), VELDA5_SUCCESS);
}

uint32_t LibraryTest::Start()
{
    return velda5_init("Title", &environment, &kova_environment, application_version, log_callback, &hooks);
}

void LibraryTest::UpdateAfter(uint64_t ms)
{
    clock.Advance(ms);
    velda5_update();
}

Texts LibraryTest::TakeLines(std::string_view text)
{
    const std::lock_guard lock(_log_mutex);
    Texts taken;
    Texts kept;
    for (std::string& line : _log)
        (line.find(text) != std::string::npos ? taken : kept).push_back(std::move(line));
    _log = std::move(kept);
    return taken;
}

Texts LibraryTest::TakeAssertions()
{
    Texts lines = TakeLines(ASSERTION_PREFIX);
    for (std::string& line : lines)
    {
        const std::size_t path = line.rfind(' ', line.rfind(' ') - 1);
        line = line.substr(ASSERTION_PREFIX.size(), path - ASSERTION_PREFIX.size());
    }
    return lines;
}

void LibraryTest::InFreshProcess(const std::function<void()>& body)
{
    // In this style the child is the test program started anew, and not a fork that inherits the numbering.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            g_test->EndAndCheck();
            PrintFailures();
            std::exit(HasFailure() ? EXIT_FAILURE : EXIT_SUCCESS);
        },
        ExitedWithCode(EXIT_SUCCESS), "");
}

void LibraryTest::CollectLine(const char* line)
{
    {
        const std::lock_guard lock(g_test->_log_mutex);
        g_test->_log.emplace_back(line);
        g_test->_whole_log.emplace_back(line);
    }
    if (g_test->on_line)
        g_test->on_line(line);
}

void LibraryTest::EndAndCheck()
{
    on_line = nullptr;
    velda5_term();
    SetBackendTime(0);
    EXPECT_EQ(heap.LiveBlocks(), 0u);
    EXPECT_THAT(TakeLines(ASSERTION_PREFIX), IsEmpty());
    for (const std::string& line : _whole_log)
    {
        const auto is_in_line = [&](const std::string& secret) { return line.find(secret) != std::string::npos; };
        EXPECT_TRUE(std::ranges::none_of(secrets, is_in_line)) << "a secret was logged: " << line;
    }
}

} // namespace Quill::Testing
