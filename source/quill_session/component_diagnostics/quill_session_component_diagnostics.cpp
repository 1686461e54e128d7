// The crash dumps' requests, the components' list, and the crash reporter token.

#include "quill_session/component_diagnostics/quill_session_component_diagnostics.h"

#include "CrashDumperArguments.pb.h"
#include "Diagnostics/DiagnosticsService.stub.h"
#include "quill_data_types/quill_base64.h"
#include "quill_data_types/quill_version.h"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace Quill {

using namespace Velda::Api::Diagnostics;
using Quill::Api::CrashDumperArguments;

namespace {

/// On the ordinary heap while a component exists, and a plain pointer otherwise: the last session may end after the
/// static objects have, as the library is unloaded.
std::vector<DiagnosticsInterface*>* g_diagnostics_services = nullptr;

/// What a session's calls and a token's both carry. Only the identity and the version differ between the two.
template <class Request>
void FillRequest(Request& request, const CrashDumpRecord& dump)
{
    for (const auto& [name, value] : dump.properties)
    {
        DiagnosticsProperty& property = *request.add_properties();
        property.set_name(name);
        property.set_value(value);
    }
    request.set_dump_hash(dump.dump_hash);
    request.set_data(dump.data.data(), dump.data.size());
    request.set_sdk_version(SDK_VERSION);
}

WriteCrashDumpUserRequest MakeRequest(const CrashDumpRecord& dump, const UserContext& context,
                                      const std::string& version)
{
    WriteCrashDumpUserRequest request;
    *request.mutable_user_context() = context;
    FillRequest(request, dump);
    request.set_provider(context.data().provider_id());
    request.set_client_version(version);
    return request;
}

WriteCrashDumpServerRequest MakeRequest(const CrashDumpRecord& dump, const ServerContext& context,
                                        const std::string& version)
{
    WriteCrashDumpServerRequest request;
    *request.mutable_server_context() = context;
    FillRequest(request, dump);
    request.set_version(version);
    return request;
}

/// A player's dump goes to one method, a server's to the other.
constexpr auto MethodFor(const UserContext& /*identity*/)
{
    return DiagnosticsApi::WriteCrashDumpUser;
}

constexpr auto MethodFor(const ServerContext& /*identity*/)
{
    return DiagnosticsApi::WriteCrashDumpServer;
}

void SetIdentity(CrashDumperArguments& arguments, const UserContext& identity)
{
    *arguments.mutable_user_context() = identity;
}

void SetIdentity(CrashDumperArguments& arguments, const ServerContext& identity)
{
    *arguments.mutable_server_context() = identity;
}

/// An online session gives what it has. One that is ending gives a token only until it has given up its request
/// token: one without it could upload nothing, and would hide a session signed in behind it.
bool CanGiveToken(const AuthSessionBase& session)
{
    switch (session.GetConnectionState())
    {
    case VELDA5_SERVICE_STATE::ONLINE:
        return true;
    case VELDA5_SERVICE_STATE::DISCONNECTING:
        return !session.GetRequestToken().empty();
    default:
        return false;
    }
}

/// What a token holds: the session's endpoint, identity and request token as they are now, and the application's
/// version.
CrashDumperArguments MakeArguments(const AuthSessionBase& session, const auto& identity)
{
    CrashDumperArguments arguments;
    *arguments.mutable_diagnostics() = session.GetServiceEndpoint(DiagnosticsApi::SERVICE_NAME);
    SetIdentity(arguments, identity);
    arguments.set_token(session.GetRequestToken());
    arguments.set_client_version(session.GetIdentity().build_version);
    return arguments;
}

/// The requests of a session carry its token, and their failures reach it.
constexpr CallOptions SESSION_UPLOAD{.quiet_request = true};
/// Those of a token have no session to tell, and nothing of them but their type is traced.
constexpr CallOptions TOKEN_UPLOAD{.quiet_request = true, .quiet_response = true, .plain_error_text = true};

/// Walks a copy of the list: a component's callback may make or end sessions. It stops at the first success.
template <class Attempt>
ErrorCode TryEach(Attempt attempt)
{
    const std::span listed = GetDiagnosticsServices();
    const std::vector<DiagnosticsInterface*> components(listed.begin(), listed.end());
    if (components.empty())
        return SDK_NOT_FOUND;

    ErrorCode code = SUCCESS;
    for (DiagnosticsInterface* component : components)
    {
        code = attempt(*component);
        if (code == SUCCESS)
            break;
    }
    return code;
}

} // namespace

DiagnosticsInterface::DiagnosticsInterface()
{
    auto list = g_diagnostics_services ? nullptr : std::make_unique<std::vector<DiagnosticsInterface*>>();
    (list ? *list : *g_diagnostics_services).push_back(this);
    if (list)
        g_diagnostics_services = list.release();
}

DiagnosticsInterface::~DiagnosticsInterface()
{
    auto& list = *g_diagnostics_services;
    if (const auto listed = std::ranges::find(list, this); listed != list.end())
        list.erase(listed);
    if (list.empty())
        delete std::exchange(g_diagnostics_services, nullptr);
}

std::span<DiagnosticsInterface* const> GetDiagnosticsServices()
{
    if (!g_diagnostics_services)
        return {};
    return *g_diagnostics_services;
}

template <class Client>
const auto& DiagnosticsComponent<Client>::GetIdentity() const
{
    if constexpr (std::is_same_v<Client, ServerServiceClient>)
        return this->GetServerContext();
    else
        return this->GetUserContext();
}

template <class Client>
ErrorCode DiagnosticsComponent<Client>::GetCrashReporterUserToken(std::string& token)
{
    if (!CanGiveToken(this->session))
        return SDK_INVALID_STATE;

    token = Base64Encode(MakeArguments(this->session, GetIdentity()).SerializeAsString());
    return SUCCESS;
}

template <class Client>
ErrorCode DiagnosticsComponent<Client>::UploadCrashDump(const CrashDumpRecord& dump, CrashDumpCallback done)
{
    const auto channel = this->GetChannel();
    if (!channel)
        return SDK_NO_SERVICE_ENDPOINT;

    const auto& identity = GetIdentity();
    this->Call(*channel, MethodFor(identity), MakeRequest(dump, identity, this->session.GetIdentity().build_version),
               ServiceClientBase::Deliver(std::move(done)), SESSION_UPLOAD);
    return SUCCESS;
}

template class DiagnosticsComponent<ServiceClient>;
template class DiagnosticsComponent<ServerServiceClient>;

DiagnosticsService::DiagnosticsService(AuthSessionUser& owner)
    : DiagnosticsComponent(owner, DiagnosticsApi::SERVICE_NAME)
{}

ServerDiagnosticsService::ServerDiagnosticsService(AuthSessionServer& owner)
    : DiagnosticsComponent(owner, DiagnosticsApi::SERVICE_NAME)
{}

ErrorCode UploadCrashDumpThroughSessions(const CrashDumpRecord& dump, const CrashDumpCallback& done)
{
    return TryEach([&](DiagnosticsInterface& component) { return component.UploadCrashDump(dump, done); });
}

ErrorCode GetCrashReporterUserTokenOfSessions(std::string& token)
{
    return TryEach([&](DiagnosticsInterface& component) { return component.GetCrashReporterUserToken(token); });
}

ErrorCode UploadCrashDumpWithToken(const std::string& token, const CrashDumpRecord& dump, CrashDumpCallback done,
                                   bool can_start)
{
    CrashDumperArguments arguments;
    if (!arguments.ParseFromString(Base64Decode(token)))
        return SDK_INVALID_PARAMETER;

    // The token comes from outside the process, and its texts go into the request line and a header. Without a host
    // the call contacts nobody.
    const std::string& host = arguments.diagnostics().ip();
    if (!IsValidBearerToken(arguments.token()) || (!host.empty() && !IsValidHost(host)))
        return SDK_INVALID_PARAMETER;

    const Channel channel(arguments.diagnostics());
    CallOptions options = TOKEN_UPLOAD;
    options.fail_at_once = !can_start;
    const auto upload = [&](const auto& identity) {
        StartCall(channel, MethodFor(identity), MakeRequest(dump, identity, arguments.client_version()),
                  ServiceClientBase::Deliver(std::move(done)), {.credentials = {arguments.token()}}, options);
    };
    // Only a server's token has a server's identity.
    if (!arguments.server_context().signature().empty())
        upload(arguments.server_context());
    else
        upload(arguments.user_context());
    return SUCCESS;
}

} // namespace Quill
