// The user lookups, over the identities that the backend knows. An answer holds each matching identity once, in the
// order in which the backend learnt them, and nothing for an id that it does not know.

#include "User/UserService.stub.h"
#include "local_backend/services.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace LocalBackend {

namespace {

using namespace Velda::Api::User;

class Users
{
public:
    explicit Users(const World& world) : _world(world) {}

    UsersPublicDataByProviderUserIdResponse ByProviderUserId(const UsersPublicDataByProviderUserIdRequest& request,
                                                             const Call& call) const
    {
        _world.sign_ins.Authenticate(call, request.user_context());
        UsersPublicDataByProviderUserIdResponse response;
        Find(response, [&](const UserBaseData& user) {
            return user.provider_id() == request.provider_id() &&
                   std::ranges::count(request.provider_user_id_list(), user.provider_user_id()) > 0;
        });
        return response;
    }

    UsersPublicDataByUserIdResponse ByUserId(const UsersPublicDataByUserIdRequest& request, const Call& call) const
    {
        _world.sign_ins.Authenticate(call, request.user_context());
        UsersPublicDataByUserIdResponse response;
        Find(response,
             [&](const UserBaseData& user) { return std::ranges::count(request.user_id_list(), user.user_id()) > 0; });
        return response;
    }

private:
    template <class Response>
    void Find(Response& response, const std::function<bool(const UserBaseData&)>& is_wanted) const
    {
        for (const UserBaseData& user : _world.users)
        {
            if (is_wanted(user))
                *response.add_data() = user;
        }
    }

    const World& _world;
};

} // namespace

void KnowUser(World& world, const UserBaseData& user)
{
    const auto is_same = [&](const UserBaseData& known) {
        return known.provider_id() == user.provider_id() && known.provider_user_id() == user.provider_user_id();
    };
    if (const auto known = std::ranges::find_if(world.users, is_same); known != world.users.end())
        *known = user;
    else
        world.users.push_back(user);
}

void AddUserService(Router& router, World& world)
{
    const auto service = std::make_shared<const Users>(world);
    router.Add(UserApi::GetUsersPublicDataByProviderUserId, std::bind_front(&Users::ByProviderUserId, service));
    router.Add(UserApi::GetUsersPublicDataByUserId, std::bind_front(&Users::ByUserId, service));
}

} // namespace LocalBackend
