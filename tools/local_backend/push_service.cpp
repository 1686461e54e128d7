// Streams, tokens and frames.

#include "local_backend/push_service.h"

#include "Push/PushClientMessage.pb.h"
#include "Push/PushMessageHeader.pb.h"
#include "Push/Signaling/Signaling.pb.h"
#include "local_backend/router.h"
#include "local_backend/sign_ins.h"

#include <algorithm>
#include <utility>

namespace LocalBackend {

using Velda::Api::Push::PushClientMessage;
using Velda::Api::Push::PushMessageHeader;
using Velda::Api::Push::Signaling::SignalingMessageVersion;

namespace {

bool SameToken(const PushToken& one, const PushToken& other)
{
    return one.instance_key() == other.instance_key() && one.user_key() == other.user_key();
}

/// 4 bytes of the header's length, little-endian, the header, and the payload.
std::string UpdateFrame(const PushMessageHeader& header, const std::string& payload)
{
    const std::string head = header.SerializeAsString();
    const auto length = static_cast<uint32_t>(head.size());
    std::string frame;
    for (int shift = 0; shift < 32; shift += 8)
        frame.push_back(static_cast<char>((length >> shift) & 0xFF));
    return frame + head + payload;
}

/// Does nothing once the connection is gone.
template <class Operation, class... Arguments>
void Do(const PushStreamRecord& stream, Operation operation, Arguments&&... arguments)
{
    if (const auto peer = stream.peer.lock())
        ((*peer).*operation)(std::forward<Arguments>(arguments)...);
}

} // namespace

uint64_t PushStreams::Open(const std::shared_ptr<PushPeer>& peer)
{
    PushStreamRecord& stream = _streams.emplace_back();
    stream.id = _streams.size();
    stream.peer = peer;
    return stream.id;
}

void PushStreams::OnFrame(uint64_t id, const std::string& frame, SignIns& sign_ins)
{
    PushStreamRecord& stream = _streams.at(id - 1);
    if (stream.token)
    {
        stream.upstream.push_back(frame);
        return Relay(stream.user_id, frame);
    }

    try
    {
        if (!stream.authorization.ParseFromString(frame))
            throw Refusal(0, "no authorization data");
        // A player is known by its user id, a game server by its kernel session id.
        if (stream.authorization.has_user_context())
        {
            sign_ins.CheckSignature(stream.authorization.user_context());
            stream.user_id = stream.authorization.user_context().data().user_identity();
        }
        else if (stream.authorization.has_server_context())
        {
            sign_ins.CheckSignature(stream.authorization.server_context());
            stream.user_id = stream.authorization.server_context().data().kernel_session_id();
        }
        else
            throw Refusal(0, "no context");
        if (_refusals > 0 && _refusals--)
            throw Refusal(0, "refused");
    }
    catch (const Refusal&)
    {
        stream.user_id.clear();
        Do(stream, &PushPeer::Cut);
        return;
    }
    if (_silences > 0 && _silences--)
        return;

    stream.token = TokenFor(stream.user_id, stream.authorization.token(), sign_ins);
    // Updates go on from the last that the client has applied of each type.
    for (const auto& applied : stream.authorization.versions())
        _versions[{stream.user_id, applied.version_type()}] = applied.version();
    Do(stream, &PushPeer::Send, stream.token->SerializeAsString());
}

void PushStreams::End(uint64_t id)
{
    _streams.at(id - 1).is_open = false;
}

void PushStreams::Relay(const std::string& sender, const std::string& frame)
{
    PushClientMessage message;
    if (!message.ParseFromString(frame) ||
        message.message_type() != Velda::Api::Push::PUSH_CLIENT_MESSAGE_TYPE_SIGNALING || !message.has_signal())
        return;

    auto signal = message.signal();
    // The backend, not the sender, says who sent it.
    signal.set_user_id_from(sender);
    // A signal to someone without a stream is lost, as the backend keeps none.
    PushUpdate<SignalingMessageVersion>(signal.user_id_to(), Velda::Api::Push::PUSH_MESSAGE_TYPE_SIGNALING, signal);
}

PushToken PushStreams::TokenFor(const std::string& user_id, const PushToken& previous, SignIns& sign_ins)
{
    const auto known = std::ranges::find(_tokens, user_id, &std::pair<std::string, PushToken>::first);
    // A stream that comes back with the token that it was given carries on as it was.
    if (known != _tokens.end() && SameToken(known->second, previous))
        return previous;

    PushToken token;
    token.set_instance_key(++_last_instance_key);
    token.set_user_key(sign_ins.IssueSecret("push"));
    if (known != _tokens.end())
        known->second = token;
    else
        _tokens.emplace_back(user_id, token);
    return token;
}

bool PushStreams::IsCurrentToken(const std::string& user_id, const PushToken& token) const
{
    const auto known = std::ranges::find(_tokens, user_id, &std::pair<std::string, PushToken>::first);
    return known != _tokens.end() && SameToken(known->second, token);
}

PushStreamRecord* PushStreams::LatestOf(const std::string& user_id)
{
    const auto found = std::ranges::find_if(_streams.rbegin(), _streams.rend(), [&](const PushStreamRecord& stream) {
        return stream.user_id == user_id && stream.is_open && stream.token;
    });
    return found != _streams.rend() ? &*found : nullptr;
}

bool PushStreams::Push(const std::string& user_id, PushMessageType type, const google::protobuf::MessageLite& payload,
                       const std::optional<PushToken>& token)
{
    const PushStreamRecord* stream = LatestOf(user_id);
    if (!stream)
        return false;
    PushMessageHeader header;
    *header.mutable_token() = token.value_or(*stream->token);
    header.set_message_type(type);
    Do(*stream, &PushPeer::Send, UpdateFrame(header, payload.SerializeAsString()));
    return true;
}

bool PushStreams::PushFrame(const std::string& user_id, std::string frame)
{
    const PushStreamRecord* stream = LatestOf(user_id);
    if (stream)
        Do(*stream, &PushPeer::Send, std::move(frame));
    return stream != nullptr;
}

bool PushStreams::PushRaw(const std::string& user_id, std::string bytes)
{
    const PushStreamRecord* stream = LatestOf(user_id);
    if (stream)
        Do(*stream, &PushPeer::SendRaw, std::move(bytes));
    return stream != nullptr;
}

bool PushStreams::Cut(const std::string& user_id)
{
    const PushStreamRecord* stream = LatestOf(user_id);
    if (stream)
        Do(*stream, &PushPeer::Cut);
    return stream != nullptr;
}

} // namespace LocalBackend
