// The operating-system layer on Linux.

#include "quill_os/quill_os.h"

#include "quill_os/quill_scope.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <thread>

namespace Quill {

namespace {

constexpr int64_t NS_PER_SECOND = 1'000'000'000;
constexpr int64_t NS_PER_MS = 1'000'000;

int64_t ReadClockNs(clockid_t clock)
{
    timespec time{};
    clock_gettime(clock, &time);
    return time.tv_sec * NS_PER_SECOND + time.tv_nsec;
}

pthread_mutex_t* AsMutex(OsCriticalSection& section)
{
    static_assert(sizeof(pthread_mutex_t) <= sizeof section && alignof(pthread_mutex_t) <= alignof(OsCriticalSection));
    return reinterpret_cast<pthread_mutex_t*>(section.storage);
}

void (*g_after_unload)() = nullptr;

// The low priority puts this behind the static destructors, at dlclose() as well as at exit().
[[gnu::destructor(101)]] void RunAfterUnload()
{
    if (g_after_unload)
        g_after_unload();
}

} // namespace

void OsInitCriticalSection(OsCriticalSection& section)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(AsMutex(section), &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void OsDeleteCriticalSection(OsCriticalSection& section)
{
    pthread_mutex_destroy(AsMutex(section));
}

void OsEnterCriticalSection(OsCriticalSection& section)
{
    pthread_mutex_lock(AsMutex(section));
}

void OsLeaveCriticalSection(OsCriticalSection& section)
{
    pthread_mutex_unlock(AsMutex(section));
}

bool OsTryEnterCriticalSection(OsCriticalSection& section)
{
    return pthread_mutex_trylock(AsMutex(section)) == 0;
}

struct OsObject
{
    /// One for the handle, and one for the thread while it runs.
    std::atomic<int> references = 1;

    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;

    void (*entry)(void*) = nullptr;
    void* argument = nullptr;
    /// Set until the thread has been joined.
    std::optional<pthread_t> thread;

    void Release()
    {
        if (--references == 0)
            delete this;
    }

    void SetSignalled(bool value)
    {
        const std::lock_guard lock(mutex);
        signalled = value;
        changed.notify_all();
    }

    /// A thread signals while it still runs our code. Joining it makes it safe to unload the library after a wait.
    void JoinSignalledThread()
    {
        if (thread)
            pthread_join(*thread, nullptr);
        thread.reset();
    }

    static void* RunThread(void* self)
    {
        auto& object = *static_cast<OsObject*>(self);
        object.entry(object.argument);
        object.SetSignalled(true);
        object.Release();
        return nullptr;
    }
};

void OsCloseHandle(OsObject* object)
{
    if (object->thread)
        pthread_detach(*object->thread);
    object->Release();
}

OsHandle OsCreateEvent()
{
    return OsHandle(new (std::nothrow) OsObject);
}

void OsSetEvent(const OsHandle& event)
{
    if (event)
        event->SetSignalled(true);
}

void OsResetEvent(const OsHandle& event)
{
    if (event)
        event->SetSignalled(false);
}

void OsWaitEvent(const OsHandle& event_or_thread)
{
    if (!event_or_thread)
        return;

    OsObject& object = *event_or_thread;
    std::unique_lock lock(object.mutex);
    object.changed.wait(lock, [&] { return object.signalled; });
    object.JoinSignalledThread();
}

OsWaitResult OsWaitEventTimeout(const OsHandle& event_or_thread, uint32_t timeout_ms)
{
    if (!event_or_thread)
        return OS_WAIT_FAILED;

    OsObject& object = *event_or_thread;
    std::unique_lock lock(object.mutex);
    if (!object.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return object.signalled; }))
        return OS_WAIT_TIMEOUT;
    object.JoinSignalledThread();
    return OS_WAIT_SIGNALLED;
}

OsHandle OsCreateThread(void (*entry)(void*), void* argument, std::ptrdiff_t stack_size)
{
    OsHandle handle = OsCreateEvent();
    if (!handle)
        return nullptr;
    handle->entry = entry;
    handle->argument = argument;
    ++handle->references;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stack_size != OS_DEFAULT_STACK_SIZE)
        pthread_attr_setstacksize(&attributes, static_cast<std::size_t>(stack_size));
    pthread_t thread{};
    const int error = pthread_create(&thread, &attributes, OsObject::RunThread, handle.get());
    pthread_attr_destroy(&attributes);

    if (error != 0)
    {
        --handle->references;
        return nullptr;
    }
    handle->thread = thread;
    return handle;
}

void OsSleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

struct OsPipe
{
    int socket = -1;
    std::array<std::byte, OS_PIPE_BUFFER_SIZE> buffer{};
};

namespace {

/// A socket has no read in flight: a read that would wait stands for one.
OsPipeResult Receive(OsPipe& pipe, std::span<const std::byte>& bytes)
{
    ssize_t size = -1;
    do
        size = recv(pipe.socket, pipe.buffer.data(), pipe.buffer.size(), MSG_DONTWAIT);
    while (size < 0 && errno == EINTR);

    if (size > 0)
    {
        bytes = std::span(pipe.buffer).first(static_cast<std::size_t>(size));
        return OS_PIPE_READ;
    }
    if (size < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? OS_PIPE_PENDING : OS_PIPE_FAILED;

    // The end of the stream. A server that has only shut down its side still holds its end, and ours is not hung up.
    pollfd state{.fd = pipe.socket, .events = POLLIN, .revents = 0};
    const bool is_hung_up = poll(&state, 1, 0) != 1 || (state.revents & (POLLHUP | POLLERR)) != 0;
    return is_hung_up ? OS_PIPE_FAILED : OS_PIPE_NOT_CONNECTED;
}

} // namespace

void OsClosePipe(OsPipe* pipe)
{
    if (pipe && pipe->socket >= 0)
        close(pipe->socket);
    delete pipe;
}

OsPipeHandle OsOpenPipe(const std::string& name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() >= sizeof address.sun_path)
        return nullptr;
    std::ranges::copy(name, address.sun_path);

    OsPipeHandle pipe(new (std::nothrow) OsPipe);
    if (!pipe)
        return nullptr;
    pipe->socket = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (pipe->socket < 0 || connect(pipe->socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return nullptr;
    return pipe;
}

OsPipeResult OsCompletePipeRead(OsPipe& pipe, std::span<const std::byte>& bytes)
{
    const OsPipeResult result = Receive(pipe, bytes);
    return result == OS_PIPE_NOT_CONNECTED ? OS_PIPE_FAILED : result;
}

OsPipeResult OsReadPipe(OsPipe& pipe, std::span<const std::byte>& bytes)
{
    return Receive(pipe, bytes);
}

uint64_t OsReadSystemTick()
{
    // Like the tick of Windows, this clock runs on while the machine sleeps, as do the lifetimes of our tokens.
    return static_cast<uint64_t>(ReadClockNs(CLOCK_BOOTTIME) / NS_PER_MS);
}

int64_t OsReadSystemUtcMs()
{
    return ReadClockNs(CLOCK_REALTIME) / NS_PER_MS;
}

int64_t OsQueryPerformanceCounter()
{
    return ReadClockNs(CLOCK_MONOTONIC);
}

int64_t OsQueryPerformanceFrequency()
{
    return NS_PER_SECOND;
}

bool OsSocketsStartup()
{
    return true;
}

void OsSocketsCleanup() {}

OsSocketAddress OsMakeSocketAddress(const char* ip, uint16_t port)
{
    return {inet_addr(ip), htons(port)};
}

OsSocket OsOpenUdpSocket()
{
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return socket < 0 ? OS_INVALID_SOCKET : static_cast<OsSocket>(socket);
}

bool OsSetNonBlocking(OsSocket socket)
{
    const int descriptor = static_cast<int>(socket);
    const int flags = fcntl(descriptor, F_GETFL);
    return flags >= 0 && fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
}

int OsSendTo(OsSocket socket, const void* data, std::size_t size, const OsSocketAddress& to)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = to.port;
    address.sin_addr.s_addr = to.address;
    const ssize_t sent = sendto(static_cast<int>(socket), data, size, MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return sent < 0 ? OS_SOCKET_ERROR : static_cast<int>(sent);
}

int OsReceiveFrom(OsSocket socket, void* buffer, std::size_t size, OsSocketAddress& from)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const ssize_t received =
        recvfrom(static_cast<int>(socket), buffer, size, 0, reinterpret_cast<sockaddr*>(&address), &length);
    if (received < 0)
        return OS_SOCKET_ERROR;
    from = {address.sin_addr.s_addr, address.sin_port};
    return static_cast<int>(received);
}

void OsCloseSocket(OsSocket socket)
{
    close(static_cast<int>(socket));
}

int OsGetLastSocketError()
{
    return errno;
}

void* OsAlignedAlloc(std::size_t size, std::size_t alignment)
{
    void* block = nullptr;
    return posix_memalign(&block, std::max(alignment, sizeof(void*)), size) == 0 ? block : nullptr;
}

void* OsAlignedRealloc(void* block, std::size_t size, std::size_t alignment)
{
    if (size == 0)
    {
        OsAlignedFree(block);
        return nullptr;
    }
    if (alignment <= alignof(std::max_align_t) && std::has_single_bit(alignment))
        return std::realloc(block, size);

    void* moved = OsAlignedAlloc(size, alignment);
    if (moved && block)
    {
        std::memcpy(moved, block, std::min(size, malloc_usable_size(block)));
        OsAlignedFree(block);
    }
    return moved;
}

void OsAlignedFree(void* block)
{
    std::free(block);
}

std::size_t OsAlignedUsableSize(void* block, std::size_t /*alignment*/)
{
    return malloc_usable_size(block);
}

void OsAtUnload(void (*handler)())
{
    static pid_t owner = 0;
    owner = getpid();

    // Static objects end in reverse order of their making, at dlclose() as well as at exit(). So this one ends before
    // every one that exists by now, the game's included.
    static const ScopeExit at_unload([handler] {
        // A forked child has neither our threads, which may have held locks, nor any business sending our facts.
        if (getpid() == owner)
            handler();
    });
}

bool OsOtherThreadsMayHaveEnded()
{
    return false;
}

void OsAfterUnload(void (*handler)())
{
    g_after_unload = handler;
}

bool OsKeepLibraryLoaded()
{
    // dlclose() has chosen what to unmap before the library's destructors run, and unmaps it whatever they do.
    return false;
}

std::optional<std::string> OsGetEnvironmentVariable(const char* name)
{
    if (const char* value = std::getenv(name))
        return value;
    return std::nullopt;
}

bool OsIsDebuggerPresent()
{
    const int file = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    std::array<char, 512> status{};
    const bool was_read = read(file, status.data(), status.size() - 1) > 0;
    close(file);

    constexpr std::string_view FIELD = "\nTracerPid:";
    const char* field = was_read ? std::strstr(status.data(), FIELD.data()) : nullptr;
    return field && std::strtol(field + FIELD.size(), nullptr, 10) != 0;
}

void OsDebugBreak()
{
    // A tracer need not be a debugger: strace hands the signal on, which would end the game. An ignored signal still
    // stops a debugger.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);

    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTRAP, &ignore, &previous);
    raise(SIGTRAP);
    sigaction(SIGTRAP, &previous, nullptr);
}

// A version 1 UUID (RFC 4122), with random bits in place of the network address.
std::string OsCreateUuidString()
{
    constexpr uint64_t NS_PER_STEP = 100;
    constexpr uint64_t STEPS_FROM_1582_TO_1970 = 0x01B2'1DD2'1381'4000;
    constexpr uint64_t VERSION = 0x1000;
    constexpr uint64_t VARIANT = 0x8000;
    constexpr uint64_t RANDOM_NODE_MARK = 0x0100'0000'0000;

    static const std::optional<uint64_t> random = []() -> std::optional<uint64_t> {
        uint64_t bits = 0;
        if (getrandom(&bits, sizeof bits, 0) != sizeof bits)
            return std::nullopt;
        return bits;
    }();
    if (!random)
        return std::string(NIL_UUID);

    // No step is used twice, however close the calls and wherever the clock is set.
    static std::atomic<uint64_t> last_time = 0;
    const uint64_t now = static_cast<uint64_t>(ReadClockNs(CLOCK_REALTIME)) / NS_PER_STEP + STEPS_FROM_1582_TO_1970;
    uint64_t previous = last_time;
    uint64_t time = 0;
    do
        time = std::max(now, previous + 1);
    while (!last_time.compare_exchange_weak(previous, time));

    std::string text(NIL_UUID);
    std::snprintf(text.data(), text.size() + 1, "%08" PRIx64 "-%04" PRIx64 "-%04" PRIx64 "-%04" PRIx64 "-%012" PRIx64,
                  time & 0xFFFF'FFFF, (time >> 32) & 0xFFFF, ((time >> 48) & 0x0FFF) | VERSION,
                  ((*random >> 48) & 0x3FFF) | VARIANT, (*random & 0xFFFF'FFFF'FFFF) | RANDOM_NODE_MARK);
    return text;
}

uint32_t OsHtonl(uint32_t value)
{
    return htonl(value);
}

std::string OsGetSystemCertificates()
{
    // OpenSSL reads the system's certificates itself.
    return {};
}

} // namespace Quill
