// The manager's end as a local stream socket.

#include "support/pipe_manager.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace Quill::Testing {

struct PipeManager::State
{
    std::string folder;
    std::string path;
    int listener = -1;
    int connection = -1;
};

PipeManager::PipeManager() : _state(std::make_unique<State>())
{
    std::string folder = (std::filesystem::temp_directory_path() / "velda5-pipe-XXXXXX").string();
    _state->folder = mkdtemp(folder.data());
    _state->path = _state->folder + "/pipe";

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    _state->path.copy(address.sun_path, sizeof address.sun_path - 1);
    _state->listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A socket that cannot listen fails Accept(), which the tests check.
    // NOLINTNEXTLINE(bugprone-unused-return-value)
    bind(_state->listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    listen(_state->listener, 1);
}

PipeManager::~PipeManager()
{
    Close();
    close(_state->listener);
    std::filesystem::remove_all(_state->folder);
}

std::string PipeManager::Listen()
{
    return _state->path;
}

bool PipeManager::Accept()
{
    _state->connection = accept(_state->listener, nullptr, nullptr);
    return _state->connection >= 0;
}

bool PipeManager::Write(std::string_view bytes)
{
    return send(_state->connection, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

void PipeManager::ShutDown()
{
    shutdown(_state->connection, SHUT_WR);
}

void PipeManager::Close()
{
    if (_state->connection >= 0)
        close(_state->connection);
    _state->connection = -1;
}

} // namespace Quill::Testing
