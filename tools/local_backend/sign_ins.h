// Who is signed in: issues contexts, tokens and other secrets, and checks those that come back.

#pragma once

#include "Context/ServerContext.pb.h"
#include "Context/ToolContext.pb.h"
#include "Context/UserContext.pb.h"
#include "local_backend/router.h"

#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace LocalBackend {

using Velda::Api::Infrastructure::Context::ServerContext;
using Velda::Api::Infrastructure::Context::ServerContextData;
using Velda::Api::Infrastructure::Context::ToolContext;
using Velda::Api::Infrastructure::Context::ToolContextData;
using Velda::Api::Infrastructure::Context::UserContext;
using Velda::Api::Infrastructure::Context::UserContextData;

/// The sign-ins of players, of game servers and of server managers. Every check that fails throws a Refusal with
/// UNAUTHENTICATED.
class SignIns
{
public:
    /// Begins a sign-in, with a kernel session id of its own.
    UserContext Begin(UserContextData data);
    ServerContext Begin(ServerContextData data);
    ToolContext Begin(ToolContextData data);
    void End(const UserContext& context);

    /// Earlier tokens of the sign-in stay valid, as calls that carry them may be on their way.
    template <class Context>
    std::string IssueToken(const Context& context)
    {
        return IssueTokenFor(context.signature());
    }

    /// `kind`, '-' and random digits: a text that a log holds only if it has leaked.
    std::string IssueSecret(std::string_view kind);
    const std::vector<std::string>& Secrets() const { return _secrets; }

    /// Checks that the context is exactly one that was issued here.
    void CheckSignature(const UserContext& context) const { CheckSignature(context.signature(), context); }
    void CheckSignature(const ServerContext& context) const { CheckSignature(context.signature(), context); }

    /// The caller's user id. Checks that the token and the context belong to one sign-in, and that it has not ended.
    std::string Authenticate(const Call& call, const UserContext& context) const;

    /// The same, also after the end: a client sends its last uploads at the same moment as its sign-out.
    std::string AuthenticateUpload(const Call& call, const UserContext& context) const;

    /// The server's kernel session id. A server's sign-in does not end.
    std::string Authenticate(const Call& call, const ServerContext& context) const;
    /// The server manager's kernel session id. Its sign-in does not end either.
    std::string Authenticate(const Call& call, const ToolContext& context) const;

private:
    struct SignIn
    {
        /// Serialized.
        std::string context;
        bool has_ended = false;
    };

    template <class Context, class Data>
    Context BeginWith(Data data);
    template <class Context>
    std::string AuthenticateLasting(const Call& call, const Context& context) const;
    std::string IssueTokenFor(const std::string& signature);
    void CheckSignature(const std::string& signature, const google::protobuf::MessageLite& context) const;
    void CheckToken(const Call& call, const std::string& signature) const;
    std::string RandomDigits(std::size_t count);

    /// Seeded anew, so that one backend accepts nothing that another has issued.
    std::mt19937 _random{std::random_device()()};
    std::vector<std::string> _secrets;
    std::map<std::string, SignIn> _by_signature;
    std::map<std::string, std::string> _signature_by_token;
};

} // namespace LocalBackend
