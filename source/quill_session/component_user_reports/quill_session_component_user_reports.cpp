// The report's request, and the backend's verdict on it.

#include "quill_session/component_user_reports/quill_session_component_user_reports.h"

#include "UserReports/UserReportsService.stub.h"

namespace Quill {

using namespace Velda::Api::UserReports;

namespace {

/// A reached limit is a success of the call, and the result tells it.
uint32_t ResultOf(const SendUserReportResponse& response)
{
    return static_cast<uint32_t>(response.result());
}

} // namespace

UserReportsService::UserReportsService(AuthSessionUser& owner) : ServiceClient(owner, UserReportsApi::SERVICE_NAME) {}

ErrorCode UserReportsService::SendUserReport(const quill_user_report& report, UserReportCallback done)
{
    const auto channel = GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;

    SendUserReportRequest request;
    *request.mutable_user_context() = GetUserContext();
    request.set_to_user_id(report.to_user_id);
    request.set_report_reason_id(report.report_reason_id);
    request.set_user_message(report.user_message);
    for (const auto& [name, value] : report.properties)
    {
        UserReportsProperty& property = *request.add_user_reports_properties();
        property.set_name(name);
        property.set_value(value);
    }

    Call(*channel, UserReportsApi::SendUserReport, request, Deliver(std::move(done), ResultOf));
    return SUCCESS;
}

} // namespace Quill
