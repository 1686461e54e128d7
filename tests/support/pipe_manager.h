// The server manager's end of the pipe over which it hands a server its pending session: on Windows a named pipe,
// elsewhere a local stream socket. It takes one connection at a time.

#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace Quill::Testing {

class PipeManager
{
public:
    PipeManager();
    ~PipeManager();
    PipeManager(const PipeManager&) = delete;
    PipeManager& operator=(const PipeManager&) = delete;

    /// Waits for the next connection; the name is the one to open.
    std::string Listen();
    /// Takes the connection that has been opened.
    bool Accept();
    bool Write(std::string_view bytes);
    /// Ends the connection in order, but keeps its end: it shuts down its sending side, or on Windows disconnects.
    void ShutDown();
    void Close();

private:
    struct State;

    std::unique_ptr<State> _state;
};

} // namespace Quill::Testing
