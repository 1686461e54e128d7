// What an export answers when it cannot do its work: never what reads as success, and never null where its header
// promises a value.

#include "exports/guard.h"
#include "exports/presence_guard.h"
#include "quill_session/quill_auth_session_client.h"
#include "quill_session/quill_auth_session_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

namespace Quill::Testing {
namespace {

using namespace ::testing;

/// Whether Guard() takes work of this result without a refusal of its own.
template <class Result>
concept RefusedByDefault = requires
{
    Guard([]() -> Result { return Result(); });
};

// A plain number may be a code, a state or a count, and a pointer may be one that is never null: each export of such a
// result names its refusal.
static_assert(RefusedByDefault<ErrorCode> && RefusedByDefault<bool> && RefusedByDefault<void>);
static_assert(!RefusedByDefault<uint32_t> && !RefusedByDefault<int32_t> && !RefusedByDefault<uint64_t>);
static_assert(!RefusedByDefault<const char*> && !RefusedByDefault<velda5_session*>);

/// The same for work on a presence, where an Error reaches the game as a code.
template <class Result>
concept PresenceRefusedByDefault = requires
{
    GuardPresence(nullptr, [](PresenceService&) -> Result { return Result(); });
};

static_assert(PresenceRefusedByDefault<Error> && PresenceRefusedByDefault<ErrorCode> &&
              PresenceRefusedByDefault<bool> && PresenceRefusedByDefault<void>);
static_assert(!PresenceRefusedByDefault<uint32_t> && !PresenceRefusedByDefault<int32_t> &&
              !PresenceRefusedByDefault<velda5_session*>);

struct Record
{
    int made = 0;
};

Record g_made{1};
Record g_constant{2};

Record* MakeRecord()
{
    return &g_made;
}

[[noreturn]] void RunOutOfMemory()
{
    throw std::bad_alloc();
}

TEST(Guard, WorkThatRunsOutOfMemoryIsRefusedWithTheCodeOfThatAndOtherwiseAsIfNothingWereThere)
{
    EXPECT_EQ(Guard([]() -> ErrorCode { RunOutOfMemory(); }), SDK_INTERNAL_ERROR);
    EXPECT_EQ(Guard(RefuseCode{SDK_NOT_FOUND}, []() -> uint32_t { RunOutOfMemory(); }), uint32_t{SDK_INTERNAL_ERROR});
    EXPECT_FALSE(Guard([]() -> bool { RunOutOfMemory(); }));
    EXPECT_EQ(Guard(RefuseWith<int32_t>{-1}, []() -> int32_t { RunOutOfMemory(); }), -1);
    EXPECT_STREQ(Guard(RefuseWith<const char*>{""}, []() -> const char* { RunOutOfMemory(); }), "");
    EXPECT_EQ(Guard(RefuseWithRecord<Record>{MakeRecord, &g_constant}, []() -> Record* { RunOutOfMemory(); }), nullptr);
}

TEST(Guard, WithoutTheLibraryASessionsWorkIsNotRunAndTheAnswerIsThatOfWhatIsNotThere)
{
    ASSERT_FALSE(IsStarted());
    const auto never = [](SessionApi&) -> Record* {
        ADD_FAILURE() << "ran";
        return nullptr;
    };

    EXPECT_EQ(GuardSession(Client{nullptr}, RefuseWithRecord<Record>{MakeRecord, &g_constant}, never), &g_made);
    EXPECT_EQ(GuardSession(Client{nullptr}, RefuseCode{SDK_NOT_FOUND}, [](SessionApi&) { return uint32_t{0}; }),
              uint32_t{SDK_NOT_FOUND});
    EXPECT_EQ(GuardSession(&ApiRegistry::server, [](SessionApi&) { return SUCCESS; }), SDK_NOT_INITIALIZED);
}

} // namespace
} // namespace Quill::Testing
