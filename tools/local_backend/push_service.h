// The push service: it accepts a stream whose authorization data carries a context that it has issued, hands out the
// stream's token, and carries pushed updates down and the client's messages up.

#pragma once

#include "Push/PushClientData.pb.h"
#include "Push/PushMessageType.pb.h"
#include "Push/PushToken.pb.h"
#include "local_backend/push_server.h"

#include <google/protobuf/message_lite.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace LocalBackend {

class SignIns;

using Velda::Api::Push::PushAuthorizationData;
using Velda::Api::Push::PushMessageType;
using Velda::Api::Push::PushToken;

struct PushStreamRecord
{
    uint64_t id = 0;
    /// Empty until the authorization data has been accepted: a player's user id, or a game server's kernel session id.
    std::string user_id;
    PushAuthorizationData authorization;
    /// The one that was sent, if any.
    std::optional<PushToken> token;
    bool is_open = true;
    /// Every frame after the authorization data, as it came. Signals among them are relayed to their recipients.
    std::vector<std::string> upstream;
    /// The server owns it, for as long as the connection lasts.
    std::weak_ptr<PushPeer> peer;
};

class PushStreams
{
public:
    // The server's events

    uint64_t Open(const std::shared_ptr<PushPeer>& peer);
    /// The first frame must be authorization data with a context that `sign_ins` has issued, or the stream is cut.
    void OnFrame(uint64_t id, const std::string& frame, SignIns& sign_ins);
    void End(uint64_t id);

    // For the services and the tests. Each is false when the user has no open stream with a token.

    /// Sends an update to the user's latest stream, under its token or the one given.
    bool Push(const std::string& user_id, PushMessageType type, const google::protobuf::MessageLite& payload,
              const std::optional<PushToken>& token = std::nullopt);
    /// Sends an update of a versioned type as `Versioned`, under the next of the user's versions of that type, which
    /// go on from those that the user's latest stream reported. False, and no version taken, without a stream.
    template <class Versioned, class Update>
    bool PushUpdate(const std::string& user_id, PushMessageType type, const Update& update)
    {
        if (!LatestOf(user_id))
            return false;
        Versioned payload;
        payload.set_version(TakeVersion(user_id, type));
        *payload.mutable_update() = update;
        return Push(user_id, type, payload);
    }
    /// The next of the user's versions of the type, which nothing else will use.
    int32_t TakeVersion(const std::string& user_id, PushMessageType type) { return ++_versions[{user_id, type}]; }
    /// Sends the frame as it is.
    bool PushFrame(const std::string& user_id, std::string frame);
    /// Sends these bytes as they are, prefix and all.
    bool PushRaw(const std::string& user_id, std::string bytes);
    bool Cut(const std::string& user_id);
    /// Whether this is the last token that the user's streams were given.
    bool IsCurrentToken(const std::string& user_id, const PushToken& token) const;

    /// A stream that reconnects is given a new token, as after a restart of the service.
    void ForgetTokens() { _tokens.clear(); }
    /// The next streams are cut instead of being given a token, as if their authorization data were refused.
    void RefuseStreams(std::size_t count) { _refusals = count; }
    /// The next streams take their authorization data and then stay silent: they are given no token, and stay open.
    void SilenceStreams(std::size_t count) { _silences = count; }

    const std::vector<PushStreamRecord>& Streams() const { return _streams; }

private:
    PushStreamRecord* LatestOf(const std::string& user_id);
    PushToken TokenFor(const std::string& user_id, const PushToken& previous, SignIns& sign_ins);
    /// Pushes a signal from `sender` to its recipient, as a versioned update.
    void Relay(const std::string& sender, const std::string& frame);

    std::vector<PushStreamRecord> _streams;
    /// The last token of each user.
    std::vector<std::pair<std::string, PushToken>> _tokens;
    int32_t _last_instance_key = 0;
    std::size_t _refusals = 0;
    std::size_t _silences = 0;
    /// The last version of each user's updates of each type.
    std::map<std::pair<std::string, PushMessageType>, int32_t> _versions;
};

} // namespace LocalBackend
