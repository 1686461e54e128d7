// Takes players' reports about other players. A reached limit is no refusal: the call succeeds, and its result says
// so. A refused report does not count.

#include "UserReports/UserReportsService.stub.h"
#include "local_backend/services.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>

namespace LocalBackend {

namespace {

using namespace Velda::Api::UserReports;

/// Within any day, a player may send this many reports in all, and this many about any one player.
constexpr std::size_t DAILY_REPORTS = 10;
constexpr std::size_t REPORTS_PER_USER = 3;
constexpr int64_t DAY_MS = int64_t{24} * 60 * 60 * 1000;

class UserReports
{
public:
    explicit UserReports(const SignIns& sign_ins) : _sign_ins(sign_ins) {}

    SendUserReportResponse Send(const SendUserReportRequest& request, const Call& call)
    {
        const std::string reporter = _sign_ins.Authenticate(call, request.user_context());
        std::deque<Sent>& sent = _sent[reporter];
        // A day that slides, so that no report counts for less than a day.
        const int64_t now = Now();
        while (!sent.empty() && sent.front().time <= now - DAY_MS)
            sent.pop_front();

        SendUserReportResponse response;
        if (sent.size() >= DAILY_REPORTS)
            response.set_result(SEND_USER_REPORT_RESULT_DAILY_LIMIT_REACHED);
        else if (static_cast<std::size_t>(std::ranges::count(sent, request.to_user_id(), &Sent::user_id)) >=
                 REPORTS_PER_USER)
            response.set_result(SEND_USER_REPORT_RESULT_USER_LIMIT_REACHED);
        else
        {
            sent.push_back({request.to_user_id(), now});
            response.set_result(SEND_USER_REPORT_RESULT_SUCCESS);
        }
        return response;
    }

private:
    struct Sent
    {
        std::string user_id;
        int64_t time = 0;
    };

    const SignIns& _sign_ins;
    /// By the reporter's user id, the oldest first.
    std::map<std::string, std::deque<Sent>> _sent;
};

} // namespace

void AddUserReportsService(Router& router, World& world)
{
    const auto service = std::make_shared<UserReports>(world.sign_ins);
    router.Add(UserReportsApi::SendUserReport, std::bind_front(&UserReports::Send, service));
}

} // namespace LocalBackend
