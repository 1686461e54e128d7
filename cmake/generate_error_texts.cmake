# Writes the texts of the result codes as constants. The game may hold one at any time, even while the process exits
# and protobuf's descriptors are gone.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/descriptors.cmake)

read_contracts(files)
list(FILTER files INCLUDE REGEX "\n  name: \"QuillErrorCode.proto\"")
find_blocks(values "${files}" "    " value)
list(FILTER values INCLUDE REGEX " error_text: ")

set(rows "")
foreach(value IN LISTS values)
    read_field(number "${value}" number)
    read_field(text "${value}" error_text)
    string(APPEND rows "    {${number}, \"${text}\"},\n")
endforeach()

file(WRITE ${OUTPUT}/QuillErrorCode.texts.h
    "// Generated from QuillErrorCode.proto. Do not edit.\n\n#pragma once\n\n#include <cstdint>\n\nnamespace Quill {\n\n"
    "struct ErrorText\n{\n    uint32_t code;\n    const char* text;\n};\n\n"
    "constexpr ErrorText ERROR_TEXTS[] = {\n${rows}};\n\n} // namespace Quill\n"
)
