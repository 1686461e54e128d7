// Looks up other players' public data: their backend user ids and their ids at an identity provider. There is no state
// and no cache: each lookup is one call, which works while the session is online.

#pragma once

#include "quill_session/service_client.h"

#include <cstdint>
#include <string>

namespace Quill {

/// One user's public data, as the backend gives it.
struct UserBaseDataRecord
{
    /// A value of the sign-in's provider enum, such as 1 for Epic Online Services or 100 for developer logins.
    int32_t provider_id = 0;
    std::string user_id;
    std::string provider_user_id;
    std::string platform;
};

using UserBaseDataCallback = ResultCallback<Vector<UserBaseDataRecord>>;

/// What the game reaches. The completion of a lookup runs if and only if the lookup answers SUCCESS, with the records
/// in the backend's order, none left out and none matched against the ids asked for. Ids are sent as they are,
/// duplicates and empty ones too.
class UserInterface
{
public:
    /// @return SDK_NO_SERVICE_ENDPOINT while the session is not online, then SDK_INVALID_PARAMETER for no ids.
    virtual ErrorCode GetUsersPublicDataByProviderUserId(uint32_t provider_id, const Texts& provider_user_ids,
                                                         UserBaseDataCallback done) = 0;
    /// The same checks, in the same order.
    virtual ErrorCode GetUsersPublicDataByUserId(const Texts& user_ids, UserBaseDataCallback done) = 0;

protected:
    ~UserInterface() = default;
};

class UserService final : public ServiceClient, public UserInterface
{
public:
    explicit UserService(AuthSessionUser& owner);

    ErrorCode GetUsersPublicDataByProviderUserId(uint32_t provider_id, const Texts& provider_user_ids,
                                                 UserBaseDataCallback done) override;
    ErrorCode GetUsersPublicDataByUserId(const Texts& user_ids, UserBaseDataCallback done) override;
};

} // namespace Quill
