// Links players to studio accounts: a player is given a registration code with its link and image, and the client asks
// for the code's status on the schedule that came with it, until the account is linked on the website or the code has
// expired. Codes are the player's own: another player learns nothing of them.

#include "Account/AccountService.stub.h"
#include "local_backend/services.h"

namespace LocalBackend {

using namespace Holmvik::Api::Account;

namespace {

constexpr std::string_view LINK_PREFIX = "https://localhost/account/link?code=";
/// Of every PNG file.
constexpr std::string_view PNG_SIGNATURE{"\x89PNG\r\n\x1a\n", 8};
// It is 64 bits wide so that multiplying an int32_t count of seconds by it is done in 64 bits and
// cannot overflow.
constexpr int64_t MS_PER_SECOND = 1000;

} // namespace

AccountLinks::RetrievalInterval AccountLinks::Interval(int32_t order, int32_t duration_in_seconds,
                                                       int32_t delay_in_seconds)
{
    RetrievalInterval interval;
    interval.set_order(order);
    interval.set_duration_in_seconds(duration_in_seconds);
    interval.set_delay_in_seconds(delay_in_seconds);
    return interval;
}

// The check for a linked account comes first, so for a linked player the code passed in is
// dropped: it is not stored, and LatestCodeOf() still gives the code from before the link. The
// reply then has no link, image or schedule.
GetRegistrationQRCodeResponse AccountLinks::Register(const std::string& user_id, const std::string& code, int64_t now)
{
    GetRegistrationQRCodeResponse response;
    response.mutable_config()->set_system_mode(QR_CODE_SYSTEM_MODE_NORMAL);
    if (const auto linked = _account_by_user.find(user_id); linked != _account_by_user.end())
    {
        response.set_link_status(LINK_STATUS_LINKED);
        *response.mutable_account_info() = linked->second;
        return response;
    }

    // Creates the entry, or takes over the one that the code already has. Only the four fields
    // below are written, so a reused code would keep its old read mark and account. Each
    // registration therefore needs a code of its own.
    Registration& registration = _by_code[code];
    registration.user_id = user_id;
    registration.link = std::string(LINK_PREFIX) + code;
    registration.image = std::string(PNG_SIGNATURE) + registration.link;
    // With the default lifetime of 300 seconds and now at 1,000,000, the code expires at
    // 1,300,000. That millisecond itself already counts as expired, because the checks are now >=
    // expires_at.
    registration.expires_at = now + expiration_in_seconds * MS_PER_SECOND;
    // Replaces only the note of the latest code. The player's earlier codes stay in _by_code and
    // can still be opened and linked until they expire.
    _latest_code_by_user[user_id] = code;

    response.set_registration_link(registration.link);
    response.set_qr_code_png(registration.image);
    response.set_code(code);
    response.set_link_status(LINK_STATUS_NOT_LINKED);
    response.set_expiration_in_seconds(expiration_in_seconds);
    for (const RetrievalInterval& interval : retrieval_intervals)
        *response.add_retrieval_intervals() = interval;
    return response;
}

// The order of the checks decides the answer. A linked account comes before the expiry, so a code
// linked in time stays LINKED however late the client asks. The expiry comes before the read mark,
// so a code that was opened but not linked ends as CODE_TIMEOUT.
GetRegistrationStatusResponse AccountLinks::StatusOf(const std::string& user_id, const std::string& code,
                                                     int64_t now) const
{
    GetRegistrationStatusResponse response;
    const Registration* registration = Find(code);
    if (!registration || registration->user_id != user_id)
        response.set_link_status(LINK_STATUS_UNKNOWN);
    else if (registration->account)
    {
        response.set_link_status(LINK_STATUS_LINKED);
        *response.mutable_account_info() = *registration->account;
    }
    else if (now >= registration->expires_at)
        response.set_link_status(LINK_STATUS_CODE_TIMEOUT);
    else
        response.set_link_status(registration->read ? LINK_STATUS_CODE_READ : LINK_STATUS_NOT_LINKED);
    return response;
}

// Looks at no clock: the code may have expired or been linked since.
std::string AccountLinks::LatestCodeOf(const std::string& user_id) const
{
    const auto latest = _latest_code_by_user.find(user_id);
    return latest == _latest_code_by_user.end() ? std::string() : latest->second;
}

// Finds expired and linked codes too. The pointer stays good while other codes are added, since a
// std::map does not move its elements.
const AccountLinks::Registration* AccountLinks::Find(const std::string& code) const
{
    const auto found = _by_code.find(code);
    return found == _by_code.end() ? nullptr : &found->second;
}

// Besides unknown and expired codes, this refuses one that is already linked, so a second Link()
// with the same code returns false and leaves the first account in place.
AccountLinks::Registration* AccountLinks::FindValid(const std::string& code, int64_t now)
{
    const auto found = _by_code.find(code);
    return found == _by_code.end() || now >= found->second.expires_at || found->second.account ? nullptr
                                                                                               : &found->second;
}

bool AccountLinks::Open(const std::string& code, int64_t now)
{
    Registration* registration = FindValid(code, now);
    if (registration)
        registration->read = true;
    return registration != nullptr;
}

// Does not ask that the code was opened first: a code can go straight from NOT_LINKED to LINKED.
bool AccountLinks::Link(const std::string& code, const AccountInfo& account, int64_t now)
{
    Registration* registration = FindValid(code, now);
    if (!registration)
        return false;
    registration->account = account;
    // The registration's copy answers StatusOf() for this code, and this one makes later calls of
    // Register() return the account. If another pending code of the same player is linked
    // afterwards, it replaces this copy but not the first registration's.
    _account_by_user[registration->user_id] = account;
    return true;
}

// The handlers keep a reference to the world, which must outlive the router. They take no lock,
// because the backend runs them with its own lock held.
void AddAccountService(Router& router, World& world)
{
    router.Add(
        AccountApi::GetRegistrationQRCode, [&world](const GetRegistrationQRCodeRequest& request, const Call& call) {
            const std::string user_id = world.studio_sign_ins.Authenticate(call, request.user_context());
            return world.account_links.Register(user_id, world.studio_sign_ins.IssueSecret("registration-code"), Now());
        });
    router.Add(AccountApi::GetRegistrationStatus,
               [&world](const GetRegistrationStatusRequest& request, const Call& call) {
                   const std::string user_id = world.studio_sign_ins.Authenticate(call, request.user_context());
                   return world.account_links.StatusOf(user_id, request.code(), Now());
               });
}

} // namespace LocalBackend
