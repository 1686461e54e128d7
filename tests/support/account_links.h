// The website's part of linking a studio account, which a test plays: the player opens the link of the code that the
// game shows, and then links the account there. Also the backend's schedule for new codes, which a test may change.

#pragma once

#include "local_backend/backend.h"
#include "local_backend/services.h"

#include <optional>
#include <string>
#include <vector>

namespace Quill::Testing {

using LocalBackend::AccountLinks;

/// A copy of the registration of the code most recently given to the player, if any.
inline std::optional<AccountLinks::Registration> LatestRegistrationOf(LocalBackend::Backend& backend,
                                                                      const std::string& user_id)
{
    std::optional<AccountLinks::Registration> registration;
    backend.EditWorld([&](LocalBackend::World& world) {
        if (const auto* found = world.account_links.Find(world.account_links.LatestCodeOf(user_id)))
            registration = *found;
    });
    return registration;
}

inline std::string LatestCodeOf(LocalBackend::Backend& backend, const std::string& user_id)
{
    std::string code;
    backend.EditWorld([&](LocalBackend::World& world) { code = world.account_links.LatestCodeOf(user_id); });
    return code;
}

/// The player opens the code's link. False for a code that is unknown, used or expired.
inline bool OpenLink(LocalBackend::Backend& backend, const std::string& code)
{
    bool opened = false;
    backend.EditWorld(
        [&](LocalBackend::World& world) { opened = world.account_links.Open(code, LocalBackend::Now()); });
    return opened;
}

/// The player signs in to the studio account on the website, and the code links it.
inline bool LinkAccount(LocalBackend::Backend& backend, const std::string& code, const std::string& username,
                        const std::string& postfix = "", const std::string& avatar_link = "")
{
    AccountLinks::AccountInfo account;
    account.set_username(username);
    account.set_username_postfix(postfix);
    account.set_avatar_link(avatar_link);
    bool linked = false;
    backend.EditWorld(
        [&](LocalBackend::World& world) { linked = world.account_links.Link(code, account, LocalBackend::Now()); });
    return linked;
}

/// What the answers of the next codes carry.
inline void SetSchedule(LocalBackend::Backend& backend, int32_t expiration_in_seconds,
                        std::vector<AccountLinks::RetrievalInterval> intervals)
{
    backend.EditWorld([&](LocalBackend::World& world) {
        world.account_links.expiration_in_seconds = expiration_in_seconds;
        world.account_links.retrieval_intervals = std::move(intervals);
    });
}

} // namespace Quill::Testing
