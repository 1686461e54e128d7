// The exports of velda5/session.h and velda5/kova.h.

#include "velda5/session.h"
#include "velda5/kova.h"

#include "exports/converter.h"
#include "exports/guard.h"
#include "quill_session/quill_auth_session_client.h"
#include "quill_session/quill_auth_session_custom_dev_string.h"
#include "quill_session/quill_auth_session_kova.h"
#include "quill_session/quill_auth_session_server.h"
#include "quill_session/quill_auth_session_vdsm.h"

using namespace Quill;
using namespace vldv::converter;

namespace {

// Creates, connects, queries and closes the sessions a game can have. Clients may be many and are
// named by handle, while the server, the manager, the studio's session and the two custom
// developer string sessions are single and found through members of ApiRegistry. The exports are
// mostly one-line calls into the templates below, which take a way to find the session and leave
// the lookup and the refusal to GuardSession. A session is created first, then connected or used,
// and its state is reported to the callback given at creation. Texts read from a session stay its
// own, but plugin endpoints and primary tokens belong to the game until it releases them.
static_assert(static_cast<uint32_t>(VELDA5_SERVICE_STATE::OFFLINE) == VELDA5_SERVICE_STATE_OFFLINE &&
              static_cast<uint32_t>(VELDA5_SERVICE_STATE::CONNECTING) == VELDA5_SERVICE_STATE_CONNECTING &&
              static_cast<uint32_t>(VELDA5_SERVICE_STATE::ONLINE) == VELDA5_SERVICE_STATE_ONLINE &&
              static_cast<uint32_t>(VELDA5_SERVICE_STATE::DISCONNECTING) == VELDA5_SERVICE_STATE_DISCONNECTING);

/// The text for a handle that is no session's. It is no allocation, and is known by its address when it is released.
char g_no_text[] = "";

PluginVersion ToCppPluginVersion(const velda5_plugin_version& plugin)
{
    // Matched by position: name, major, minor.
    return {ToCppString(plugin.name), plugin.major, plugin.minor};
}

SessionOptions::StateCallback WithoutHandle(velda5_session_state_callback callback)
{
    // Null has to stay null. Wrapped in the lambda below, it would pass for a real callback and
    // crash at the first change of state.
    if (!callback)
        return nullptr;
    // Sessions report their state together with a handle. A session of which there is one has none
    // to show, so the first argument is dropped and the other three are passed on.
    return
        [callback](velda5_session*, uint32_t state, uint32_t code, const char* text) { callback(state, code, text); };
}

/// For a kind of session of which there is only one, and whose options are its title secret and its callback.
ErrorCode CreateOnce(ErrorCode (*create)(const SessionOptions& options), const char* title_secret,
                     velda5_session_state_callback state_callback)
{
    // The plugins are not named in the options, so they keep their default. That suits the
    // manager, the studio's session and the custom developer strings, whose exports take none.
    return Guard([&] {
        return create({.title_secret = ToCppString(title_secret), .state_callback = WithoutHandle(state_callback)});
    });
}

velda5_plugin_endpoint* FromCppPluginEndpoint(const EndpointInfo& endpoint)
{
    // The record stays in an owner while it is filled, so an early exit does not lose it. Only
    // release() at the end passes it to the caller.
    auto record = MakeOwned<velda5_plugin_endpoint>();
    FromCpp(&record->host, endpoint.ip());
    record->port = static_cast<uint32_t>(endpoint.port());
    // True for the one secured scheme, and false for whatever else the endpoint may report.
    record->secured = endpoint.scheme() == Velda::Api::EndpointDispatcher::ENDPOINT_SCHEME_SECURED;
    return record.release();
}

/// The state of a session, which is OFFLINE where there is none.
template <class Find>
uint32_t GetState(Find find)
{
    // A bad handle and a disconnected session give the same OFFLINE, so the state alone does not
    // show whether the session exists. The cast in the lambda relies on the assertion above, which
    // ties the C++ values to the C constants.
    return GuardSession(find, RefuseWith<uint32_t>{VELDA5_SERVICE_STATE_OFFLINE},
                        [](const SessionApi& session) { return static_cast<uint32_t>(session.GetConnectionState()); });
}

/// `absent` answers for a session that is not there.
template <class Find>
ErrorCode Connect(Find find, ErrorCode absent, ProviderType provider, const char* token,
                  const char* second_token = nullptr, uint64_t number = 0)
{
    // One shape of credentials serves all providers: a token, a second token and a number, of
    // which most use just the first. The unused places hold the conversion of a null text, and 0.
    return GuardSession(find, RefuseCode{absent}, [&](AuthSessionUser& session) {
        return session.Connect({provider, ToCppString(token), ToCppString(second_token), number});
    });
}

// A Steam ticket is bytes with a size and not a text, so it cannot go through Connect above.
template <class Find>
ErrorCode ConnectSteam(Find find, ErrorCode absent, const uint8_t* ticket, uint64_t ticket_size)
{
    return GuardSession(find, RefuseCode{absent}, [&](AuthSessionUser& session) {
        // Null is refused only when it claims to have bytes: null with size 240 is an invalid
        // parameter, while null with size 0 goes on as an empty ticket.
        if (!ticket && ticket_size != 0)
            return SDK_INVALID_PARAMETER;
        // The bytes are formatted as text first, since the credentials carry their token as a
        // string.
        return session.Connect({ProviderType::STEAM, FormatSteamTicket(AsSpan(ticket, ticket_size))});
    });
}

/// Unlike the other exports, these answer a bad handle with SDK_NOT_FOUND. Games test for that code.
ErrorCode Connect(velda5_session* client, ProviderType provider, const char* token, const char* second_token = nullptr,
                  uint64_t number = 0)
{
    // The code in second place selects the template above, so this overload does not call itself.
    return Connect(Client{client}, SDK_NOT_FOUND, provider, token, second_token, number);
}

/// The studio's session answers its absence as the other exports do.
ErrorCode ConnectKova(ProviderType provider, const char* token, const char* second_token = nullptr, uint64_t number = 0)
{
    return Connect(&ApiRegistry::kova, SDK_NOT_INITIALIZED, provider, token, second_token, number);
}

/// A text that the session owns.
template <class Find, class Getter>
const char* GetText(Find find, Getter getter)
{
    // The getter has to return a reference to a string that the session keeps. The pointer of a
    // temporary would be dead before the game could read it. The session is taken as auto& because
    // the getters belong to different classes.
    return GuardSession(find, RefuseWith<const char*>{g_no_text},
                        [&](auto& session) { return (session.*getter)().c_str(); });
}

// Spares the client getters from wrapping the handle themselves. The single sessions call the
// finder version directly.
template <class Getter>
const char* GetText(const velda5_session* client, Getter getter)
{
    return GetText(Client{client}, getter);
}

template <class Find>
velda5_plugin_endpoint* GetPluginEndpoint(Find find, const char* plugin_name)
{
    // Null stands for a session that is not there. Otherwise the game gets a new record with each
    // call and has to release each one.
    return GuardSession(find, RefuseWith<velda5_plugin_endpoint*>{nullptr}, [&](auto& session) {
        return FromCppPluginEndpoint(session.GetServiceEndpoint(OrEmpty(plugin_name)));
    });
}

template <class Find>
ErrorCode RequestCustomDevString(Find find, const char* xsts_token, void (*callback)(const char* text))
{
    // The callback is a plain function without a context or handle, so it is passed to the session
    // as it is.
    return GuardSession(
        find, [&](AuthSessionCustomDevString& session) { return session.Request(ToCppString(xsts_token), callback); });
}

// Used for clients and the server, the two kinds of session that are created from a whole config.
Vector<PluginVersion> ToCppPlugins(const velda5_session_config& config)
{
    return ToCppArray(config.plugins, config.plugins_count, ToCppPluginVersion);
}

} // namespace

// Clients

velda5_session* velda5_client_create(const velda5_session_config* config)
{
    // The null handle is the only sign of failure here, as there is no room for a code. The
    // callback is the config's client variant, which takes the handle, so it is not wrapped by
    // WithoutHandle as the server's is.
    return Guard(RefuseWith<velda5_session*>{nullptr}, [&]() -> velda5_session* {
        if (!config)
            return nullptr;
        return CreateClient({.title_secret = ToCppString(config->title_secret),
                             .plugins = ToCppPlugins(*config),
                             .state_callback = config->state_callback.client});
    });
}

uint32_t velda5_client_connect_developer(velda5_session* client, const char* login)
{
    return Connect(client, ProviderType::DEVELOPER, login);
}

uint32_t velda5_client_connect_steam(velda5_session* client, const uint8_t* ticket, uint64_t ticket_size)
{
    // ConnectSteam has no overload for clients, so the code for a bad handle is named here. It has
    // to stay the one that Connect uses for clients.
    return ConnectSteam(Client{client}, SDK_NOT_FOUND, ticket, ticket_size);
}

uint32_t velda5_client_connect_epic_online_services(velda5_session* client, const char* access_token)
{
    return Connect(client, ProviderType::EPIC_ONLINE_SERVICES, access_token);
}

uint32_t velda5_client_connect_xbox(velda5_session* client, const char* xsts_token, const char* /*unused*/)
{
    // The last parameter is accepted and ignored, whatever the game passes.
    return Connect(client, ProviderType::XBOX, xsts_token);
}

uint32_t velda5_client_connect_xbox_xstore(velda5_session* client, const char* xsts_token, const char* /*unused*/,
                                           const char* xstore_token)
{
    // The ignored parameter sits between the two tokens, so the game's fourth argument becomes the
    // second token.
    return Connect(client, ProviderType::XBOX_XSTORE, xsts_token, xstore_token);
}

uint32_t velda5_client_connect_psn_code(velda5_session* client, const char* code, uint32_t issuer_id)
{
    // The issuer travels in the number, so null has to fill the place of the second token before
    // it.
    return Connect(client, ProviderType::PSN_CODE, code, nullptr, issuer_id);
}

uint32_t velda5_client_connect_psn_token(velda5_session* client, const char* id_token)
{
    return Connect(client, ProviderType::PSN_TOKEN, id_token);
}

uint32_t velda5_client_connect_nintendo(velda5_session* client, const char* identity_token)
{
    return Connect(client, ProviderType::NINTENDO, identity_token);
}

uint32_t velda5_client_connect_stadia(velda5_session* client, const char* player_jwt)
{
    return Connect(client, ProviderType::STADIA, player_jwt);
}

uint32_t velda5_client_connect_oculus(velda5_session* client, const char* nonce, uint64_t user_id)
{
    // The user id takes the same place as the issuer above: for a user id of 77 the number is 77
    // and the second token is null.
    return Connect(client, ProviderType::OCULUS, nonce, nullptr, user_id);
}

uint32_t velda5_client_connect_secondary(velda5_session* client, const char* primary_token)
{
    return Connect(client, ProviderType::SECONDARY, primary_token);
}

void velda5_client_disconnect(velda5_session* client)
{
    // The member function itself is the work, called on the session that was found. A bad handle
    // goes unreported.
    GuardSession(Client{client}, &SessionApi::Disconnect);
}

uint32_t velda5_client_get_connection_state(const velda5_session* client)
{
    return GetState(Client{client});
}

const char* velda5_client_get_kernel_session_id_string(const velda5_session* client)
{
    // The text must not be freed by the game. For a bad handle it is an empty text and not null,
    // so it can be read without a check.
    return GetText(client, &SessionApi::GetKernelSessionIdString);
}

const char* velda5_client_get_kernel_session_id_visual_alias(const velda5_session* client)
{
    return GetText(client, &SessionApi::GetKernelSessionIdVisualAlias);
}

const char* velda5_client_get_velda_user_id(const velda5_session* client)
{
    return GetText(client, &AuthSessionClient::GetUserId);
}

const char* velda5_client_get_velda_user_external_identity_token(const velda5_session* client)
{
    return GetText(client, &AuthSessionClient::GetExternalIdentityToken);
}

velda5_plugin_endpoint* velda5_client_get_plugin_endpoint(const velda5_session* client, const char* plugin_name)
{
    return GetPluginEndpoint(Client{client}, plugin_name);
}

void velda5_release_plugin_endpoint(velda5_plugin_endpoint* endpoint)
{
    Guard([&] {
        // A null endpoint makes the owner empty and skips the body. Otherwise the host is freed
        // first, while the record that points to it still exists, and the owner frees the record
        // as it goes out of scope.
        if (const Owned<velda5_plugin_endpoint> record{endpoint})
            FreeCString(&record->host);
    });
}

char* velda5_client_create_primary_token(const velda5_session* client)
{
    // Preset so that a bad handle still returns readable text. The lambda replaces the pointer
    // only once a session has been found.
    char* token = g_no_text;
    GuardSession(Client{client}, [&](AuthSessionClient& session) { FromCpp(&token, session.CreatePrimaryToken()); });
    return token;
}

void velda5_client_primary_token_release(char* token)
{
    // Compares addresses and not contents. The static text is left alone, since it was never
    // allocated, while an allocated token is freed even if it is empty.
    if (token != g_no_text)
        Guard([&] { FreeCString(&token); });
}

uint64_t velda5_client_get_authorization_size()
{
    return Guard(RefuseWith<uint64_t>{0}, []() -> uint64_t {
        const ApiRegistry* registry = GetApiRegistry();
        // Without a registry the count is 0, so a game that loops over its clients simply does
        // nothing.
        return registry ? registry->clients.size() : 0;
    });
}

velda5_session* velda5_client_get_authorization_by_index(int32_t index)
{
    return Guard(RefuseWith<velda5_session*>{nullptr}, [&]() -> velda5_session* {
        const ApiRegistry* registry = GetApiRegistry();
        // A negative index becomes a huge unsigned number, so the one comparison below catches
        // both ends. With 3 clients, 2 gives the last one, while 3 and -1 give null.
        const auto position = static_cast<std::size_t>(index);
        return registry && position < registry->clients.size() ? registry->clients[position] : nullptr;
    });
}

int32_t velda5_client_get_authorization_index(const velda5_session* client)
{
    // Refuses with -1 because 0 is the position of the first client. A position holds only as long
    // as the list of clients does not change.
    return Guard(RefuseWith<int32_t>{-1}, [&] {
        const ApiRegistry* registry = GetApiRegistry();
        return registry ? registry->IndexOfClient(client) : -1;
    });
}

// The server

uint32_t velda5_server_create_once(const velda5_session_config* config)
{
    return Guard([&] {
        // Asked before the config is looked at, so a game that has not started the library gets
        // SDK_NOT_INITIALIZED even if its config is null as well.
        if (!GetApiRegistry())
            return SDK_NOT_INITIALIZED;
        if (!config)
            return SDK_INVALID_PARAMETER;
        // Takes the config's session variant of the callback, which has no handle and so needs the
        // wrapper.
        return CreateServerSessionOnce({.title_secret = ToCppString(config->title_secret),
                                        .plugins = ToCppPlugins(*config),
                                        .state_callback = WithoutHandle(config->state_callback.session)});
    });
}

void velda5_server_disconnect()
{
    GuardSession(&ApiRegistry::server, &SessionApi::Disconnect);
}

uint32_t velda5_server_get_connection_state()
{
    return GetState(&ApiRegistry::server);
}

const char* velda5_server_get_kernel_session_id_string()
{
    return GetText(&ApiRegistry::server, &SessionApi::GetKernelSessionIdString);
}

const char* velda5_server_get_kernel_session_id_visual_alias()
{
    return GetText(&ApiRegistry::server, &SessionApi::GetKernelSessionIdVisualAlias);
}

velda5_plugin_endpoint* velda5_server_get_plugin_endpoint(const char* plugin_name)
{
    return GetPluginEndpoint(&ApiRegistry::server, plugin_name);
}

// The development server manager

uint32_t velda5_vdsm_create_once(const char* title_secret, velda5_session_state_callback state_callback)
{
    // The function to create with is passed along, so the sessions made this way differ only in
    // that argument.
    return CreateOnce(CreateVdsmSessionOnce, title_secret, state_callback);
}

void velda5_vdsm_disconnect()
{
    GuardSession(&ApiRegistry::vdsm, &SessionApi::Disconnect);
}

uint32_t velda5_vdsm_get_connection_state()
{
    return GetState(&ApiRegistry::vdsm);
}

// The custom developer string, of the platform and of the studio

uint32_t velda5_xbox_xstore_custom_dev_string_create_once(const char* title_secret,
                                                          velda5_session_state_callback state_callback)
{
    return CreateOnce(CreateCustomDevStringSessionOnce, title_secret, state_callback);
}

uint32_t velda5_xbox_xstore_custom_dev_string_request(const char* xsts_token,
                                                      velda5_custom_dev_string_callback callback)
{
    // Answered by GuardSession's own refusal if the session was not created before, as no code for
    // absence is given here.
    return RequestCustomDevString(&ApiRegistry::custom_dev_string, xsts_token, callback);
}

void velda5_xbox_xstore_custom_dev_string_disconnect()
{
    GuardSession(&ApiRegistry::custom_dev_string, &SessionApi::Disconnect);
}

uint32_t velda5_xbox_xstore_custom_dev_string_get_connection_state()
{
    return GetState(&ApiRegistry::custom_dev_string);
}

uint32_t velda5_kova_xbox_xstore_custom_dev_string_create_once(const char* title_secret,
                                                               velda5_kova_state_callback state_callback)
{
    // The studio's callback type is passed where a velda5_session_state_callback is expected, so
    // the two types have to stay compatible.
    return CreateOnce(CreateKovaCustomDevStringSessionOnce, title_secret, state_callback);
}

uint32_t velda5_kova_xbox_xstore_custom_dev_string_request(const char* xsts_token,
                                                           velda5_kova_custom_dev_string_callback callback)
{
    // Works on its own member of the registry, so the studio's request and state are separate from
    // those of the platform's session above.
    return RequestCustomDevString(&ApiRegistry::kova_custom_dev_string, xsts_token, callback);
}

void velda5_kova_xbox_xstore_custom_dev_string_disconnect()
{
    GuardSession(&ApiRegistry::kova_custom_dev_string, &SessionApi::Disconnect);
}

uint32_t velda5_kova_xbox_xstore_custom_dev_string_get_connection_state()
{
    return GetState(&ApiRegistry::kova_custom_dev_string);
}

// The studio's session

uint32_t velda5_kova_create_once(const char* title_secret, velda5_kova_state_callback state_callback)
{
    return CreateOnce(CreateKovaSessionOnce, title_secret, state_callback);
}

uint32_t velda5_kova_connect_developer(const char* login)
{
    // The studio's session is found without a handle. Called before velda5_kova_create_once, the
    // connect exports answer SDK_NOT_INITIALIZED, where a client's would say SDK_NOT_FOUND.
    return ConnectKova(ProviderType::DEVELOPER, login);
}

uint32_t velda5_kova_connect_steam(const uint8_t* ticket, uint64_t ticket_size)
{
    // Names the code for absence by hand, since ConnectKova takes a text token. It has to match
    // the one in ConnectKova.
    return ConnectSteam(&ApiRegistry::kova, SDK_NOT_INITIALIZED, ticket, ticket_size);
}

uint32_t velda5_kova_connect_epic_online_services(const char* access_token)
{
    return ConnectKova(ProviderType::EPIC_ONLINE_SERVICES, access_token);
}

uint32_t velda5_kova_connect_xbox(const char* xsts_token)
{
    return ConnectKova(ProviderType::XBOX, xsts_token);
}

uint32_t velda5_kova_connect_xbox_xstore(const char* xsts_token, const char* store_token)
{
    // There is no ignored parameter here as there is in the client's version, so the store token
    // is the second argument.
    return ConnectKova(ProviderType::XBOX_XSTORE, xsts_token, store_token);
}

uint32_t velda5_kova_connect_psn_token(const char* id_token)
{
    return ConnectKova(ProviderType::PSN_TOKEN, id_token);
}

uint32_t velda5_kova_connect_psn_code(const char* code, uint32_t issuer_id)
{
    // Null again keeps the second token's place, so that the issuer lands in the number.
    return ConnectKova(ProviderType::PSN_CODE, code, nullptr, issuer_id);
}

uint32_t velda5_kova_connect_nintendo(const char* identity_token)
{
    return ConnectKova(ProviderType::NINTENDO, identity_token);
}

uint32_t velda5_kova_connect_stadia(const char* player_token)
{
    return ConnectKova(ProviderType::STADIA, player_token);
}

void velda5_kova_disconnect()
{
    // Without a studio session this does nothing the game can see, as the answer of GuardSession
    // is dropped.
    GuardSession(&ApiRegistry::kova, &SessionApi::Disconnect);
}

uint32_t velda5_kova_get_connection_state()
{
    return GetState(&ApiRegistry::kova);
}

const char* velda5_kova_get_velda_user_id()
{
    // This getter belongs to the studio's own class, while the two below come from SessionApi.
    // GetText takes either, and the text stays the session's.
    return GetText(&ApiRegistry::kova, &AuthSessionKova::GetUserId);
}

const char* velda5_kova_get_kernel_session_id_string()
{
    return GetText(&ApiRegistry::kova, &SessionApi::GetKernelSessionIdString);
}

const char* velda5_kova_get_kernel_session_id_visual_alias()
{
    return GetText(&ApiRegistry::kova, &SessionApi::GetKernelSessionIdVisualAlias);
}
