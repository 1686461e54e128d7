// The library's result codes, and the error value that carries one together with a text.

#pragma once

#include "QuillErrorCode.pb.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Quill {

// ErrorCode, its values, ErrorCode_IsValid() and ErrorCode_descriptor().
using namespace Api::Errors;

using Velda::Api::Infrastructure::Errors::ErrorCategory;

/// A constant. Empty for a code without a text and for a number that is no code.
const char* GetErrorText(uint32_t code);

/// What a failed call means for its session. A number that is no code counts as critical.
ErrorCategory GetErrorCategory(uint32_t code);

struct Error
{
    Error() = default;
    Error(uint32_t error_code, std::string error_text) : code(error_code), text(std::move(error_text)) {}

    bool IsSuccess() const { return code == SUCCESS; }
    bool IsError() const { return code != SUCCESS; }

    /// What the game is told: UNKNOWN_ERROR for a number that is no code.
    ErrorCode NormalizedCode() const;

    /// Logs the error, if it is one, with `text` as the line's tag.
    const Error& LogCritical() const;

    /// An ErrorCode, or whatever number the backend has sent.
    uint32_t code = SUCCESS;
    /// The log tag of the component that produced the error, or a message that came with it.
    std::string text = "QUILL/CORE";
};

/// Its text is short enough to need no memory itself.
inline Error OutOfMemory()
{
    return {SDK_INTERNAL_ERROR, "Out of memory."};
}

} // namespace Quill
