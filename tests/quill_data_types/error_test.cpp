// Result codes: their constants, texts and categories, and the error value.

#include "Errors/ErrorCode.pb.h"
#include "quill_data_types/quill_error.h"
#include "support/library_test.h"

#include <fstream>
#include <map>
#include <sstream>

namespace Quill::Testing {
namespace {

using namespace Velda::Api::Infrastructure::Errors;

// Compares the result codes with the protobuf contract they come from: the constants by reading
// the public header as text, the messages through the contract's options, and the backend's own
// enum by number and name. A table then fixes text, category and normalised code for chosen
// values, and the last test checks the line that an error writes to the log.
TEST(ErrorCodes, ThePublicHeaderNamesExactlyTheValuesOfTheContract)
{
    std::map<std::string, std::string> in_header;
    std::ifstream header(VELDA5_INCLUDE_DIR "/error_codes.h");
    for (std::string line, directive, name, value; std::getline(header, line);)
    {
        // A line such as "#define VELDA5_SDK_TIMEOUT 104u" splits into its three words. Lines with
        // fewer words, an include guard for example, fail the extraction and are skipped.
        if (std::istringstream(line) >> directive >> name >> value && directive == "#define")
            in_header[name] = value;
    }

    std::map<std::string, std::string> in_contract;
    for (int index = 0; index < ErrorCode_descriptor()->value_count(); ++index)
    {
        const auto& value = *ErrorCode_descriptor()->value(index);
        // The values are compared as text, so the contract's number gets the u that the header
        // writes.
        in_contract["VELDA5_" + value.name()] = std::to_string(value.number()) + "u";
    }

    // Equality works both ways: a constant that is missing, left over or of another value fails,
    // and ContainerEq names it.
    EXPECT_THAT(in_header, ContainerEq(in_contract));
}

TEST(ErrorCodes, TheConstantTextsAreThoseOfTheContract)
{
    for (int index = 0; index < ErrorCode_descriptor()->value_count(); ++index)
    {
        const auto& value = *ErrorCode_descriptor()->value(index);
        EXPECT_EQ(GetErrorText(static_cast<uint32_t>(value.number())), value.options().GetExtension(desc).error_text());
    }
}

TEST(ErrorCodes, TheBackendsCodesAreOursUnderTheSameNames)
{
    const auto& backend = *Velda::Api::Errors::ErrorCode_descriptor();
    // Checked in this direction only, so our contract may hold codes that the backend's lacks.
    for (int index = 0; index < backend.value_count(); ++index)
        EXPECT_EQ(ErrorCode_Name(backend.value(index)->number()), backend.value(index)->name());
}

TEST(ErrorCodes, HaveTheirTextsAndCategories)
{
    const struct
    {
        uint32_t code;
        const char* text;
        ErrorCategory category;
        uint32_t normalized;
    } cases[] = {
        {1, "", ERROR_CATEGORY_FATAL, 1},
        {103, "SDK internal error.", ERROR_CATEGORY_CRITICAL, 103},
        {104, "Timeout.", ERROR_CATEGORY_FATAL, 104},
        {427, "Sign in to this account is performed from another PC.", ERROR_CATEGORY_TERMINAL, 427},
        {1605, "Error: Custom Data size exceeds 10024 bytes", ERROR_CATEGORY_CRITICAL, 1605},
        {20300, "", ERROR_CATEGORY_CRITICAL, 20300},
        {99999, "", ERROR_CATEGORY_CRITICAL, 2},
        {0xFFFFFFFF, "", ERROR_CATEGORY_CRITICAL, 2},
    };
    // Codes outside the contract, such as 99999, normalise to 2. A missing text does not decide
    // that: 20300 has none either and stays 20300.
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.code);
        EXPECT_STREQ(velda5_get_error_message(each.code), each.text);
        EXPECT_EQ(GetErrorCategory(each.code), each.category);
        EXPECT_EQ(Error(each.code, "").NormalizedCode(), each.normalized);
    }
}

using Errors = LibraryTest;

TEST_F(Errors, TheCriticalLineNamesTheCodeAndNeverReadsTheTextAsAFormat)
{
    // An error without a code logs nothing, hence two lines for three calls.
    Error().LogCritical();
    Error(SDK_TIMEOUT, "QUILL/CORE").LogCritical();
    // The code is printed as signed, so 0xFFFFFFFF shows as -1. Taken as a format, the %n in the
    // text would write to memory.
    Error(0xFFFFFFFF, "100%s%n").LogCritical();

    EXPECT_THAT(TakeLines("critical"), ElementsAre("QUILL/CORE,ERROR,ERRORTAG=critical: SDK_TIMEOUT (104) Timeout.",
                                                   "100%s%n,ERROR,ERRORTAG=critical: UNKNOWN_ERROR (-1) "));
}

} // namespace
} // namespace Quill::Testing
