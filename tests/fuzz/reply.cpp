// A reply to a call, as the HTTP layer hands it over: the status of HTTP, every header and trailer line, and the body.
// It is read as the typed call reads it, into the response of a method, and what it says is mapped to the session's
// view of the error; a board that parses goes on into the game's records.
//
// Input: two bytes of HTTP status (little-endian), one byte that picks the response, then the header text; a blank
// line ends it, and the rest is the body.

#include "Auth/AuthorizationContracts.pb.h"
#include "Leaderboards/LeaderboardsContracts.pb.h"
#include "Presence/PresenceServiceContracts.pb.h"
#include "exports/leaderboard_records.h"
#include "grpc_light/http_request.h"
#include "grpc_light/queueprocessor.h"
#include "quill_data_types/quill_error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace {

using namespace Quill;

constexpr std::size_t FIXED_SIZE = 3;
constexpr std::string_view END_OF_HEADERS = "\r\n\r\n";

std::unique_ptr<google::protobuf::Message> MakeResponse(uint8_t selector)
{
    switch (selector % 3)
    {
    case 0:
        return std::make_unique<Velda::Api::Leaderboards::GetLeaderboardsResponse>();
    case 1:
        return std::make_unique<Velda::Api::Auth::SignInResponse>();
    default:
        return std::make_unique<Velda::Api::Presence::ConnectResponse>();
    }
}

/// Every entry of every board, into the game's record and back, as the leaderboards' callback hands them over.
void Convert(const Velda::Api::Leaderboards::GetLeaderboardsResponse& response)
{
    for (const auto& board : response.results())
    {
        for (const auto& entry : board.entries())
        {
            velda5_leaderboard_entry record{};
            vldv::converter::FromCppLeaderboardEntry(record, ToLeaderboardsEntry(entry));
            vldv::converter::ReleaseLeaderboardEntry(record);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < FIXED_SIZE)
        return 0;

    HttpResponse reply;
    reply.status = static_cast<uint32_t>(data[0] | data[1] << 8);
    const std::string_view rest(reinterpret_cast<const char*>(data + FIXED_SIZE), size - FIXED_SIZE);
    const std::size_t end = rest.find(END_OF_HEADERS);
    reply.headers = rest.substr(0, end);
    if (end != std::string_view::npos)
    {
        const auto* body = reinterpret_cast<const std::byte*>(rest.data() + end + END_OF_HEADERS.size());
        reply.body.assign(body, reinterpret_cast<const std::byte*>(rest.data() + rest.size()));
    }

    const auto response = MakeResponse(data[2]);
    const CallStatus status = ReadReply(reply, *response);
    // The session's view of a failure: its text and whether it ends the component.
    static_cast<void>(GetErrorText(status.code));
    static_cast<void>(GetErrorCategory(status.code));
    if (status.code == SUCCESS)
    {
        if (const auto* boards = dynamic_cast<const Velda::Api::Leaderboards::GetLeaderboardsResponse*>(response.get()))
            Convert(*boards);
    }
    return 0;
}
