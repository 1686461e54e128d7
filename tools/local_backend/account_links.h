// The registration codes that players have been given, and the studio accounts that they have linked with them. The
// website's part, where a player opens a code's link and then links the account, is played by whoever edits the world:
// a test, for one.

#pragma once

#include "Account/AccountContracts.pb.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace LocalBackend {

class AccountLinks
{
public:
    using AccountInfo = Holmvik::Api::Account::AccountInfo;
    using RetrievalInterval = Holmvik::Api::Account::RetrievalInterval;

    struct Registration
    {
        std::string user_id;
        std::string link;
        /// What stands for the QR code's image: the bytes of a PNG's signature, then those of the link.
        std::string image;
        /// UTC milliseconds.
        int64_t expires_at = 0;
        bool read = false;
        std::optional<AccountInfo> account;
    };

    /// How long a new code lasts, and when a client is to ask for its status: the schedule that every new code's
    /// answer carries.
    int32_t expiration_in_seconds = 300;
    std::vector<RetrievalInterval> retrieval_intervals = {Interval(1, 30, 2), Interval(2, 60, 5), Interval(3, 120, 10)};

    static RetrievalInterval Interval(int32_t order, int32_t duration_in_seconds, int32_t delay_in_seconds);

    /// A player who has linked an account gets no code, but the account.
    Holmvik::Api::Account::GetRegistrationQRCodeResponse Register(const std::string& user_id, const std::string& code,
                                                                  int64_t now);
    /// A code that is unknown, or is another player's, has the status LINK_STATUS_UNKNOWN.
    Holmvik::Api::Account::GetRegistrationStatusResponse StatusOf(const std::string& user_id, const std::string& code,
                                                                  int64_t now) const;

    /// The code most recently given to the player; empty if none.
    std::string LatestCodeOf(const std::string& user_id) const;
    const Registration* Find(const std::string& code) const;

    /// The website's part. Each is false, and changes nothing, for a code that is unknown or has expired.
    bool Open(const std::string& code, int64_t now);
    bool Link(const std::string& code, const AccountInfo& account, int64_t now);

private:
    Registration* FindValid(const std::string& code, int64_t now);

    std::map<std::string, Registration> _by_code;
    std::map<std::string, std::string> _latest_code_by_user;
    std::map<std::string, AccountInfo> _account_by_user;
};

} // namespace LocalBackend
