// The pipe over which a server manager process can hand a dedicated server its pending game session: one serialized
// PendingSession, with neither length nor delimiter. The record is logged, less its credentials, and goes no further;
// the server is activated by the game or by the development server manager session.
//
// There is one pipe in the process. For the game's thread.

#pragma once

#include <string>
#include <string_view>

namespace Quill {

/// One step, for each frame: reads what has arrived and, once a record is whole, handles it and closes the pipe. True
/// for the call that handled a record; false otherwise, and while the pipe is not open.
bool q3lPIPEC_Poll();

/// Closes the pipe, if it is open. Also called when a read fails.
void q3lPIPEC_CloseGameSession();

/// Opens the pipe and starts its first read. No export leads here: the game has no way to name a pipe.
bool q3lPIPEC_Open(const std::string& name);

} // namespace Quill
