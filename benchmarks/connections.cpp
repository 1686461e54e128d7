// The connections that the local backend's program accepts over runs of board reads, each a new start of the library
// as a game loads it, with the push transport on:
//     velda5_backend velda5_bench_connections

#include "bench_support.h"
#include "figure_table.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quill::Bench {

namespace {

constexpr int RUNS = 20;
constexpr int WARM_UP_READS = 5 * IN_FLIGHT;
constexpr int READS = 2'400;
/// The reads in flight, and the sign-in's.
constexpr std::size_t MAX_CONNECTIONS = IN_FLIGHT + 1;

/// What the backend's control answers to the path, with the status line and the headers.
std::string AskControl(const char* path)
{
    const char* address = std::getenv("VELDA5_BACKEND_CONTROL");
    unsigned port = 0;
    if (!address || std::sscanf(address, "127.0.0.1:%u", &port) != 1)
        throw std::runtime_error("run it as: velda5_backend velda5_bench_connections");

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int connection = socket(AF_INET, SOCK_STREAM, 0);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket interface's own cast.
    if (connection < 0 || connect(connection, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0)
        throw std::runtime_error("the backend's control cannot be reached");
    const std::string request = std::string("GET /control/") + path + " HTTP/1.1\r\nConnection: close\r\n\r\n";
    std::string reply;
    if (send(connection, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size()))
    {
        char chunk[256];
        for (ssize_t size = 0; (size = recv(connection, chunk, sizeof chunk, 0)) > 0;)
            reply.append(chunk, static_cast<std::size_t>(size));
    }
    close(connection);
    return reply;
}

std::size_t CountConnections()
{
    const std::string reply = AskControl("connections");
    const std::size_t body = reply.find("\r\n\r\n");
    if (!reply.starts_with("HTTP/1.1 200 ") || body == std::string::npos)
        throw std::runtime_error("the backend does not count its connections");
    return std::stoul(reply.substr(body + 4));
}

/// A start, a sign-in, a warm-up, the reads of a board of one entry, and the end.
std::size_t ConnectionsOfARun()
{
    const std::size_t before = CountConnections();
    StartLibrary();
    velda5_session* client = SignIn("bench-connections");
    ReadBoards(client, WARM_UP_READS, 1);
    ReadBoards(client, READS, 1);
    velda5_term();
    return CountConnections() - before;
}

void Run()
{
    setenv("VELDA5_PUSH_TRANSPORT", "stream", 1);
    std::vector<std::size_t> connections(RUNS);
    std::ranges::generate(connections, ConnectionsOfARun);

    const std::size_t most = std::ranges::max(connections);
    PrintHeader();
    PrintRow({"most connections of a run of 2,400 board reads, 20 in flight", std::to_string(most),
              "the most of " + std::to_string(RUNS) + " runs", std::nullopt,
              "at most " + std::to_string(MAX_CONNECTIONS), most <= MAX_CONNECTIONS});
    std::printf("Connections that the backend accepted in each run (a start, a sign-in, %d reads to warm up and %d "
                "more, with the push transport on):",
                WARM_UP_READS, READS);
    for (const std::size_t count : connections)
        std::printf(" %zu", count);
    std::printf("\n");
}

} // namespace

} // namespace Quill::Bench

int main()
{
    return Quill::Bench::RunProgram(Quill::Bench::Run);
}
