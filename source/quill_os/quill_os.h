// All that the library asks of the operating system. Each system implements this header in one file; every function
// may be called from any thread.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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
/// Enters only if no other thread is inside; true when it did.
bool OsTryEnterCriticalSection(OsCriticalSection& section);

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

/// Starts `entry(argument)` at once; null on failure. No thread is ever ended from outside: one that may hold a lock
/// of the game's or of the heap's would keep it taken.
OsHandle OsCreateThread(void (*entry)(void*), void* argument, std::ptrdiff_t stack_size = OS_DEFAULT_STACK_SIZE);
void OsSleep(uint32_t ms);

// Pipes

/// The client's end of a named pipe that another process serves, read as a stream of bytes without waiting. One read
/// into the pipe's own buffer is in flight at a time, from the opening on. On Windows the name is that of the pipe
/// ("\\.\pipe\..."), elsewhere the path of a local stream socket.
struct OsPipe;

/// Cancels the read in flight and waits until the system has let go of the buffer.
void OsClosePipe(OsPipe* pipe);

struct OsPipeCloser
{
    void operator()(OsPipe* pipe) const { OsClosePipe(pipe); }
};
using OsPipeHandle = std::unique_ptr<OsPipe, OsPipeCloser>;

constexpr std::size_t OS_PIPE_BUFFER_SIZE = 1024;

enum OsPipeResult
{
    /// A read has completed; its bytes are in the buffer.
    OS_PIPE_READ,
    /// The read is in flight.
    OS_PIPE_PENDING,
    /// The server has ended the connection in order, but not closed its end: on Windows, it has disconnected the pipe;
    /// elsewhere, it has shut down its sending side.
    OS_PIPE_NOT_CONNECTED,
    /// Anything else, such as a server that has closed its end.
    OS_PIPE_FAILED,
};

/// Connects in byte mode, and starts the first read; null on failure.
OsPipeHandle OsOpenPipe(const std::string& name);
/// Whether the read in flight has completed, without waiting: READ, PENDING, or FAILED for a read that has failed in
/// any way. After READ, `bytes` are those that it has read, in the pipe's buffer, valid until the next read.
OsPipeResult OsCompletePipeRead(OsPipe& pipe, std::span<const std::byte>& bytes);
/// Starts the next read of up to OS_PIPE_BUFFER_SIZE bytes. READ if it completes at once, with its `bytes`; PENDING if
/// it is in flight; else NOT_CONNECTED or FAILED.
OsPipeResult OsReadPipe(OsPipe& pipe, std::span<const std::byte>& bytes);

// Time. Rules that depend on time read it through quill_clock.h, where a test can replace it.

uint64_t OsReadSystemTick();
int64_t OsReadSystemUtcMs();
int64_t OsQueryPerformanceCounter();
/// Counts of the performance counter in one second.
int64_t OsQueryPerformanceFrequency();

// UDP over IPv4, for the latency probe

/// A socket of the system: a descriptor, or a Winsock SOCKET.
using OsSocket = uintptr_t;
constexpr OsSocket OS_INVALID_SOCKET = ~OsSocket{0};
constexpr int OS_SOCKET_ERROR = -1;

/// An IPv4 address and port, each in network byte order, as a socket address holds them.
struct OsSocketAddress
{
    uint32_t address = 0;
    uint16_t port = 0;

    friend bool operator==(const OsSocketAddress&, const OsSocketAddress&) = default;
};

/// Makes sockets usable (Winsock 2.2); true on success. Each success is matched by one OsSocketsCleanup().
bool OsSocketsStartup();
void OsSocketsCleanup();
/// Dotted IPv4 text only, read as inet_addr() reads it: any other text gives the all-ones address.
OsSocketAddress OsMakeSocketAddress(const char* ip, uint16_t port);
/// A UDP socket; OS_INVALID_SOCKET on failure.
OsSocket OsOpenUdpSocket();
/// Makes the calls below return at once; true on success.
bool OsSetNonBlocking(OsSocket socket);
/// The number of bytes sent, or OS_SOCKET_ERROR.
int OsSendTo(OsSocket socket, const void* data, std::size_t size, const OsSocketAddress& to);
/// The length of the datagram taken (0 for an empty one) with its sender, or OS_SOCKET_ERROR when none is waiting and
/// on any error. One that is longer than the buffer is cut short or is an error, as the system has it.
int OsReceiveFrom(OsSocket socket, void* buffer, std::size_t size, OsSocketAddress& from);
void OsCloseSocket(OsSocket socket);
/// The code of the last failed socket call on this thread: WSAGetLastError(), or errno.
int OsGetLastSocketError();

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
/// While that handler runs: whether the system may have ended the process's other threads wherever they were, so that a
/// lock which one of them held stays taken. So on Windows when the process ends; elsewhere they run on until it has.
bool OsOtherThreadsMayHaveEnded();
/// Runs `handler` as the library's last act, after the unload handler. There is one such handler.
void OsAfterUnload(void (*handler)());
/// From the unload handler: keeps the library's code and static storage in the process for the rest of its life, for a
/// thread of the library's own that has not stopped in time, and that is to end by itself once it can. The runtime
/// still ends the static objects. False where the system cannot, as where it unmaps the library whatever the handler
/// does.
bool OsKeepLibraryLoaded();

std::optional<std::string> OsGetEnvironmentVariable(const char* name);

bool OsIsDebuggerPresent();
void OsDebugBreak();

// What a caller passes

/// The `long double` of the system's C interface, which a caller passes for a floating conversion with L. On Windows it
/// is Microsoft's, a double passed by value, whatever the compiler of the library makes of the type.
#ifdef _WIN32
using OsInterfaceLongDouble = double;
#else
using OsInterfaceLongDouble = long double;
#endif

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
