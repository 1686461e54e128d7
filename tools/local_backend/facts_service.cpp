// Takes packs of facts, from players and from servers. Of a pack that does not decode as its header describes it,
// nothing is kept.

#include "Facts/FactsService.stub.h"
#include "local_backend/packs.h"
#include "local_backend/services.h"

namespace LocalBackend {

using namespace Velda::Api::Facts;

void AddFactsService(Router& router, World& world)
{
    router.Add(FactsApi::WriteBinaryPackUser, [&world](const auto& request, const Call& call) {
        const std::string user_id = world.sign_ins.AuthenticateUpload(call, request.user_context());
        for (Fact& fact : DecodeFacts(request.header(), request.entries(), request.data()))
            world.facts.push_back({user_id, std::move(fact.text)});
        return WriteBinaryPackUserResponse();
    });

    // A server's facts are kept under its kernel session id.
    router.Add(FactsApi::WriteBinaryPackServer, [&world](const auto& request, const Call& call) {
        const std::string server = world.sign_ins.Authenticate(call, request.server_context());
        for (Fact& fact : DecodeFacts(request.header(), request.entries(), request.data()))
            world.facts.push_back({server, std::move(fact.text)});
        return WriteBinaryPackServerResponse();
    });
}

} // namespace LocalBackend
