// The list of credential fields, and the walk that clears them.

#include "http_client/credential_fields.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Quill {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

namespace {

constexpr std::string_view CREDENTIAL_FIELDS[] = {
    // The title
    "Velda.Api.EndpointDispatcher.TitleIdentity.title_secret",

    // What a player or a server signs in with
    "Velda.Api.Auth.GetCustomDeveloperStringMsStoreRequest.xsts_client_token",
    "Velda.Api.Auth.GetStandaloneSignInCodeResponse.standalone_code",
    "Velda.Api.Auth.SignInEpicOnlineServicesRequest.auth_access_token",
    "Velda.Api.Auth.SignInMsStoreRequest.xstore_client_token",
    "Velda.Api.Auth.SignInMsStoreRequest.xsts_client_token",
    "Velda.Api.Auth.SignInNintendoRequest.identity_token",
    "Velda.Api.Auth.SignInOculusRequest.nonce",
    "Velda.Api.Auth.SignInPsnRequest.auth_code",
    "Velda.Api.Auth.SignInPsnTokenRequest.id_token",
    "Velda.Api.Auth.SignInSecondaryRequest.user_context",
    "Velda.Api.Auth.SignInStadiaRequest.auth_access_token",
    "Velda.Api.Auth.SignInStandaloneCodeRequest.standalone_code",
    "Velda.Api.Auth.SignInSteamRequest.auth_session_ticket",
    "Velda.Api.Auth.SignInVeldaAuthTicketRequest.velda_auth_ticket",
    "Velda.Api.Auth.SignInVeldaRequest.login",
    "Velda.Api.Auth.SignInXboxRequest.xsts_client_token",
    "Velda.Api.SessionControl.PendingSession.velda_auth_ticket",

    // What the backend issues
    "Quill.Api.CrashDumperArguments.token",
    "Velda.Api.Auth.GetCustomDeveloperStringMsStoreResponse.custom_developer_string",
    "Velda.Api.Auth.SignInResponse.external_identity_token",
    "Velda.Api.Auth.SignInStandaloneCodeResponse.server_token",
    "Velda.Api.Auth.VeldaRequestContext.token",
    "Velda.Api.Infrastructure.Context.ConfigurationContext.signature",
    "Velda.Api.Infrastructure.Context.ServerContext.signature",
    "Velda.Api.Infrastructure.Context.ToolContext.signature",
    "Velda.Api.Infrastructure.Context.UserContext.signature",
    "Velda.Api.Push.PushToken.user_key",
    "Velda.Api.SessionControl.ActivateSessionRequest.server_token",
    "Velda.Api.SessionControl.CreateServerRequest.server_token",
    "Velda.Api.SessionControl.KeyContainer.hash_key",
    "Velda.Api.SessionControl.KeyContainer.init_vector_value",
    "Velda.Api.SessionControl.KeyContainer.key",
    "Velda.Api.SessionControl.KeyContainer.nonce",
    "Velda.Api.SessionControl.PendingSession.server_token",

    // What admits to a party, a tournament or an account
    "Holmvik.Api.Account.GetRegistrationQRCodeResponse.code",
    "Holmvik.Api.Account.GetRegistrationQRCodeResponse.qr_code_png",
    "Holmvik.Api.Account.GetRegistrationQRCodeResponse.registration_link",
    "Holmvik.Api.Account.GetRegistrationStatusRequest.code",
    "Velda.Api.Presence.PartyUseJoinCodeRequest.join_code",
    "Velda.Api.Push.Presence.PresencePartyUpdate.join_code",
    "Velda.Api.Vix.VixTournaments.ClientCreateTournamentRequest.password",
    "Velda.Api.Vix.VixTournaments.ClientPostTournamentAttemptIncrementRequest.password",
    "Velda.Api.Vix.VixTournaments.ClientPostTournamentAttemptIncrementResponse.attempt_key",
    "Velda.Api.Vix.VixTournaments.ClientPostTournamentAttemptResultRequest.attempt_key",
    "Velda.Api.Vix.VixTournaments.ClientPostTournamentResultRequest.password",

    // Identity contexts that are left out whole
    "Velda.Api.Challenges.ConnectRequest.context",
    "Velda.Api.Challenges.GetChallengesIncrementalUpdateRequest.context",
    "Velda.Api.Challenges.GetChallengesRequest.context",
    "Velda.Api.Challenges.ServerGetChallengesRequest.context",
    "Velda.Api.Challenges.ServerSubmitChallengeCountersRequest.context",
    "Velda.Api.Leaderboards.GetLeaderboardFilteredRequest.context",
    "Velda.Api.Leaderboards.GetLeaderboardsRequest.context",
    "Velda.Api.Leaderboards.UpdateLeaderboardServerRequest.context",
    "Velda.Api.Leaderboards.UpdateLeaderboardUserRequest.context",
    "Velda.Api.Rating.GetRatingsServerRequest.context",
    "Velda.Api.Rating.GetRatingsUserRequest.context",
    "Velda.Api.Rating.UpdateCustomRatingsServerRequest.context",
    "Velda.Api.Rating.UpdateCustomRatingsUserRequest.context",
    "Velda.Api.Rating.UpdateRatingsServerRequest.context",
    "Velda.Api.Rating.UpdateRatingsUserRequest.context",
    "Velda.Api.Vix.VixTournaments.ClientCreateTournamentRequest.context",
    "Velda.Api.Vix.VixTournaments.ClientGetCreatedTournamentsRequest.context",
    "Velda.Api.Vix.VixTournaments.ClientGetTournamentsByHashRequest.context",
    "Velda.Api.Vix.VixTournaments.ClientGetTournamentsRequest.context",
    "Velda.Api.Vix.VixTournaments.ClientGetTournamentsSortedRequest.context",
    "Velda.Api.Vix.VixTournaments.ClientPostTournamentAttemptIncrementRequest.context",
    "Velda.Api.Vix.VixTournaments.ClientPostTournamentAttemptResultRequest.context",
    "Velda.Api.Vix.VixTournaments.ClientPostTournamentResultRequest.context",
};

/// The fields of one message type that a trace must look at.
struct SensitiveFields
{
    std::vector<const FieldDescriptor*> credentials;
    /// Messages with a credential somewhere inside.
    std::vector<const FieldDescriptor*> containers;
};

/// Not a function's static, which would be destroyed before the flush at the library's unloading.
std::unordered_map<const Descriptor*, SensitiveFields> g_sensitive_fields;

bool IsCredential(const FieldDescriptor& field)
{
    return std::ranges::find(CREDENTIAL_FIELDS, field.full_name()) != std::end(CREDENTIAL_FIELDS);
}

/// `visited` ends the search in types that contain themselves.
bool CanHoldCredential(const Descriptor* type, std::unordered_set<const Descriptor*>& visited)
{
    if (!type || !visited.insert(type).second)
        return false;

    for (int index = 0; index < type->field_count(); ++index)
    {
        const FieldDescriptor& field = *type->field(index);
        if (IsCredential(field) || CanHoldCredential(field.message_type(), visited))
            return true;
    }
    return false;
}

const SensitiveFields& GetSensitiveFields(const Descriptor& type)
{
    if (const auto known = g_sensitive_fields.find(&type); known != g_sensitive_fields.end())
        return known->second;

    SensitiveFields fields;
    for (int index = 0; index < type.field_count(); ++index)
    {
        const FieldDescriptor* field = type.field(index);
        std::unordered_set<const Descriptor*> visited;
        if (IsCredential(*field))
            fields.credentials.push_back(field);
        else if (CanHoldCredential(field->message_type(), visited))
            fields.containers.push_back(field);
    }
    return g_sensitive_fields.emplace(&type, std::move(fields)).first->second;
}

void ClearCredentials(Message& message)
{
    const SensitiveFields& fields = GetSensitiveFields(*message.GetDescriptor());
    const auto& reflection = *message.GetReflection();

    for (const FieldDescriptor* field : fields.credentials)
        reflection.ClearField(&message, field);

    for (const FieldDescriptor* field : fields.containers)
    {
        if (field->is_repeated())
        {
            for (int index = 0; index < reflection.FieldSize(message, field); ++index)
                ClearCredentials(*reflection.MutableRepeatedMessage(&message, field, index));
        }
        else if (reflection.HasField(message, field))
            ClearCredentials(*reflection.MutableMessage(&message, field));
    }
}

} // namespace

std::span<const std::string_view> GetCredentialFields()
{
    return CREDENTIAL_FIELDS;
}

std::unique_ptr<Message> CopyWithoutCredentials(const Message& message)
{
    const SensitiveFields& fields = GetSensitiveFields(*message.GetDescriptor());
    if (fields.credentials.empty() && fields.containers.empty())
        return nullptr;

    std::unique_ptr<Message> copy(message.New());
    copy->CopyFrom(message);
    ClearCredentials(*copy);
    return copy;
}

} // namespace Quill
