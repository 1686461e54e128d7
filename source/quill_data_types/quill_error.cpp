// Texts and categories of the result codes, both from the options of their contract.

#include "quill_data_types/quill_error.h"

#include "QuillErrorCode.texts.h"
#include "quill_os/quill_log.h"

#include <algorithm>

namespace Quill {

namespace Options = Velda::Api::Infrastructure::Errors;

const char* GetErrorText(uint32_t code)
{
    const auto* found = std::ranges::find(ERROR_TEXTS, code, &ErrorText::code);
    return found != std::end(ERROR_TEXTS) ? found->text : "";
}

ErrorCategory GetErrorCategory(uint32_t code)
{
    const auto* value = ErrorCode_descriptor()->FindValueByNumber(static_cast<int>(code));
    return value ? value->options().GetExtension(Options::desc).error_category() : Options::ERROR_CATEGORY_CRITICAL;
}

ErrorCode Error::NormalizedCode() const
{
    return ErrorCode_IsValid(static_cast<int>(code)) ? static_cast<ErrorCode>(code) : UNKNOWN_ERROR;
}

const Error& Error::LogCritical() const
{
    if (IsError())
    {
        // A fact's tag belongs in its format.
        const TaggedFormat format(text, ",ERROR,ERRORTAG=critical: %s (%d) %s");
        q3l_log(format.c_str(), ErrorCode_Name(NormalizedCode()).c_str(), static_cast<int>(code), GetErrorText(code));
    }
    return *this;
}

} // namespace Quill
