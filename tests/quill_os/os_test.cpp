// The operating-system layer, the clocks and the validators.

#include "quill_os/quill_locks.h"
#include "quill_os/quill_os.h"
#include "quill_os/quill_validators.h"
#include "support/library_test.h"

#include <array>
#include <bit>
#include <cctype>
#include <chrono>
#include <cstring>
#include <limits>
#include <set>

namespace Quill::Testing {
namespace {

TEST(Os, AnEventStaysSignalledUntilItIsReset)
{
    const OsHandle event = OsCreateEvent();
    EXPECT_EQ(OsWaitEventTimeout(event, 0), OS_WAIT_TIMEOUT);

    OsSetEvent(event);
    OsWaitEvent(event);
    EXPECT_EQ(OsWaitEventTimeout(event, 0), OS_WAIT_SIGNALLED);

    OsResetEvent(event);
    EXPECT_EQ(OsWaitEventTimeout(event, 0), OS_WAIT_TIMEOUT);
    EXPECT_EQ(OsWaitEventTimeout(nullptr, 0), OS_WAIT_FAILED);
}

TEST(Os, AThreadIsSignalledOnceItHasEndedAndTheLockIsRecursive)
{
    constexpr int ROUNDS = 10'000;
    struct Shared
    {
        OsHandle go = OsCreateEvent();
        CriticalSection section;
        int count = 0;
    } shared;
    const auto count = [](void* argument) {
        Shared& state = *static_cast<Shared*>(argument);
        OsWaitEvent(state.go);
        for (int round = 0; round < ROUNDS; ++round)
        {
            const std::lock_guard outer(state.section);
            const std::lock_guard inner(state.section);
            ++state.count;
        }
    };

    const OsHandle threads[] = {OsCreateThread(count, &shared), OsCreateThread(count, &shared, 1 << 20)};
    EXPECT_EQ(OsWaitEventTimeout(threads[0], 0), OS_WAIT_TIMEOUT);
    OsSetEvent(shared.go);
    for (const OsHandle& thread : threads)
    {
        OsWaitEvent(thread);
        EXPECT_EQ(OsWaitEventTimeout(thread, 0), OS_WAIT_SIGNALLED);
    }

    EXPECT_EQ(shared.count, 2 * ROUNDS);
}

TEST(Os, TheAlignedHeapKeepsAlignmentAndContentsWhenABlockGrows)
{
    for (const std::size_t alignment : {8u, 256u})
    {
        void* block = OsAlignedRealloc(nullptr, 6, alignment);
        std::memcpy(block, "hello", 6);
        block = OsAlignedRealloc(block, 100'000, alignment);

        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        EXPECT_GE(OsAlignedUsableSize(block, alignment), 100'000u);
        EXPECT_STREQ(static_cast<char*>(block), "hello");
        EXPECT_EQ(OsAlignedRealloc(block, 0, alignment), nullptr);
    }
}

TEST(Os, UuidsAreSequentialOnesAndNeverRepeat)
{
    std::set<std::string> uuids;
    for (int index = 0; index < 10'000; ++index)
        uuids.insert(OsCreateUuidString());

    EXPECT_EQ(uuids.size(), 10'000u);
    // Time-based (version 1), in the runtime's text form. GoogleTest's regular expressions on Windows have no braces.
    std::string shape = *uuids.begin();
    for (std::size_t index = 0; index < shape.size(); ++index)
    {
        if (index != 14 && std::isxdigit(static_cast<unsigned char>(shape[index])) && !std::isupper(shape[index]))
            shape[index] = 'x';
    }
    EXPECT_EQ(shape, "xxxxxxxx-xxxx-1xxx-xxxx-xxxxxxxxxxxx") << *uuids.begin();
}

TEST(Os, TheClocksAndTimeOutsCountMilliseconds)
{
    using namespace std::chrono;
    constexpr int64_t TIMEOUT = 50;
    // The coarsest tick of the systems that we run on.
    constexpr int64_t RESOLUTION = 16;

    const auto start = steady_clock::now();
    const uint64_t tick = OsGetTickCount();
    const int64_t counter = OsQueryPerformanceCounter();
    OsWaitEventTimeout(OsCreateEvent(), TIMEOUT);
    const int64_t by_counter = (OsQueryPerformanceCounter() - counter) * 1000 / OsQueryPerformanceFrequency();
    const auto by_tick = static_cast<int64_t>(OsGetTickCount() - tick);
    const int64_t at_most = duration_cast<milliseconds>(steady_clock::now() - start).count();

    EXPECT_THAT((std::array{by_tick, by_counter}), Each(AllOf(Ge(TIMEOUT - RESOLUTION), Le(at_most + RESOLUTION))));
    EXPECT_LT(abs(milliseconds(OsGetUtcTimeMs()) - system_clock::now().time_since_epoch()), hours(1));
}

TEST(Os, PortsRunFrom1To65535)
{
    EXPECT_FALSE(q3l_is_valid_port(0));
    EXPECT_TRUE(q3l_is_valid_port(1));
    EXPECT_TRUE(q3l_is_valid_port(65535));
    EXPECT_FALSE(q3l_is_valid_port(65536));
}

TEST(Os, AUdpSocketNeverWaitsAndAddressesAreInNetworkOrder)
{
    // Nothing listens on the discard port of the loopback address.
    constexpr uint16_t DISCARD_PORT = 9;
    const OsSocketAddress discard = OsMakeSocketAddress("127.0.0.1", DISCARD_PORT);
    using Address = std::array<uint8_t, 4>;
    using Port = std::array<uint8_t, 2>;
    EXPECT_THAT(std::bit_cast<Address>(discard.address), ElementsAre(127, 0, 0, 1));
    EXPECT_THAT(std::bit_cast<Port>(discard.port), ElementsAre(0, DISCARD_PORT));
    EXPECT_EQ(OsMakeSocketAddress("localhost", DISCARD_PORT).address, ~uint32_t{0});

    ASSERT_TRUE(OsSocketsStartup());
    const OsSocket socket = OsOpenUdpSocket();
    ASSERT_NE(socket, OS_INVALID_SOCKET);
    ASSERT_TRUE(OsSetNonBlocking(socket));
    std::array<std::byte, 39> datagram{};
    OsSocketAddress sender{};
    EXPECT_EQ(OsSendTo(socket, datagram.data(), datagram.size(), discard), static_cast<int>(datagram.size()));
    EXPECT_EQ(OsReceiveFrom(socket, datagram.data(), datagram.size(), sender), OS_SOCKET_ERROR);
    EXPECT_NE(OsGetLastSocketError(), 0);
    EXPECT_EQ(sender, OsSocketAddress{});
    OsCloseSocket(socket);
    OsSocketsCleanup();
}

using BackendClock = LibraryTest;

TEST_F(BackendClock, RunsAheadByTheLearnedOffsetUntilItIsForgotten)
{
    SetBackendTime(TestClock::START_UTC + 1500);
    clock.Advance(10);
    EXPECT_TRUE(velda5_is_velda_backend_time_synced());
    EXPECT_EQ(velda5_get_velda_backend_time_offset(), 1500);
    EXPECT_EQ(velda5_get_velda_backend_time(), TestClock::START_UTC + 1510);

    SetBackendTime(std::numeric_limits<int64_t>::min());
    EXPECT_EQ(velda5_get_velda_backend_time(), std::numeric_limits<int64_t>::min());

    SetBackendTime(0);
    EXPECT_FALSE(velda5_is_velda_backend_time_synced());
    EXPECT_EQ(velda5_get_velda_backend_time_offset(), 0);
    EXPECT_EQ(velda5_get_velda_backend_time(), TestClock::START_UTC + 10);
    EXPECT_EQ(ToBackendTime(7), 7);
    EXPECT_THAT(TakeAssertions(), ElementsAre("g_globals.timeSynced"));
}

} // namespace
} // namespace Quill::Testing
