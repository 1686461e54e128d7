// What the benchmarks share: the library started on counting hooks, signed-in clients, frames and crash dump uploads.

#pragma once

#include "velda5/velda5.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Quill::Bench {

/// A program's main: runs its body, and answers 1 after printing what it throws.
int RunProgram(const std::function<void()>& body);

/// The title secret of every session of the benchmarks.
inline constexpr const char* TITLE_SECRET = "the-title-secret";
/// Of which a figure takes the median.
inline constexpr int UPLOADS = 3;

/// Hook allocations (alloc and realloc) since the library was started.
std::size_t HookAllocations();

/// Starts the library against the backend that the environment names, on counting hooks (on Windows, on its own heap,
/// which HookAllocations() does not count). Throws on failure.
void StartLibrary();

/// Runs frames, a short pause apart, until the condition holds. Throws if it does not within a minute.
void PumpUntil(const std::function<bool()>& condition,
               std::chrono::microseconds pause = std::chrono::microseconds(100));

/// A new client, signed in as the login and settled.
velda5_session* SignIn(const std::string& login);
/// The same, with presence and economy online too.
velda5_session* SignInConnected(const std::string& login);

/// Until no request is on its way.
void Settle();

/// Reads as a game does that shows a board: `count` reads of its top `entries`, IN_FLIGHT at a time. Throws if one is
/// refused.
inline constexpr int IN_FLIGHT = 20;
void ReadBoards(velda5_session* client, int count, int32_t entries);

/// A board read's callback: it releases the boards and counts the call, which must have succeeded.
void CountBoards(velda5_leaderboard_board* boards, uint64_t count, uint32_t code, const char* message);
/// Results that CountBoards() has counted so far.
std::size_t CountedBoards();

/// The median wall time of a few uploads of a crash dump of `size` random bytes, from the call to its callback, through
/// the sessions that are signed in. Throws if one is refused.
std::chrono::nanoseconds MedianCrashDumpUpload(std::size_t size);

} // namespace Quill::Bench
