// Reports of one player about another. There is no state: each report is one call.

#pragma once

#include "quill_session/service_client.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Quill {

struct quill_user_report
{
    std::string to_user_id;
    std::string report_reason_id;
    std::string user_message;
    /// Names and values, in the game's order.
    Vector<std::pair<std::string, std::string>> properties;
};

/// `result` is the backend's SendUserReportResult as it came, and 0 after a failure.
using UserReportCallback = ResultCallback<uint32_t>;

class UserReportsInterface
{
public:
    /// On success `done`, if any, runs exactly once: in a later tick, or at once when too many calls are in flight.
    ///
    /// @retval SDK_NO_SERVICE_ENDPOINT  The session is not online, or has no endpoint for the service.
    virtual ErrorCode SendUserReport(const quill_user_report& report, UserReportCallback done) = 0;

protected:
    ~UserReportsInterface() = default;
};

class UserReportsService final : public ServiceClient, public UserReportsInterface
{
public:
    explicit UserReportsService(AuthSessionUser& owner);

    ErrorCode SendUserReport(const quill_user_report& report, UserReportCallback done) override;
};

} // namespace Quill
