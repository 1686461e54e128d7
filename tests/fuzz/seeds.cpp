// Writes the first inputs of each fuzz target's corpus, in the forms that the targets' files describe: a few valid
// inputs of each kind, from which the fuzzer finds its way to the others.
//
// Usage: fuzz_seeds <corpus folder>, which holds a folder for each target.

#include "CrashDumperArguments.pb.h"
#include "Leaderboards/LeaderboardsContracts.pb.h"
#include "Push/Presence/Presence.pb.h"
#include "Push/PushMessageHeader.pb.h"
#include "Push/Signaling/Signaling.pb.h"
#include "User/EconomyContracts.pb.h"
#include "quill_data_types/quill_base64.h"

#include <google/protobuf/text_format.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Reads the text as protobuf's text format into the given message type and returns its wire bytes.
// A misspelled field or enum name throws here, so it never ends up as a seed that is silently
// empty; main reports the text and returns 1, and the seeds written before it stay on the disk.
template <class Message>
std::string Serialized(const std::string& text)
{
    Message message;
    if (!google::protobuf::TextFormat::ParseFromString(text, &message))
        throw std::runtime_error("not a " + message.GetTypeName() + ": " + text);
    return message.SerializeAsString();
}

// The five-byte prefix of gRPC, then the message: a zero flag byte and the length in four bytes,
// highest first. A message of 300 bytes starts with 00 00 00 01 2C.
std::string Framed(const std::string& message)
{
    const auto size = static_cast<uint32_t>(message.size());
    // The s suffix is needed: as a plain C literal, "\0" would count as empty and the flag byte
    // would be lost.
    return "\0"s + char(size >> 24) + char(size >> 16 & 0xFF) + char(size >> 8 & 0xFF) + char(size & 0xFF) + message;
}

// Two bytes, the low one first, as the targets read them: 300 gives 2C 01. Bits above the
// sixteenth are dropped, so a value must stay below 65536.
std::string Little16(std::size_t value)
{
    return {char(value & 0xFF), char(value >> 8 & 0xFF)};
}

class Corpus
{
public:
    explicit Corpus(fs::path root) : _root(std::move(root)) {}

    // Makes the target's folder when it is absent and replaces a seed of the same name, so a
    // second run leaves the same files and does not touch other inputs in the folder. A folder
    // that cannot be made throws, which main reports.
    void Write(const std::string& target, const std::string& name, const std::string& bytes) const
    {
        fs::create_directories(_root / target);
        std::ofstream(_root / target / ("seed-" + name), std::ios::binary) << bytes;
    }

private:
    fs::path _root;
};

void WriteReplies(const Corpus& corpus)
{
    const std::string boards = Serialized<Velda::Api::Leaderboards::GetLeaderboardsResponse>(
        R"(results { leaderboard_id: "weekly" total_count: 2
                     entries { user_id: "alice" rating: 12.5 position: 1 last_updated { seconds: 1700000000 }
                               custom_data: "x" count: 3 }
                     self_data { user_id: "bob" position: 2 } })");
    // Follows the reply target's layout: two status bytes, the byte that picks the response, then
    // the headers. Each header line brings its own line end, so the one added here completes the
    // blank line before the body.
    const auto reply = [](uint16_t status, uint8_t response, const std::string& headers, const std::string& body) {
        return Little16(status) + char(response) + headers + "\r\n" + body;
    };
    // Response 0 is the leaderboards response in the target's switch, the type that the body was
    // made from. It is also the one response whose entries go on into the game's records, so this
    // seed opens that path to the fuzzer.
    corpus.Write("reply", "boards", reply(200, 0, "HTTP/1.1 200 OK\r\ngrpc-status: 0\r\n", Framed(boards)));
    corpus.Write("reply", "trailer",
                 reply(200, 1,
                       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\ngrpc-status: 5\r\n"
                       "grpc-message: gone\r\n",
                       ""));
    corpus.Write("reply", "redirect",
                 reply(401, 2,
                       "HTTP/1.1 307 Moved\r\nLocation: /x\r\n\r\nHTTP/1.1 401 No\r\n"
                       "WWW-Authenticate: Bearer realm\r\nX-Error-Correlation-Id: 7\r\n",
                       ""));
    corpus.Write("reply", "busy", reply(503, 0, "HTTP/1.1 503 Busy\r\n", ""));
}

// One record as the push target's FeedUpdates takes it: type, length, payload. Five bytes of type
// 3 become 03 05 00 and the payload. Since each record tells its own length, several can simply be
// joined, but a payload must stay below 65536 bytes.
std::string Update(uint8_t type, const std::string& payload)
{
    return char(type) + Little16(payload.size()) + payload;
}

// All seeds but the last begin with the byte 1, which is odd and so picks the form of updates. The
// target then makes each header with the session's own token, which a seed on the disk could not
// know.
void WritePushes(const Corpus& corpus)
{
    using namespace Velda::Api::Push;
    const std::string party = Serialized<Presence::PresencePartyUpdateVersion>(
        R"(version: 1 update { id { id: "party" reason: PARTY_ID_CHANGE_REASON_CREATE }
                               data { data: "d" } join_code { data: "code" }
                               settings { party_max_count: 4 allowed_user_ids: "bob" }
                               members { update_type: PRESENCE_PARTY_MEMBER_UPDATE_TYPE_ADD
                                         member { user_id: "alice" is_owner: true data: "m" } } })");
    // Version 2 follows the version 1 of the party above; the seeds below send the pair in both
    // orders.
    const std::string leave = Serialized<Presence::PresencePartyUpdateVersion>(
        R"(version: 2 update { id { id: "party" reason: PARTY_ID_CHANGE_REASON_LEAVE } })");
    const std::string session = Serialized<Presence::PresenceSessionUpdateVersion>(
        R"(version: 1 update { id { id: "game" reason: GAME_SESSION_ID_CHANGE_REASON_JOIN } state: MATCHMAKE_STATE_GAME
                               game_data { play_list_id { data: "list" } data { data: "d" }
                                           members_update { update_type: PRESENCE_SESSION_MEMBER_UPDATE_TYPE_ADD
                                                            member_data { user_id: "alice" team_id: 1 } } } })");
    const std::string user = Serialized<Presence::PresenceUserUpdateVersion>(
        R"(version: 1 update { invite_events { event_type: INVITE_EVENT_TYPE_INVITE_RECEIVED sequence_id: 1
                                               data { invite_id: "i" party_id: "party" user_id_from: "bob" } }
                               long_operation_result { correlation_id: "c" result_code: NOT_FOUND } })");
    const std::string economy = Serialized<Velda::Api::User::UserTransactionsUpdateVersion>(
        R"(version: 1 update { transactions { id: 7 offer_id: "offer" transaction_items {
                                 state_uid: "gold" current_value { int64_value { value: 5 } }
                                 extended_info { key: "k" value: "v" } } } })");
    // The one update here that is written without a version.
    const std::string signal = Serialized<Signaling::SignalingMessageVersion>(
        R"(update { message_id: "m" type: SIGNALING_TYPE_SIGNAL_P2P user_id_from: "bob" data: "hi" })");

    corpus.Write("push", "party",
                 "\1"s + Update(PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, party) +
                     Update(PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, leave));
    // The same two updates the other way round, so that the component meets version 2 before
    // version 1.
    corpus.Write("push", "held",
                 "\1"s + Update(PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, leave) +
                     Update(PUSH_MESSAGE_TYPE_PRESENCE_PARTY_UPDATE, party));
    corpus.Write("push", "session", "\1"s + Update(PUSH_MESSAGE_TYPE_PRESENCE_SESSION_UPDATE, session));
    corpus.Write("push", "user", "\1"s + Update(PUSH_MESSAGE_TYPE_PRESENCE_USER_UPDATE, user));
    corpus.Write("push", "economy", "\1"s + Update(PUSH_MESSAGE_TYPE_ECONOMY_USER_TRANSACTIONS_UPDATE, economy));
    corpus.Write("push", "signal", "\1"s + Update(PUSH_MESSAGE_TYPE_SIGNALING, signal));

    // On the stream: two frames whose headers name no token, which the session drops, cut into chunks of 3 bytes.
    const std::string header = Serialized<PushMessageHeader>("message_type: PUSH_MESSAGE_TYPE_SIGNALING");
    // The header's length takes four bytes, lowest first, unlike the outer frame's. A single byte
    // and three zeros are enough only while the header is shorter than 256 bytes, which holds for
    // one enum field.
    const std::string frame = char(header.size()) + "\0\0\0"s + header + signal;
    // The byte 0 is even and picks the stream; the 2 after it gives chunks of 1 + 2 bytes. The
    // five-byte prefix of the first frame is therefore split over two chunks, and the frame has to
    // be put together from many.
    corpus.Write("push", "stream", "\0\2"s + Framed(frame) + Framed(frame));
}

// The first byte picks the reader in the tokens target: even for a crash reporter's token, odd for
// a primary session's. The rest is base64, as both kinds travel as text.
void WriteTokens(const Corpus& corpus)
{
    const std::string crash = Serialized<Quill::Api::CrashDumperArguments>(
        R"(diagnostics { name: "Velda.Api.Diagnostics" ip: "localhost" port: 11701 }
           user_context { data { user_identity: "alice" title_id: "t" } signature: "s" }
           token: "bearer" client_version: "1.2.3")");
    // This variant has a server's context in place of the user's, and leaves out the diagnostics'
    // name and port and the client's version.
    const std::string server = Serialized<Quill::Api::CrashDumperArguments>(
        R"(diagnostics { ip: "127.0.0.1" } server_context { signature: "s" } token: "bearer")");
    const std::string primary = Serialized<Velda::Api::Infrastructure::Context::UserContext>(
        R"(data { user_identity: "alice" title_id: "t" platform: "p" kernel_session_id: "k"
                  user_identity_type: USER_IDENTITY_TYPE_PURE_USER_ID } signature: "signed")");
    corpus.Write("tokens", "crash", "\0"s + Quill::Base64Encode(crash));
    corpus.Write("tokens", "server-crash", "\0"s + Quill::Base64Encode(server));
    corpus.Write("tokens", "primary", "\1"s + Quill::Base64Encode(primary));
}

// Formats in the style of printf, written as they stand, with no byte in front to pick a form.
void WriteFacts(const Corpus& corpus)
{
    corpus.Write("facts", "line", "GAME/MATCH:won on %s in %d s after %f");
    corpus.Write("facts", "sizes", "%lld %zu %hhx %c %lc %p %ls %S %%");
    // Conversions that need more than a plain value: %*d takes its width from an argument of its
    // own, %n stores through a pointer, and %y is no standard conversion.
    corpus.Write("facts", "unknown", "%*d %n %Ld %y %s");
}

} // namespace

// Returns 2 for a wrong command line and 1 when a seed cannot be made. The writers share only the
// root folder and each fills a target of its own, so their order does not matter.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
        return 2;
    }
    try
    {
        const Corpus corpus(argv[1]);
        WriteReplies(corpus);
        WritePushes(corpus);
        WriteTokens(corpus);
        WriteFacts(corpus);
        return 0;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "fuzz_seeds: %s\n", error.what());
        return 1;
    }
}
