// The exports of velda5/user_reports.h.

#include "velda5/user_reports.h"

#include "exports/converter.h"
#include "exports/guard.h"
#include "quill_session/component_user_reports/quill_session_component_user_reports.h"
#include "quill_session/quill_auth_session_client.h"

using namespace Quill;
using namespace vldv::converter;

namespace {

quill_user_report ToCppUserReport(const velda5_user_report& report)
{
    return {.to_user_id = ToCppString(report.to_user_id),
            .report_reason_id = ToCppString(report.report_reason_id),
            .user_message = ToCppString(report.user_message),
            .properties =
                ToCppArray(report.properties, report.property_count, ToCppStringPair<velda5_user_report_property>)};
}

UserReportCallback MakeUserReportThunk(velda5_session* client, void* user_data, velda5_user_report_callback callback)
{
    if (!callback)
        return nullptr;
    // The code is the backend's as it came, and the error's text is not passed on.
    return [=](const Error& error, uint32_t result) { callback(client, user_data, error.code, result); };
}

} // namespace

uint32_t velda5_send_user_report(velda5_session* client, void* user_data, const velda5_user_report* report,
                                 velda5_user_report_callback callback)
{
    return GuardSession(Client{client}, [&](AuthSessionClient& session) {
        if (!report)
            return SDK_INVALID_PARAMETER;
        return session.GetUserReports().SendUserReport(ToCppUserReport(*report),
                                                       MakeUserReportThunk(client, user_data, callback));
    });
}
