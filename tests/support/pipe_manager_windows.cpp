// The manager's end as a named pipe, with a new instance for each connection.

#include "support/pipe_manager.h"

#include <windows.h>

#include <string>

namespace Quill::Testing {

namespace {

constexpr DWORD BUFFER_SIZE = 8192;

} // namespace

struct PipeManager::State
{
    std::string name = "\\\\.\\pipe\\velda5-test-" + std::to_string(GetCurrentProcessId());
    HANDLE pipe = INVALID_HANDLE_VALUE;
};

PipeManager::PipeManager() : _state(std::make_unique<State>()) {}

PipeManager::~PipeManager()
{
    Close();
}

std::string PipeManager::Listen()
{
    Close();
    _state->pipe = CreateNamedPipeA(_state->name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                    BUFFER_SIZE, BUFFER_SIZE, 0, nullptr);
    return _state->name;
}

bool PipeManager::Accept()
{
    return ConnectNamedPipe(_state->pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
}

bool PipeManager::Write(std::string_view bytes)
{
    DWORD written = 0;
    return WriteFile(_state->pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

void PipeManager::ShutDown()
{
    DisconnectNamedPipe(_state->pipe);
}

void PipeManager::Close()
{
    if (_state->pipe != INVALID_HANDLE_VALUE)
        CloseHandle(_state->pipe);
    _state->pipe = INVALID_HANDLE_VALUE;
}

} // namespace Quill::Testing
