// The operating-system layer on Windows, and the library's entry point for the system's notifications.

#include "quill_os/quill_os.h"

#include <winsock2.h>

#include <rpc.h>
#include <wincrypt.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Quill {

namespace {

constexpr int64_t STEPS_PER_MS = 10'000;
/// 1970-01-01 in 100-nanosecond steps since 1601-01-01, the count of the system time.
constexpr int64_t STEPS_FROM_1601_TO_1970 = 116'444'736'000'000'000;

CRITICAL_SECTION* AsSection(OsCriticalSection& section)
{
    static_assert(sizeof(CRITICAL_SECTION) <= sizeof section &&
                  alignof(CRITICAL_SECTION) <= alignof(OsCriticalSection));
    return reinterpret_cast<CRITICAL_SECTION*>(section.storage);
}

void (*g_at_unload)() = nullptr;
/// The process is ending, and the system has ended its other threads first.
bool g_process_ends = false;
void (*g_after_unload)() = nullptr;

void RunAfterUnload()
{
    if (g_after_unload)
        g_after_unload();
}

// Before every other static object is made, so that this runs after each of them has ended: in a library the runtime
// ends them after DllMain, in reverse order.
[[gnu::constructor(101)]] void RegisterAfterUnload()
{
    std::atexit(RunAfterUnload);
}

/// A block of the aligned heap: the runtime's own heap cannot tell the size of an aligned block.
struct AlignedHeader
{
    void* start;
    std::size_t size;
};

AlignedHeader& HeaderOf(void* block)
{
    return static_cast<AlignedHeader*>(block)[-1];
}

/// Keeps every library that `module` imports for the rest of the process. Unloading a library lets go of its imports
/// before it is notified, so a library that keeps itself then (OsKeepLibraryLoaded()) cannot keep them any more.
void KeepImportsLoaded(HMODULE module)
{
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto& dos = *reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto& headers = *reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos.e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.Size == 0)
        return;
    for (const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry)
    {
        HMODULE imported = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, reinterpret_cast<const char*>(base + entry->Name), &imported);
    }
}

} // namespace

void OsInitCriticalSection(OsCriticalSection& section)
{
    InitializeCriticalSection(AsSection(section));
}

void OsDeleteCriticalSection(OsCriticalSection& section)
{
    DeleteCriticalSection(AsSection(section));
}

void OsEnterCriticalSection(OsCriticalSection& section)
{
    EnterCriticalSection(AsSection(section));
}

void OsLeaveCriticalSection(OsCriticalSection& section)
{
    LeaveCriticalSection(AsSection(section));
}

bool OsTryEnterCriticalSection(OsCriticalSection& section)
{
    return TryEnterCriticalSection(AsSection(section)) != FALSE;
}

/// An event, or a thread with the event that tells that it has left the library's code.
///
/// A thread runs in a private pool of one thread, because only a pool can signal that a function has returned once the
/// function is off the stack. A plain thread is not signalled until it has ended, and it cannot end while the system
/// unloads the library: unloading holds the lock that ending takes. Nor may the library be unloaded while any of its
/// code is still to run, however little.
struct OsObject
{
    enum ThreadState : int
    {
        RUNNING,
        /// Its handle was closed while it ran: it cleans up after itself.
        ORPHANED,
        /// Its function is returning, and the pool is to signal the event.
        FINISHING,
    };

    HANDLE event = nullptr;

    PTP_POOL pool = nullptr;
    /// The system's thread that runs the function; signalled once the system has ended it, as it ends every other
    /// thread when the process exits.
    HANDLE thread = nullptr;
    std::atomic<int> state = RUNNING;
    void (*entry)(void*) = nullptr;
    void* argument = nullptr;
    HANDLE started = nullptr;

    ~OsObject()
    {
        if (pool)
            CloseThreadpool(pool);
        for (const HANDLE handle : {event, thread, started})
        {
            if (handle)
                CloseHandle(handle);
        }
    }

    static void CALLBACK RunThread(PTP_CALLBACK_INSTANCE instance, void* self)
    {
        auto& object = *static_cast<OsObject*>(self);
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &object.thread, SYNCHRONIZE,
                        FALSE, 0);
        SetEvent(object.started);

        object.entry(object.argument);

        int running = RUNNING;
        if (object.state.compare_exchange_strong(running, FINISHING))
            SetEventWhenCallbackReturns(instance, object.event);
        else
        {
            // The pool closes once this function has returned.
            delete &object;
        }
    }
};

void OsCloseHandle(OsObject* object)
{
    // Only a thread that has begun has its system thread.
    int running = OsObject::RUNNING;
    if (object->thread && object->state.compare_exchange_strong(running, OsObject::ORPHANED))
        return;
    // A thread that is finishing has only its return left.
    if (object->thread)
    {
        const HANDLE handles[] = {object->event, object->thread};
        WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    }
    delete object;
}

OsHandle OsCreateEvent()
{
    OsHandle object(new (std::nothrow) OsObject);
    if (object)
        object->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return object && object->event ? std::move(object) : nullptr;
}

void OsSetEvent(const OsHandle& event)
{
    if (event)
        SetEvent(event->event);
}

void OsResetEvent(const OsHandle& event)
{
    if (event)
        ResetEvent(event->event);
}

void OsWaitEvent(const OsHandle& event_or_thread)
{
    OsWaitEventTimeout(event_or_thread, INFINITE);
}

OsWaitResult OsWaitEventTimeout(const OsHandle& event_or_thread, uint32_t timeout_ms)
{
    if (!event_or_thread)
        return OS_WAIT_FAILED;

    const HANDLE handles[] = {event_or_thread->event, event_or_thread->thread};
    const DWORD count = handles[1] ? 2 : 1;
    const DWORD result = WaitForMultipleObjects(count, handles, FALSE, timeout_ms);
    if (result == WAIT_TIMEOUT)
        return OS_WAIT_TIMEOUT;
    return result < WAIT_OBJECT_0 + count ? OS_WAIT_SIGNALLED : OS_WAIT_FAILED;
}

OsHandle OsCreateThread(void (*entry)(void*), void* argument, std::ptrdiff_t stack_size)
{
    OsHandle handle = OsCreateEvent();
    if (!handle)
        return nullptr;
    OsObject& object = *handle;
    object.entry = entry;
    object.argument = argument;
    object.started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    object.pool = CreateThreadpool(nullptr);
    if (!object.started || !object.pool)
        return nullptr;

    SetThreadpoolThreadMaximum(object.pool, 1);
    if (stack_size != OS_DEFAULT_STACK_SIZE)
    {
        TP_POOL_STACK_INFORMATION stack{};
        stack.StackReserve = static_cast<SIZE_T>(stack_size);
        stack.StackCommit = 0;
        if (!SetThreadpoolStackInformation(object.pool, &stack))
            return nullptr;
    }

    TP_CALLBACK_ENVIRON environment;
    InitializeThreadpoolEnvironment(&environment);
    SetThreadpoolCallbackPool(&environment, object.pool);
    SetThreadpoolCallbackRunsLong(&environment);
    const bool submitted = TrySubmitThreadpoolCallback(OsObject::RunThread, &object, &environment);
    DestroyThreadpoolEnvironment(&environment);
    if (!submitted)
        return nullptr;

    // Until then the handle could not tell a thread that has not begun from one that the system has ended.
    WaitForSingleObject(object.started, INFINITE);
    return handle;
}

void OsSleep(uint32_t ms)
{
    Sleep(ms);
}

struct OsPipe
{
    HANDLE file = INVALID_HANDLE_VALUE;
    /// Its event is a manual-reset one, signalled while no read is in flight.
    OVERLAPPED overlapped{};
    /// A read has been started and its end not yet seen: the system may still write to the buffer.
    bool is_reading = false;
    std::array<std::byte, OS_PIPE_BUFFER_SIZE> buffer{};
};

namespace {

std::wstring Widen(const std::string& text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

OsPipeResult StartRead(OsPipe& pipe, std::span<const std::byte>& bytes)
{
    DWORD size = 0;
    if (ReadFile(pipe.file, pipe.buffer.data(), static_cast<DWORD>(pipe.buffer.size()), &size, &pipe.overlapped))
    {
        bytes = std::span(pipe.buffer).first(size);
        return OS_PIPE_READ;
    }
    switch (GetLastError())
    {
    case ERROR_IO_PENDING:
        pipe.is_reading = true;
        return OS_PIPE_PENDING;
    case ERROR_PIPE_NOT_CONNECTED:
        return OS_PIPE_NOT_CONNECTED;
    default:
        return OS_PIPE_FAILED;
    }
}

} // namespace

void OsClosePipe(OsPipe* pipe)
{
    if (!pipe)
        return;
    if (pipe->file != INVALID_HANDLE_VALUE)
    {
        if (pipe->is_reading)
        {
            DWORD size = 0;
            CancelIoEx(pipe->file, &pipe->overlapped);
            GetOverlappedResult(pipe->file, &pipe->overlapped, &size, TRUE);
        }
        CloseHandle(pipe->file);
    }
    if (pipe->overlapped.hEvent)
        CloseHandle(pipe->overlapped.hEvent);
    delete pipe;
}

OsPipeHandle OsOpenPipe(const std::string& name)
{
    OsPipeHandle pipe(new (std::nothrow) OsPipe);
    if (!pipe || name.empty())
        return nullptr;
    pipe->file = CreateFileW(Widen(name).c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
    if (pipe->file == INVALID_HANDLE_VALUE)
        return nullptr;
    pipe->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD mode = PIPE_READMODE_BYTE;
    if (!pipe->overlapped.hEvent || !SetNamedPipeHandleState(pipe->file, &mode, nullptr, nullptr))
        return nullptr;

    // A read that completes at once has signalled the event all the same, and its result is taken as if it had waited.
    std::span<const std::byte> bytes;
    switch (StartRead(*pipe, bytes))
    {
    case OS_PIPE_READ:
        pipe->is_reading = true;
        return pipe;
    case OS_PIPE_PENDING:
        return pipe;
    default:
        return nullptr;
    }
}

OsPipeResult OsCompletePipeRead(OsPipe& pipe, std::span<const std::byte>& bytes)
{
    switch (WaitForSingleObject(pipe.overlapped.hEvent, 0))
    {
    case WAIT_OBJECT_0:
        break;
    case WAIT_TIMEOUT:
        return OS_PIPE_PENDING;
    default:
        return OS_PIPE_FAILED;
    }

    DWORD size = 0;
    const bool is_done = GetOverlappedResult(pipe.file, &pipe.overlapped, &size, FALSE);
    pipe.is_reading = false;
    if (!is_done)
        return OS_PIPE_FAILED;
    bytes = std::span(pipe.buffer).first(size);
    return OS_PIPE_READ;
}

OsPipeResult OsReadPipe(OsPipe& pipe, std::span<const std::byte>& bytes)
{
    return StartRead(pipe, bytes);
}

uint64_t OsReadSystemTick()
{
    return GetTickCount64();
}

int64_t OsReadSystemUtcMs()
{
    FILETIME time{};
    GetSystemTimeAsFileTime(&time);
    const auto steps = static_cast<int64_t>((uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
    return (steps - STEPS_FROM_1601_TO_1970) / STEPS_PER_MS;
}

int64_t OsQueryPerformanceCounter()
{
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

int64_t OsQueryPerformanceFrequency()
{
    // Fixed at boot, so it is read once.
    static const int64_t frequency = [] {
        LARGE_INTEGER counts{};
        QueryPerformanceFrequency(&counts);
        return counts.QuadPart;
    }();
    return frequency;
}

bool OsSocketsStartup()
{
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void OsSocketsCleanup()
{
    WSACleanup();
}

OsSocketAddress OsMakeSocketAddress(const char* ip, uint16_t port)
{
    return {inet_addr(ip), htons(port)};
}

OsSocket OsOpenUdpSocket()
{
    const SOCKET handle = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    return handle == INVALID_SOCKET ? OS_INVALID_SOCKET : static_cast<OsSocket>(handle);
}

bool OsSetNonBlocking(OsSocket socket)
{
    u_long is_non_blocking = 1;
    return ioctlsocket(static_cast<SOCKET>(socket), static_cast<long>(FIONBIO), &is_non_blocking) == 0;
}

int OsSendTo(OsSocket socket, const void* data, std::size_t size, const OsSocketAddress& to)
{
    if (size > INT_MAX)
        return OS_SOCKET_ERROR;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = to.port;
    address.sin_addr.s_addr = to.address;
    const int sent = sendto(static_cast<SOCKET>(socket), static_cast<const char*>(data), static_cast<int>(size), 0,
                            reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return sent == SOCKET_ERROR ? OS_SOCKET_ERROR : sent;
}

int OsReceiveFrom(OsSocket socket, void* buffer, std::size_t size, OsSocketAddress& from)
{
    sockaddr_in address{};
    int length = sizeof address;
    const int received = recvfrom(static_cast<SOCKET>(socket), static_cast<char*>(buffer),
                                  static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0,
                                  reinterpret_cast<sockaddr*>(&address), &length);
    if (received == SOCKET_ERROR)
        return OS_SOCKET_ERROR;
    from = {address.sin_addr.s_addr, address.sin_port};
    return received;
}

void OsCloseSocket(OsSocket socket)
{
    closesocket(static_cast<SOCKET>(socket));
}

int OsGetLastSocketError()
{
    return WSAGetLastError();
}

void* OsAlignedAlloc(std::size_t size, std::size_t alignment)
{
    if (!std::has_single_bit(alignment))
        return nullptr;
    alignment = std::max(alignment, alignof(AlignedHeader));
    const std::size_t room = sizeof(AlignedHeader) + alignment - 1;
    if (size > SIZE_MAX - room)
        return nullptr;

    void* start = std::malloc(size + room);
    if (!start)
        return nullptr;
    const auto first = reinterpret_cast<uintptr_t>(start) + sizeof(AlignedHeader);
    void* block = reinterpret_cast<void*>((first + alignment - 1) & ~(uintptr_t{alignment} - 1));
    HeaderOf(block) = {start, size};
    return block;
}

void* OsAlignedRealloc(void* block, std::size_t size, std::size_t alignment)
{
    if (size == 0)
    {
        OsAlignedFree(block);
        return nullptr;
    }
    void* moved = OsAlignedAlloc(size, alignment);
    if (moved && block)
    {
        std::memcpy(moved, block, std::min(size, HeaderOf(block).size));
        OsAlignedFree(block);
    }
    return moved;
}

void OsAlignedFree(void* block)
{
    if (block)
        std::free(HeaderOf(block).start);
}

std::size_t OsAlignedUsableSize(void* block, std::size_t /*alignment*/)
{
    return block ? HeaderOf(block).size : 0;
}

void OsAtUnload(void (*handler)())
{
    g_at_unload = handler;
}

bool OsOtherThreadsMayHaveEnded()
{
    return g_process_ends;
}

void OsAfterUnload(void (*handler)())
{
    g_after_unload = handler;
}

bool OsKeepLibraryLoaded()
{
    // The loader unmaps a library once its detach notification has returned, unless something holds it then. A pin
    // holds it until the process ends, and a later load of it finds it in place.
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR>(&g_at_unload), &module) != FALSE;
}

std::optional<std::string> OsGetEnvironmentVariable(const char* name)
{
    std::string value;
    for (DWORD size = 0;;)
    {
        value.resize(size);
        const DWORD needed = GetEnvironmentVariableA(name, value.data(), size);
        if (needed == 0)
        {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::nullopt;
            return std::string();
        }
        if (needed < size || (size != 0 && needed == size - 1))
        {
            value.resize(needed);
            return value;
        }
        size = needed;
    }
}

bool OsIsDebuggerPresent()
{
    return IsDebuggerPresent();
}

void OsDebugBreak()
{
    DebugBreak();
}

std::string OsCreateUuidString()
{
    UUID uuid{};
    if (UuidCreateSequential(&uuid) != RPC_S_OK)
        return std::string(NIL_UUID);

    RPC_CSTR text = nullptr;
    if (UuidToStringA(&uuid, &text) != RPC_S_OK || !text)
        return std::string(NIL_UUID);
    std::string copy(reinterpret_cast<const char*>(text));
    RpcStringFreeA(&text);
    return copy;
}

uint32_t OsHtonl(uint32_t value)
{
    return htonl(value);
}

std::string OsGetSystemCertificates()
{
    // The system's TLS stays for the rest of the process, as libcurl would otherwise unload it with each end of the
    // library. Wine's keeps handles of its cryptography that do not survive that. The certificate check loads the
    // library of revocation checks and lets it go again each time, which it must not do while the library is being
    // unloaded, as the facts are sent then: Wine's loader then leaves the system's TLS broken for the next start.
    for (const wchar_t* name : {L"secur32.dll", L"crypt32.dll", L"cryptnet.dll"})
    {
        HMODULE module = nullptr;
        if (LoadLibraryW(name))
            GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &module);
    }

    // Windows checks a chain against its own store, and fetches the roots that it lacks. Wine's TLS accepts any chain
    // unless it is handed the roots, which it keeps in the same store.
    const HMODULE system = GetModuleHandleW(L"ntdll.dll");
    if (!system || !GetProcAddress(system, "wine_get_version"))
        return {};

    const HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (!store)
        return {};
    std::string certificates;
    for (PCCERT_CONTEXT certificate = nullptr;
         (certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr;)
    {
        DWORD size = 0;
        const BYTE* der = certificate->pbCertEncoded;
        const DWORD der_size = certificate->cbCertEncoded;
        if (!CryptBinaryToStringA(der, der_size, CRYPT_STRING_BASE64HEADER, nullptr, &size))
            continue;
        std::string pem(size, '\0');
        if (CryptBinaryToStringA(der, der_size, CRYPT_STRING_BASE64HEADER, pem.data(), &size))
            certificates.append(pem.data(), size);
    }
    CertCloseStore(store, 0);
    return certificates;
}

} // namespace Quill

/// The system's notifications of loading and unloading. On unloading the library's static objects still exist: the
/// runtime ends them after this returns.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void* reserved)
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        DisableThreadLibraryCalls(module);
        // They are the system's, which a game does not unload either.
        Quill::KeepImportsLoaded(module);
    }
    else if (reason == DLL_PROCESS_DETACH && Quill::g_at_unload)
    {
        // Not null when the process ends rather than the library alone.
        Quill::g_process_ends = reserved != nullptr;
        Quill::g_at_unload();
    }
    return TRUE;
}
