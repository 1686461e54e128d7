// The control of a backend that runs in a process of its own, for a program that cannot reach the Backend object: over
// plain HTTP, GET requests under CONTROL_PATH, each answered in plain text and then closed.
//
//   /control/ticket/ID    what the server of game session ID activates with: its ticket, server token, and the host,
//                         port and TLS flag (1) of the authorization service, on one line and apart by spaces
//   /control/echo/drop    the first datagram to the UDP echo endpoint that is yet to arrive and to be planned for goes
//                         unanswered
//   /control/echo/garble  it is answered with one byte changed
//   /control/echo         how many datagrams the echo endpoint has received
//   /control/connections  how many connections the TLS port has accepted
//   /control/dumps        the crash dumps received, one a line: "user" or "server", the size and the 64-bit FNV-1a
//                         hash of the bytes in 16 hexadecimal digits
//   /control/facts/PREFIX the texts of the facts received that begin with PREFIX, one a line
//   /control/account/link/USER/NAME
//                         the studio player USER links the account NAME with the registration code last given to
//                         them, as on the website; 404 when they have no code that is still valid

#pragma once

#include "local_backend/echo_responder.h"
#include "local_backend/http_server.h"

#include <cstddef>
#include <string_view>

namespace LocalBackend {

struct World;

inline constexpr std::string_view CONTROL_PATH = "/control/";

/// With the backend's lock held. The target starts with CONTROL_PATH.
HttpReply Control(const HttpRequest& request, World& world, EchoResponder& echo, std::size_t connections);

} // namespace LocalBackend
