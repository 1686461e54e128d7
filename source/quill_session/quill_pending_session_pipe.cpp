// Reads the pipe. A record ends where the reads that complete at once end.

#include "quill_session/quill_pending_session_pipe.h"

#include "ServerManagerScheduler/PendingSession.pb.h"
#include "http_client/request_trace.h"
#include "quill_os/quill_log.h"
#include "quill_os/quill_os.h"

#include <exception>
#include <span>

namespace Quill {

namespace {

constinit OsPipeHandle g_pipe;

void Append(std::string& message, std::span<const std::byte> bytes)
{
    message.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void q3lPIPEC_OnMessage(const std::string& message)
{
    Velda::Api::SessionControl::PendingSession session;
    // What did not parse is logged as far as it did.
    static_cast<void>(session.ParseFromString(message));
    q3l_log_unchecked("QUILL/PIPEC: %s", MakeTextForm(session).c_str());
    q3lPIPEC_CloseGameSession();
}

} // namespace

bool q3lPIPEC_Open(const std::string& name)
{
    g_pipe = OsOpenPipe(name);
    return g_pipe != nullptr;
}

void q3lPIPEC_CloseGameSession()
{
    q3l_log("SERVER: q3lPIPEC_CloseGameSession");
    g_pipe.reset();
}

bool q3lPIPEC_Poll()
{
    if (!g_pipe)
        return false;

    std::span<const std::byte> bytes;
    const OsPipeResult first = OsCompletePipeRead(*g_pipe, bytes);
    if (first == OS_PIPE_PENDING)
        return false;
    if (first != OS_PIPE_READ)
    {
        q3lPIPEC_CloseGameSession();
        return false;
    }

    // Handling the record closes the pipe, so this is true for the one call that handles it.
    bool received = false;
    try
    {
        std::string message;
        Append(message, bytes);
        OsPipeResult next = OS_PIPE_READ;
        while ((next = OsReadPipe(*g_pipe, bytes)) == OS_PIPE_READ)
            Append(message, bytes);

        received = next == OS_PIPE_PENDING || next == OS_PIPE_NOT_CONNECTED;
        if (received)
            q3lPIPEC_OnMessage(message);
    }
    catch (const std::exception&)
    {
        // Out of memory: the record is lost either way.
        received = false;
    }
    if (!received)
        q3lPIPEC_CloseGameSession();
    return received;
}

} // namespace Quill
