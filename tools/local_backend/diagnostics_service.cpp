// Takes crash dumps, from players and from servers, and keeps each as it came. A player's dump is taken also after the
// player's sign-out, as a crash reporter may upload it once the game has gone.

#include "Diagnostics/DiagnosticsService.stub.h"
#include "local_backend/services.h"

#include <type_traits>

namespace LocalBackend {

using namespace Velda::Api::Diagnostics;

namespace {

template <class Request>
ReceivedDump Keep(std::string sender, const Request& request, const std::string& version)
{
    ReceivedDump dump;
    dump.sender = std::move(sender);
    dump.is_from_server = std::is_same_v<Request, WriteCrashDumpServerRequest>;
    dump.dump_hash = request.dump_hash();
    dump.data = request.data();
    for (const DiagnosticsProperty& property : request.properties())
        dump.properties.emplace_back(property.name(), property.value());
    dump.version = version;
    return dump;
}

} // namespace

void AddDiagnosticsService(Router& router, World& world)
{
    router.Add(DiagnosticsApi::WriteCrashDumpUser, [&world](const auto& request, const Call& call) {
        const std::string user_id = world.sign_ins.AuthenticateUpload(call, request.user_context());
        world.dumps.push_back(Keep(user_id, request, request.client_version()));
        return WriteCrashDumpUserResponse();
    });

    router.Add(DiagnosticsApi::WriteCrashDumpServer, [&world](const auto& request, const Call& call) {
        const std::string server = world.sign_ins.Authenticate(call, request.server_context());
        world.dumps.push_back(Keep(server, request, request.version()));
        return WriteCrashDumpServerResponse();
    });
}

} // namespace LocalBackend
