// The local backend as a program: it serves for as long as a given command runs, or else until it is interrupted.

#include "local_backend/backend.h"
#include "local_backend/certificates.h"

#include <signal.h> // NOLINT(modernize-deprecated-headers): sigset_t, sigwait and pthread_sigmask are POSIX's alone.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <map>
#include <system_error>

namespace LocalBackend {

namespace {

constexpr char USAGE[] = "usage: velda5_backend [--port N] [command [arguments...]]";
/// Plus the signal's number, as a shell reports it.
constexpr int KILLED_STATUS = 128;

/// The environment in which the library finds this backend, and a program the backend's control.
std::map<std::string, std::string> SettingsOf(const Backend& backend)
{
    return {{"VELDA5_PRODUCTION_HOST", backend.Address()},
            {"VELDA5_BACKEND_CONTROL", "127.0.0.1:" + std::to_string(backend.PlainPort())},
            {"VELDA5_STAGING_HOST", backend.Address()},
            {"VELDA5_KOVA_HOST", backend.Address()},
            {"VELDA5_KOVA_STUDIO_HOST", backend.Address()},
            {"VELDA5_KOVA_STAGING_HOST", backend.Address()},
            {"VELDA5_CA_FILE", backend.CaFile()},
            {"no_proxy", HOST_NAME}};
}

uint16_t ParsePort(std::string_view text)
{
    uint16_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size())
        throw std::runtime_error(USAGE);
    return port;
}

/// Makes the signals that end a run wait to be asked for, so that the backend can tidy up. It must be made before any
/// thread is, as threads inherit the mask.
class Signals
{
public:
    Signals()
    {
        sigemptyset(&_awaited);
        for (const int number : {SIGINT, SIGTERM, SIGCHLD})
            sigaddset(&_awaited, number);
        pthread_sigmask(SIG_BLOCK, &_awaited, &_original_mask);
        // Whoever started us may have had it ignored, and the command's status would then be lost.
        signal(SIGCHLD, SIG_DFL);
    }

    const sigset_t& OriginalMask() const { return _original_mask; }

    int Await() const
    {
        int number = 0;
        sigwait(&_awaited, &number);
        return number;
    }

private:
    sigset_t _awaited;
    sigset_t _original_mask;
};

pid_t Spawn(char** command, const sigset_t& mask)
{
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    const int error = posix_spawnp(&child, command[0], nullptr, &attributes, command, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), std::string("cannot run ") + command[0]);
    return child;
}

int ServeCommand(const Backend& backend, const Signals& signals, char** command)
{
    for (const auto& [name, value] : SettingsOf(backend))
        setenv(name.c_str(), value.c_str(), true);

    const pid_t child = Spawn(command, signals.OriginalMask());
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0)
    {
        if (const int number = signals.Await(); number != SIGCHLD)
            kill(child, number);
    }

    std::cout << "The backend received " << backend.CountRequests() << " calls over " << backend.CountConnections()
              << " connections, " << backend.Facts().size() << " facts and " << backend.Events().size()
              << " telemetry events.\n";
    return WIFEXITED(status) ? WEXITSTATUS(status) : KILLED_STATUS + WTERMSIG(status);
}

int ServeUntilInterrupted(const Backend& backend, const Signals& signals)
{
    for (const auto& [name, value] : SettingsOf(backend))
        std::cout << "export " << name << "='" << value << "'\n";
    std::cout.flush();

    signals.Await();
    return EXIT_SUCCESS;
}

/// The arguments end with a null.
int Run(char** arguments)
{
    Options options;
    if (arguments[0] && arguments[1] && std::string_view(arguments[0]) == "--port")
    {
        options.port = ParsePort(arguments[1]);
        arguments += 2;
    }
    if (arguments[0] && arguments[0][0] == '-')
        throw std::runtime_error(USAGE);

    const Signals signals;
    const Backend backend(options);
    return arguments[0] ? ServeCommand(backend, signals, arguments) : ServeUntilInterrupted(backend, signals);
}

} // namespace

} // namespace LocalBackend

int main(int /*count*/, char** arguments)
{
    try
    {
        return LocalBackend::Run(arguments + 1);
    }
    catch (const std::exception& error)
    {
        std::cerr << "error: " << error.what() << '\n';
        return EXIT_FAILURE;
    }
}
