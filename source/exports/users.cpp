// The exports of velda5/users.h.

#include "velda5/users.h"

#include "Auth/AuthorizationContracts.pb.h"
#include "exports/callbacks.h"
#include "exports/guard.h"
#include "quill_os/quill_scope.h"
#include "quill_session/component_user/quill_session_component_user.h"
#include "quill_session/quill_auth_session_client.h"

#include <algorithm>
#include <iterator>

using namespace Quill;
using namespace vldv::converter;
using Velda::Api::Auth::PROVIDER_EOS;
using Velda::Api::Auth::PROVIDER_VELDA;

namespace {

void FromCppUserIdResult(velda5_user_id_result_data& record, const UserBaseDataRecord& user)
{
    FromCpp(&record.provider_user_id, user.provider_user_id);
    FromCpp(&record.user_id, user.user_id);
    FromCpp(&record.platform, user.platform);
}

void ReleaseUserIdResult(velda5_user_id_result_data& record)
{
    ReleaseCStringTriple(record);
}

/// Which of the answer's records the game gets.
enum class Records
{
    ALL,
    EPIC_ONLY,
};

Vector<UserBaseDataRecord> KeepEpicUsers(const Vector<UserBaseDataRecord>& users)
{
    Vector<UserBaseDataRecord> epic_users;
    std::ranges::copy_if(users, std::back_inserter(epic_users),
                         [](const UserBaseDataRecord& user) { return user.provider_id == PROVIDER_EOS; });
    return epic_users;
}

UserBaseDataCallback MakeUserIdThunk(velda5_user_id_result_callback callback, void* context, Records kept)
{
    if (!callback)
        return nullptr;
    return [=](const Error& error, const Vector<UserBaseDataRecord>& users) {
        velda5_user_id_result_data* records = nullptr;
        uint64_t count = 0;
        bool made = false;
        BestEffort([&] {
            const auto make = [&](const Vector<UserBaseDataRecord>& given) {
                return TryFromCppArray(records, count, given, FromCppUserIdResult, ReleaseUserIdResult);
            };
            made = kept == Records::ALL ? make(users) : make(KeepEpicUsers(users));
        });
        if (!made)
            return callback(OutOfMemory().NormalizedCode(), context, nullptr, 0);
        callback(error.NormalizedCode(), context, records, count);
    };
}

Texts ToCppIds(const char* const* ids, uint64_t count)
{
    return ToCppArray(ids, count, ToCppString);
}

} // namespace

uint32_t velda5_get_user_id_by_developer_login(velda5_session* client, const char* const* ids, uint64_t count,
                                               void* context, velda5_user_id_result_callback callback)
{
    return GuardSession(Client{client}, [&](AuthSessionClient& session) {
        return session.GetUser().GetUsersPublicDataByProviderUserId(PROVIDER_VELDA, ToCppIds(ids, count),
                                                                    MakeUserIdThunk(callback, context, Records::ALL));
    });
}

uint32_t velda5_get_user_id_by_epic_online_services_user_id(velda5_session* client, const char* const* ids,
                                                            uint64_t count, void* context,
                                                            velda5_user_id_result_callback callback)
{
    return GuardSession(Client{client}, [&](AuthSessionClient& session) {
        return session.GetUser().GetUsersPublicDataByProviderUserId(PROVIDER_EOS, ToCppIds(ids, count),
                                                                    MakeUserIdThunk(callback, context, Records::ALL));
    });
}

uint32_t
velda5_get_epic_online_services_user_id_by_user_id(velda5_session* client, const char* const* ids, uint64_t count,
                                                   void* context,
                                                   velda5_user_id_epic_online_services_result_callback callback)
{
    return GuardSession(Client{client}, [&](AuthSessionClient& session) {
        return session.GetUser().GetUsersPublicDataByUserId(ToCppIds(ids, count),
                                                            MakeUserIdThunk(callback, context, Records::EPIC_ONLY));
    });
}

// Records of every lookup have one type, so this also frees what the other lookups give. The link exports it a second
// time as velda5_release_velda5_user_id_epic_online_services_result_data: one function under both names.
void velda5_release_velda5_user_id_result_data(velda5_user_id_result_data* results, uint64_t count)
{
    if (results)
        Guard([&] { ReleaseArray(results, count, ReleaseUserIdResult); });
}
