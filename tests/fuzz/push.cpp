// Pushed frames, from the stream's bytes through the session's push component to the game's records: a player signs
// in once at the local backend, with presence, economy and signaling online, and each input is then handed to that
// session's push component in place of its stream. It runs under the local backend's program, which sets the
// environment that leads to it: `velda5_backend fuzz_push ...`. The versions of each type start again at every input,
// so that an input does the same alone as after others.
//
// Input: one byte that picks the form of the rest.
// - Even: the bytes of the stream, which arrive in chunks of 1 + (the next byte) bytes and are cut into frames as the
//   transport cuts them. Each frame is handed over as it is, so its header must carry the session's token itself.
// - Odd: updates, each one byte of type, two of length (little-endian) and the payload; the header, with the
//   session's token, is made here.

#include "Push/PushMessageHeader.pb.h"
#include "grpc_light/push_stream_tcp.h"
#include "quill_session/quill_auth_session_client.h"
#include "quill_session/quill_session_component_push.h"
#include "velda5/velda5.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace Quill {

class PushComponentProbe
{
public:
    static void Feed(PushComponent& push, const Bytes& frame)
    {
        push.OnData(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
    }

    static void ForgetVersions(PushComponent& push) { push.versionSlots = {}; }
};

} // namespace Quill

namespace {

using namespace Quill;
using Velda::Api::Push::PushMessageHeader;
using Velda::Api::Push::PushMessageType;

constexpr const char* TITLE_SECRET = "the-title-secret";
constexpr auto PATIENCE = std::chrono::seconds(60);
constexpr std::size_t RECORD_HEADER_SIZE = 3;
constexpr std::size_t HEADER_LENGTH_SIZE = 4;
/// Type bytes below this are taken modulo the number of types, so that most updates have a route.
constexpr uint8_t FIRST_RAW_TYPE = 16;
constexpr uint8_t TYPE_COUNT = 8;

velda5_session* g_client = nullptr;

uint32_t g_presence = VELDA5_SERVICE_STATE_OFFLINE;
uint32_t g_economy = VELDA5_SERVICE_STATE_OFFLINE;

void Fail(const char* what)
{
    std::fprintf(stderr, "push target: %s\n", what);
    std::abort();
}

void PumpUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            Fail("the session does not come online");
        velda5_update();
        std::this_thread::yield();
    }
}

// The game's callbacks: each takes what it is given and hands it back, as a game does.

void OnClientState(velda5_session* /*client*/, uint32_t /*state*/, uint32_t /*code*/, const char* /*message*/) {}

void OnPresenceState(velda5_session* /*client*/, uint32_t state, uint32_t /*code*/, const char* /*message*/)
{
    g_presence = state;
}

void OnEconomyState(velda5_session* /*client*/, uint32_t state, uint32_t /*code*/, const char* /*message*/)
{
    g_economy = state;
}

void OnEconomyUpdate(velda5_session* /*client*/, velda5_economy_update* update)
{
    velda5_release_economy_update(update);
}

void OnSignalingState(velda5_session* /*client*/, uint32_t /*state*/, uint32_t /*code*/, const char* /*message*/) {}

void OnSignal()
{
    velda5_release_signaling_event_array(velda5_signaling_pop_received_messages(g_client));
}

void OnPartyUpdate(velda5_session* /*client*/, velda5_party_status* status)
{
    velda5_release_party_status(&status);
}

void OnSessionUpdate(velda5_session* /*client*/, velda5_matchmake_session_status* status, uint32_t /*reason*/)
{
    velda5_release_matchmake_session_status(&status);
}

void OnUser(velda5_session* /*client*/, const char* user_id)
{
    static_cast<void>(std::string(user_id));
}

void OnInviteAnswer(velda5_session* /*client*/, const char* user_id, uint32_t /*answer*/)
{
    static_cast<void>(std::string(user_id));
}

PushComponent& Push()
{
    return static_cast<AuthSessionClient*>(g_client)->GetPush();
}

/// Brings back whatever an earlier input has taken offline.
void BringOnline()
{
    velda5_session* const client = g_client;
    if (velda5_client_get_connection_state(client) == VELDA5_SERVICE_STATE_OFFLINE &&
        velda5_client_connect_developer(client, "fuzz") != VELDA5_SUCCESS)
        Fail("the sign-in is refused");
    PumpUntil([&] { return velda5_client_get_connection_state(client) == VELDA5_SERVICE_STATE_ONLINE; });

    if (g_presence == VELDA5_SERVICE_STATE_OFFLINE)
        velda5_presence_connect(client, OnPresenceState, "");
    if (g_economy == VELDA5_SERVICE_STATE_OFFLINE)
        velda5_economy_connect(client, OnEconomyState, OnEconomyUpdate);
    if (velda5_signaling_get_connection_state(client) == VELDA5_SERVICE_STATE_OFFLINE)
        velda5_client_signaling_connect(client, OnSignalingState, OnSignal);
    PumpUntil([&] {
        return g_presence == VELDA5_SERVICE_STATE_ONLINE && g_economy == VELDA5_SERVICE_STATE_ONLINE &&
               velda5_signaling_get_connection_state(client) == VELDA5_SERVICE_STATE_ONLINE && Push().IsConnected();
    });
}

uint32_t ReadLength(const uint8_t* data)
{
    return static_cast<uint32_t>(data[0] | data[1] << 8);
}

void FeedStream(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return;
    const std::size_t chunk = 1 + std::size_t{data[0]};
    Bytes received;
    for (std::size_t offset = 1; offset < size; offset += chunk)
    {
        const auto* first = reinterpret_cast<const std::byte*>(data + offset);
        received.insert(received.end(), first, first + std::min(chunk, size - offset));
        if (!TakePushFrames(received, [](const Bytes& frame) { PushComponentProbe::Feed(Push(), frame); }))
            return;
    }
}

void FeedUpdates(const uint8_t* data, std::size_t size)
{
    for (std::size_t offset = 0; size - offset >= RECORD_HEADER_SIZE;)
    {
        const uint8_t type = data[offset];
        const std::size_t length =
            std::min<std::size_t>(ReadLength(data + offset + 1), size - offset - RECORD_HEADER_SIZE);
        const auto* payload = reinterpret_cast<const std::byte*>(data + offset + RECORD_HEADER_SIZE);
        offset += RECORD_HEADER_SIZE + length;

        PushMessageHeader header;
        *header.mutable_token() = Push().GetToken();
        header.set_message_type(static_cast<PushMessageType>(type < FIRST_RAW_TYPE ? type % TYPE_COUNT : type));
        const std::string header_bytes = header.SerializeAsString();

        Bytes frame(HEADER_LENGTH_SIZE);
        for (std::size_t index = 0; index < HEADER_LENGTH_SIZE; ++index)
            frame[index] = static_cast<std::byte>(header_bytes.size() >> (8 * index));
        const auto* header_first = reinterpret_cast<const std::byte*>(header_bytes.data());
        frame.insert(frame.end(), header_first, header_first + header_bytes.size());
        frame.insert(frame.end(), payload, payload + length);
        PushComponentProbe::Feed(Push(), frame);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    if (!std::getenv("VELDA5_PRODUCTION_HOST"))
        Fail("run it under the local backend: velda5_backend fuzz_push ...");
    setenv("VELDA5_PUSH_TRANSPORT", "stream", 1);

    const velda5_environment environment{"title-id", 0};
    const velda5_kova_environment kova_environment{"kova-title-id", 0};
    if (velda5_init("Title", &environment, &kova_environment, "1.2.3", nullptr, nullptr) != VELDA5_SUCCESS)
        Fail("the library does not start");
    const velda5_session_config config{TITLE_SECRET, {.client = OnClientState}, nullptr, 0};
    g_client = velda5_client_create(&config);
    if (!g_client)
        Fail("there is no client");

    velda5_session* const client = g_client;
    velda5_party_subscribe_on_party_update(client, OnPartyUpdate);
    velda5_party_subscribe_on_get_invite(client, OnUser);
    velda5_party_subscribe_on_get_revoke(client, OnUser);
    velda5_party_subscribe_on_invite_accept_confirmed(client, OnUser);
    velda5_party_subscribe_on_invite_reject_confirmed(client, OnUser);
    velda5_party_subscribe_on_get_invite_answer(client, OnInviteAnswer);
    velda5_matchmake_subscribe_on_session_update(client, OnSessionUpdate);
    BringOnline();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    BringOnline();
    PushComponentProbe::ForgetVersions(Push());
    if (data[0] % 2 == 0)
        FeedStream(data + 1, size - 1);
    else
        FeedUpdates(data + 1, size - 1);
    velda5_update();
    return 0;
}
