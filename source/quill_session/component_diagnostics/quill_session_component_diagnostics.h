// Crash dumps: the diagnostics component of each client and server session, which uploads a dump through its session
// or hands out a crash reporter token, and the upload with such a token, which needs no session at all.
//
// For the game's thread only.

#pragma once

#include "quill_session/service_client.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace Quill {

/// One dump, which no upload changes.
struct CrashDumpRecord
{
    /// The game's bytes, which are read only while the upload is started: the request takes its own copy.
    std::span<const uint8_t> data;
    std::string dump_hash;
    Vector<std::pair<std::string, std::string>> properties;
};

/// The outcome of a started upload, once: {0, ""} for success.
using CrashDumpCallback = ErrorCallback;

/// A session's door to the crash-dump service. It stands in the process-wide list for exactly as long as it exists.
class DiagnosticsInterface
{
public:
    DiagnosticsInterface();
    virtual ~DiagnosticsInterface();
    DiagnosticsInterface(const DiagnosticsInterface&) = delete;
    DiagnosticsInterface& operator=(const DiagnosticsInterface&) = delete;

    /// Replaces `token` on success.
    ///
    /// @retval SDK_INVALID_STATE  The session is not signed in, or is ending and has already given up its token.
    virtual ErrorCode GetCrashReporterUserToken(std::string& token) = 0;

    /// On success `done`, if any, runs exactly once: in a later tick, or at once when too many calls are in flight.
    ///
    /// @retval SDK_NO_SERVICE_ENDPOINT  The session is not online, or has no endpoint for the service.
    virtual ErrorCode UploadCrashDump(const CrashDumpRecord& dump, CrashDumpCallback done) = 0;
};

/// Every component that exists, in the order of creation.
std::span<DiagnosticsInterface* const> GetDiagnosticsServices();

/// A session's component, on the component base of a player's session or of a server's, whose identity the requests
/// carry.
template <class Client>
class DiagnosticsComponent : public Client, public DiagnosticsInterface
{
public:
    ErrorCode GetCrashReporterUserToken(std::string& token) final;
    ErrorCode UploadCrashDump(const CrashDumpRecord& dump, CrashDumpCallback done) final;

protected:
    using Client::Client;

private:
    const auto& GetIdentity() const;
};

/// A game client's.
class DiagnosticsService final : public DiagnosticsComponent<ServiceClient>
{
public:
    explicit DiagnosticsService(AuthSessionUser& owner);
};

/// A game server's.
class ServerDiagnosticsService final : public DiagnosticsComponent<ServerServiceClient>
{
public:
    explicit ServerDiagnosticsService(AuthSessionServer& owner);
};

/// Tries each component in turn, until one has started the upload.
///
/// @retval SDK_NOT_FOUND  There is no component.
/// @return Otherwise the last component's refusal.
ErrorCode UploadCrashDumpThroughSessions(const CrashDumpRecord& dump, const CrashDumpCallback& done);

/// The same for a token.
ErrorCode GetCrashReporterUserTokenOfSessions(std::string& token);

/// Uploads with a crash reporter token, without a session: as a client or as a server, as the token was made. The
/// library need not be initialised, but the call cannot start without it, nor with `can_start` false: it then fails at
/// once with SDK_INTERNAL_ERROR. The token is a credential, and is never logged. A token without a host contacts
/// nobody: the upload fails with INTERNAL_ERROR.
///
/// @retval SDK_INVALID_PARAMETER  The token does not decode, or its access token or its host could change the request
///                                line or the headers. `done` never runs.
ErrorCode UploadCrashDumpWithToken(const std::string& token, const CrashDumpRecord& dump, CrashDumpCallback done,
                                   bool can_start);

} // namespace Quill
