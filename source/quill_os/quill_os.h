// All that the library asks of the operating system. Each system implements this header in one file; every function
// may be called from any thread.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Quill {

// Locks

/// Room for the system's recursive lock, so that its owner needs neither an allocation nor a system header.
struct OsCriticalSection
{
    alignas(8) std::byte storage[64];
};

void OsInitCriticalSection(OsCriticalSection& section);
void OsDeleteCriticalSection(OsCriticalSection& section);
void OsEnterCriticalSection(OsCriticalSection& section);
void OsLeaveCriticalSection(OsCriticalSection& section);

// Events and threads

/// An event or a thread. A thread becomes signalled when it has ended.
struct OsObject;

/// Closing the handle of a running thread lets the thread run on.
void OsCloseHandle(OsObject* object);

struct OsHandleCloser
{
    void operator()(OsObject* object) const { OsCloseHandle(object); }
};
using OsHandle = std::unique_ptr<OsObject, OsHandleCloser>;

enum OsWaitResult
{
    OS_WAIT_SIGNALLED = 0,
    OS_WAIT_FAILED = -1,
    OS_WAIT_TIMEOUT = -2,
};

constexpr std::ptrdiff_t OS_DEFAULT_STACK_SIZE = -1;

/// A manual-reset event that is not signalled; null on failure.
OsHandle OsCreateEvent();
void OsSetEvent(const OsHandle& event);
void OsResetEvent(const OsHandle& event);
void OsWaitEvent(const OsHandle& event_or_thread);
OsWaitResult OsWaitEventTimeout(const OsHandle& event_or_thread, uint32_t timeout_ms);

/// Starts `entry(argument)` at once; null on failure.
OsHandle OsCreateThread(void (*entry)(void*), void* argument, std::ptrdiff_t stack_size = OS_DEFAULT_STACK_SIZE);
/// Ends a thread that did not end when asked, where the system can: whatever locks it holds stay taken. True when the
/// thread has ended.
bool OsEndThread(const OsHandle& thread);
void OsSleep(uint32_t ms);

// Time. Rules that depend on time read it through quill_clock.h, where a test can replace it.

uint64_t OsReadSystemTick();
int64_t OsReadSystemUtcMs();
int64_t OsQueryPerformanceCounter();
/// Counts of the performance counter in one second.
int64_t OsQueryPerformanceFrequency();

// The aligned heap

/// Null when there is no memory or `alignment` is no power of two.
void* OsAlignedAlloc(std::size_t size, std::size_t alignment);
/// A null block is an allocation and a size of 0 a release. On failure the block stays valid.
void* OsAlignedRealloc(void* block, std::size_t size, std::size_t alignment);
void OsAlignedFree(void* block);
std::size_t OsAlignedUsableSize(void* block, std::size_t alignment);

// The process

/// Runs `handler` when the library is unloaded or the process exits, while the library's static objects still exist.
/// It does not run in a child of the process. There is one such handler.
void OsAtUnload(void (*handler)());
/// Runs `handler` as the library's last act, after the unload handler. There is one such handler.
void OsAfterUnload(void (*handler)());

std::optional<std::string> OsGetEnvironmentVariable(const char* name);

bool OsIsDebuggerPresent();
void OsDebugBreak();

// What the backend sees

constexpr std::string_view NIL_UUID = "00000000-0000-0000-0000-000000000000";

/// A new sequential UUID as text; NIL_UUID when none can be made.
std::string OsCreateUuidString();

uint32_t OsHtonl(uint32_t value);

/// The system's trusted certificates as PEM, for a TLS library that would otherwise trust any certificate; empty where
/// the TLS library checks against the system's certificates by itself.
std::string OsGetSystemCertificates();

/// The platform code of sign-in requests. The backend knows us as PLATFORM_WIN64 on every system.
constexpr int OsGetPlatform()
{
    return 1;
}

} // namespace Quill
