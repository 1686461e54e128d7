// The tokens that reach the library as text from another process: a crash reporter's token, which uploads a dump
// without a session, and a primary session's token, which a secondary sign-in reads.
//
// Input: one byte that picks the kind, then the token's text.

#include "Context/UserContext.pb.h"
#include "quill_data_types/quill_base64.h"
#include "velda5/diagnostics.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using Velda::Api::Infrastructure::Context::UserContext;

/// The upload's outcome; without the library started, the call never reaches a socket.
void OnUploaded(uint32_t /*code*/, const char* message)
{
    // The text must be whole.
    static_cast<void>(std::string_view(message).size());
}

void UploadWithCrashToken(const std::string& token, std::string_view dump)
{
    const velda5_diagnostics_property property{"key", "value"};
    const velda5_diagnostics_crash_dump record{reinterpret_cast<const uint8_t*>(dump.data()), dump.size(), "hash",
                                               &property, 1};
    velda5_diagnostics_crash_dump_upload_user_token(token.c_str(), &record, OnUploaded);
}

/// A primary token is the session's context in base64: what decodes and parses is made again into the same token.
void ReadPrimaryToken(const std::string& token)
{
    const std::string bytes = Quill::Base64Decode(token);
    if (Quill::Base64Decode(Quill::Base64Encode(bytes)) != bytes)
        std::abort();

    UserContext primary;
    if (!primary.ParseFromString(bytes))
        return;
    const std::string made = primary.SerializeAsString();
    UserContext again;
    if (!again.ParseFromString(Quill::Base64Decode(Quill::Base64Encode(made))) || again.SerializeAsString() != made)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // Up to the first NUL, as the C text that a game passes on.
    const std::string token(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0)
        UploadWithCrashToken(token.substr(0, token.find('\0')), token);
    else
        ReadPrimaryToken(token);
    return 0;
}
