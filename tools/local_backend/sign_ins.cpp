// The sign-ins. A signature is only a secret that is remembered together with what it signs.

#include "local_backend/sign_ins.h"

#include "Errors/ErrorCode.pb.h"

namespace LocalBackend {

namespace {

using Velda::Api::Errors::UNAUTHENTICATED;

constexpr std::size_t KERNEL_SESSION_ID_DIGITS = 16;
constexpr std::size_t SECRET_DIGITS = 32;

} // namespace

template <class Context, class Data>
Context SignIns::BeginWith(Data data)
{
    data.set_kernel_session_id(RandomDigits(KERNEL_SESSION_ID_DIGITS));

    Context context;
    *context.mutable_data() = std::move(data);
    context.set_signature(IssueSecret("signature"));
    _by_signature[context.signature()].context = context.SerializeAsString();
    return context;
}

UserContext SignIns::Begin(UserContextData data)
{
    return BeginWith<UserContext>(std::move(data));
}

ServerContext SignIns::Begin(ServerContextData data)
{
    return BeginWith<ServerContext>(std::move(data));
}

ToolContext SignIns::Begin(ToolContextData data)
{
    return BeginWith<ToolContext>(std::move(data));
}

void SignIns::End(const UserContext& context)
{
    _by_signature.at(context.signature()).has_ended = true;
}

std::string SignIns::IssueTokenFor(const std::string& signature)
{
    std::string token = IssueSecret("token");
    _signature_by_token[token] = signature;
    return token;
}

std::string SignIns::IssueSecret(std::string_view kind)
{
    return _secrets.emplace_back(std::string(kind) + '-' + RandomDigits(SECRET_DIGITS));
}

void SignIns::CheckSignature(const std::string& signature, const google::protobuf::MessageLite& context) const
{
    const auto found = _by_signature.find(signature);
    if (found == _by_signature.end() || found->second.context != context.SerializeAsString())
        throw Refusal(UNAUTHENTICATED, "The context was not issued by this backend.");
}

void SignIns::CheckToken(const Call& call, const std::string& signature) const
{
    const auto found = _signature_by_token.find(call.bearer_token);
    if (found == _signature_by_token.end() || found->second != signature)
        throw Refusal(UNAUTHENTICATED, "The call carries no token of this sign-in.");
}

std::string SignIns::Authenticate(const Call& call, const UserContext& context) const
{
    std::string user_id = AuthenticateUpload(call, context);
    if (_by_signature.at(context.signature()).has_ended)
        throw Refusal(UNAUTHENTICATED, "The user has signed out.");
    return user_id;
}

std::string SignIns::AuthenticateUpload(const Call& call, const UserContext& context) const
{
    CheckSignature(context);
    CheckToken(call, context.signature());
    return context.data().user_identity();
}

template <class Context>
std::string SignIns::AuthenticateLasting(const Call& call, const Context& context) const
{
    CheckSignature(context.signature(), context);
    CheckToken(call, context.signature());
    return context.data().kernel_session_id();
}

std::string SignIns::Authenticate(const Call& call, const ServerContext& context) const
{
    return AuthenticateLasting(call, context);
}

std::string SignIns::Authenticate(const Call& call, const ToolContext& context) const
{
    return AuthenticateLasting(call, context);
}

std::string SignIns::RandomDigits(std::size_t count)
{
    constexpr std::string_view DIGITS = "0123456789abcdef";

    std::string text(count, '\0');
    for (char& digit : text)
        digit = DIGITS[_random() % DIGITS.size()];
    return text;
}

} // namespace LocalBackend
