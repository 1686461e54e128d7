// The user lookups' checks, requests and results.

#include "quill_session/component_user/quill_session_component_user.h"

#include "User/UserService.stub.h"

namespace Quill {

using namespace Velda::Api::User;

namespace {

constexpr const char* NOTHING_TO_REQUEST = "QUILL/USER,WARNING:nothing to request.";

UserBaseDataRecord ToUserBaseDataRecord(const UserBaseData& data)
{
    return {.provider_id = data.provider_id(),
            .user_id = data.user_id(),
            .provider_user_id = data.provider_user_id(),
            .platform = data.platform()};
}

/// Both answers have the same shape.
template <class Response>
Vector<UserBaseDataRecord> ToUserBaseDataRecords(const Response& response)
{
    return ToVector(response.data(), ToUserBaseDataRecord);
}

} // namespace

UserService::UserService(AuthSessionUser& owner) : ServiceClient(owner, UserApi::SERVICE_NAME) {}

ErrorCode UserService::GetUsersPublicDataByProviderUserId(uint32_t provider_id, const Texts& provider_user_ids,
                                                          UserBaseDataCallback done)
{
    const auto channel = GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;
    if (provider_user_ids.empty())
        return Refuse(NOTHING_TO_REQUEST);

    UsersPublicDataByProviderUserIdRequest request;
    *request.mutable_user_context() = GetUserContext();
    // The provider goes out as the game gave it, even if this build of the enum does not know it.
    request.set_provider_id(static_cast<Velda::Api::Auth::Provider>(provider_id));
    request.mutable_provider_user_id_list()->Add(provider_user_ids.begin(), provider_user_ids.end());

    Call(*channel, UserApi::GetUsersPublicDataByProviderUserId, request,
         Deliver(std::move(done), ToUserBaseDataRecords<UsersPublicDataByProviderUserIdResponse>));
    return SUCCESS;
}

ErrorCode UserService::GetUsersPublicDataByUserId(const Texts& user_ids, UserBaseDataCallback done)
{
    const auto channel = GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;
    if (user_ids.empty())
        return Refuse(NOTHING_TO_REQUEST);

    UsersPublicDataByUserIdRequest request;
    *request.mutable_user_context() = GetUserContext();
    request.mutable_user_id_list()->Add(user_ids.begin(), user_ids.end());

    Call(*channel, UserApi::GetUsersPublicDataByUserId, request,
         Deliver(std::move(done), ToUserBaseDataRecords<UsersPublicDataByUserIdResponse>));
    return SUCCESS;
}

} // namespace Quill
