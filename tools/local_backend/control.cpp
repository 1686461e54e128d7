// The control's answers, each through the same operations that an in-process test uses.

#include "local_backend/control.h"

#include "local_backend/services.h"

#include <algorithm>
#include <string>

namespace LocalBackend {

namespace {

/// The byte that a garbled echo changes: one inside the probe's id.
constexpr std::size_t GARBLED_BYTE = 20;

// The length is counted in bytes of the body, so an empty body, such as a list without entries, is
// still a complete answer.
HttpReply Text(std::string_view status, const std::string& body)
{
    return {"HTTP/1.1 " + std::string(status) + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
            true};
}

// Each dump gives a line such as "user 1024 " followed by its fingerprint, so a program can
// compare a dump with its own copy without fetching the bytes. Without dumps the text is empty.
std::string DescribeDumps(const World& world)
{
    std::string lines;
    for (const ReceivedDump& dump : world.dumps)
        lines += (dump.is_from_server ? "server " : "user ") + std::to_string(dump.data.size()) + ' ' +
                 Fingerprint(dump.data) + '\n';
    return lines;
}

// An empty prefix matches every fact, so a path that ends in "facts/" lists them all. The order is
// that of the world's list.
std::string DescribeFacts(std::string_view prefix, const World& world)
{
    std::string lines;
    for (const ReceivedFact& fact : world.facts)
    {
        if (fact.text.starts_with(prefix))
            lines += fact.text + '\n';
    }
    return lines;
}

HttpReply Ticket(std::string_view game_session_id, const World& world)
{
    // Kept in a variable because the iterator and the references below point into it. The search
    // covers only the sessions that Pending gives, so any other id is answered with 404.
    const auto sessions = world.game_sessions.Pending();
    const auto found =
        std::ranges::find(sessions, game_session_id, &Velda::Api::SessionControl::PendingSession::game_session_id);
    if (found == sessions.end())
        return Text("404 Not Found", "There is no such game session.\n");
    const auto& pending = *found;
    const auto& endpoint = pending.auth_endpoint();
    return Text("200 OK",
                pending.velda_auth_ticket() + ' ' + pending.server_token() + ' ' + endpoint.ip() + ' ' +
                    std::to_string(endpoint.port()) +
                    (endpoint.scheme() == Velda::Api::EndpointDispatcher::ENDPOINT_SCHEME_SECURED ? " 1\n" : " 0\n"));
}

HttpReply LinkAccount(std::string_view user_and_name, World& world)
{
    // The first slash ends the user id, and the name may hold more of them: "u1/a/b" links the
    // account "a/b" for user "u1". Both parts are used as they stand in the target, without
    // percent-decoding.
    const std::size_t slash = user_and_name.find('/');
    if (slash == std::string_view::npos)
        return Text("404 Not Found", "There is no such control.\n");
    const std::string user_id(user_and_name.substr(0, slash));
    AccountLinks::AccountInfo account;
    account.set_username(std::string(user_and_name.substr(slash + 1)));
    // The code is looked up and used in one step, so the caller need not know it. If Link does not
    // accept it at the present time, the answer is 404.
    return world.account_links.Link(world.account_links.LatestCodeOf(user_id), account, Now())
               ? Text("200 OK", "linked\n")
               : Text("404 Not Found", "The player has no code that is still valid.\n");
}

} // namespace

// Picks the answer by the rest of the path. Names without an argument must match exactly, so
// "echo" does not catch "echo/drop", while those with an argument are recognised by a prefix that
// includes the slash. The target must start with CONTROL_PATH, since its length is cut off
// unchecked.
HttpReply Control(const HttpRequest& request, World& world, EchoResponder& echo, std::size_t connections)
{
    const std::string_view path = std::string_view(request.target).substr(CONTROL_PATH.size());
    if (request.method != "GET")
        return Text("405 Method Not Allowed", "Only GET is served.\n");
    if (path.starts_with("ticket/"))
        return Ticket(path.substr(path.find('/') + 1), world);
    if (path == "echo")
        return Text("200 OK", std::to_string(echo.Datagrams().size()) + '\n');
    if (path == "connections")
        return Text("200 OK", std::to_string(connections) + '\n');
    if (path == "dumps")
        return Text("200 OK", DescribeDumps(world));
    if (constexpr std::string_view FACTS = "facts/"; path.starts_with(FACTS))
        return Text("200 OK", DescribeFacts(path.substr(FACTS.size()), world));
    if (constexpr std::string_view LINK = "account/link/"; path.starts_with(LINK))
        return LinkAccount(path.substr(LINK.size()), world);
    if (path == "echo/drop")
    {
        // Only plans the fate of a datagram that is yet to come. The reply is sent at once, so a
        // program can wait for it before it sends its probe.
        echo.Next().Drop();
        return Text("200 OK", "dropped\n");
    }
    if (path == "echo/garble")
    {
        echo.Next().Garble([](std::string& bytes) {
            // A datagram of 20 bytes or fewer has no byte at this index and is left as it is.
            // Flipping the lowest bit changes any byte, for example 0x41 to 0x40, and keeps the
            // length.
            if (bytes.size() > GARBLED_BYTE)
                bytes[GARBLED_BYTE] ^= 1;
        });
        return Text("200 OK", "garbled\n");
    }
    return Text("404 Not Found", "There is no such control.\n");
}

} // namespace LocalBackend
