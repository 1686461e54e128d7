// Lists a player's studio entitlements and consumes them. A consumption is all or nothing: one id that cannot be
// consumed refuses the whole request, and nothing is counted.

#include "Entitlement/EntitlementService.stub.h"
#include "local_backend/services.h"

#include <map>
#include <memory>
#include <vector>

namespace LocalBackend {

namespace {

using namespace Holmvik::Api::Entitlement;

/// The backend's codes.
constexpr uint32_t ENTITLEMENT_NOT_FOUND = 20300;
constexpr uint32_t ENTITLEMENT_NOT_VALID = 20301;
constexpr uint32_t ENTITLEMENT_CONSUME_COUNT_EXCEEDS_CONSUME_LIMIT = 20310;

constexpr int64_t MS_PER_SECOND = 1000;

class Entitlements
{
public:
    Entitlements(const SignIns& sign_ins, StudioEntitlements& store) : _sign_ins(sign_ins), _store(store) {}

    GetEntitlementsResponse Get(const GetEntitlementsRequest& request, const Call& call) const
    {
        GetEntitlementsResponse response;
        for (const Entitlement& entitlement : _store.by_user[_sign_ins.Authenticate(call, request.user_context())])
            *response.add_entitlements() = entitlement;
        return response;
    }

    ConsumeEntitlementsResponse Consume(const ConsumeEntitlementsRequest& request, const Call& call) const
    {
        std::vector<Entitlement>& held = _store.by_user[_sign_ins.Authenticate(call, request.user_context())];

        // Checked against what the request itself consumes, so that an id named twice counts twice.
        std::map<Entitlement*, int32_t> counts;
        std::vector<Entitlement*> consumed;
        for (const std::string& id : request.entitlement_ids())
        {
            Entitlement& entitlement = Find(held, id);
            if (entitlement.entitlement_type() != ENTITLEMENT_TYPE_CONSUMABLE ||
                entitlement.entitlement_status() != ENTITLEMENT_STATUS_OWNED)
                throw Refusal(ENTITLEMENT_NOT_VALID, "The entitlement cannot be consumed.");
            auto [count, is_new] = counts.try_emplace(&entitlement, entitlement.consume_count());
            if (count->second >= entitlement.consume_limit())
                throw Refusal(ENTITLEMENT_CONSUME_COUNT_EXCEEDS_CONSUME_LIMIT, "The entitlement is used up.");
            ++count->second;
            if (is_new)
                consumed.push_back(&entitlement);
        }

        const int64_t now = Now();
        ConsumeEntitlementsResponse response;
        for (Entitlement* entitlement : consumed)
        {
            entitlement->set_consume_count(counts.at(entitlement));
            entitlement->mutable_updated()->set_seconds(now / MS_PER_SECOND);
            *response.add_entitlements() = *entitlement;
        }
        return response;
    }

private:
    static Entitlement& Find(std::vector<Entitlement>& held, const std::string& id)
    {
        for (Entitlement& entitlement : held)
        {
            if (entitlement.id() == id)
                return entitlement;
        }
        throw Refusal(ENTITLEMENT_NOT_FOUND, "No such entitlement.");
    }

    const SignIns& _sign_ins;
    StudioEntitlements& _store;
};

} // namespace

void AddEntitlementService(Router& router, World& world)
{
    const auto service = std::make_shared<Entitlements>(world.studio_sign_ins, world.entitlements);
    router.Add(EntitlementApi::GetEntitlements, std::bind_front(&Entitlements::Get, service));
    router.Add(EntitlementApi::ConsumeEntitlements, std::bind_front(&Entitlements::Consume, service));
}

} // namespace LocalBackend
