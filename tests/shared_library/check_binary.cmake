# Holds the built library against what it promises: its exports, its imports and its contracts. The exports are the
# names of the list EXPORTS, which the headers must declare too, each with its own documentation.

cmake_minimum_required(VERSION 3.25)

function(dynamic_symbols result which)
    execute_process(COMMAND ${NM} --dynamic ${which} --format=just-symbols ${LIBRARY}
                    OUTPUT_VARIABLE symbols OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" symbols "${symbols}")
    set(${result} ${symbols} PARENT_SCOPE)
endfunction()

function(expect_within what items allowed)
    list(REMOVE_ITEM items ${allowed})
    if(items)
        message(SEND_ERROR "${what}: ${items}")
    endif()
endfunction()

# The names of a declaration's matches, from `VELDA5_API` to its opening parenthesis.
function(declared_names result declarations)
    list(TRANSFORM declarations REPLACE "\\($" "")
    list(TRANSFORM declarations REPLACE ".*[ \n*]" "")
    set(${result} ${declarations} PARENT_SCOPE)
endfunction()

set(declared "")
set(documented "")
file(GLOB headers ${HEADERS}/*.h)
foreach(header IN LISTS headers)
    file(READ ${header} text)
    # A semicolon would split a match in two.
    string(REPLACE ";" "," text "${text}")
    string(REGEX MATCHALL "\nVELDA5_API [^(]*\\(" declarations "${text}")
    declared_names(declarations "${declarations}")
    list(APPEND declared ${declarations})
    # A comment that opens with /** and ends on the line before the declaration.
    string(REGEX MATCHALL "/\\*\\*([^*]|\\*+[^*/])*\\*+/\nVELDA5_API [^(]*\\(" declarations "${text}")
    list(TRANSFORM declarations REPLACE ".*\nVELDA5_API" "VELDA5_API")
    declared_names(declarations "${declarations}")
    list(APPEND documented ${declarations})
endforeach()
expect_within("Declared without a documentation comment right before" "${declared}" "${documented}")

file(STRINGS ${EXPORTS} listed REGEX "^[a-z]")
list(REMOVE_DUPLICATES declared)

# A DLL (given OBJDUMP): its export table, and the DLLs it imports from, which must all come with Windows.
if(OBJDUMP)
    execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" table "${headers}")
    string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" exported "${table}")
    list(TRANSFORM exported REPLACE "^\\[ *[0-9]+\\] " "")
    string(REGEX MATCHALL "DLL Name: [^\n]+" imported "${headers}")
    list(TRANSFORM imported REPLACE "^DLL Name: " "")
    list(TRANSFORM imported TOLOWER)
    expect_within("Taken from a DLL that Windows lacks" "${imported}"
                  "advapi32.dll;bcrypt.dll;crypt32.dll;kernel32.dll;msvcrt.dll;rpcrt4.dll;secur32.dll;ws2_32.dll")
else()
    dynamic_symbols(exported --defined-only)
    if(EXPECT_PRIVATE)
        dynamic_symbols(imported --undefined-only)
        list(FILTER imported INCLUDE REGEX "protobuf|^curl_")
        expect_within("Taken from another library" "${imported}" "")
    endif()
endif()
expect_within("Exported but not listed" "${exported}" "${listed}")
expect_within("Listed but not exported" "${listed}" "${exported}")
expect_within("Declared but not listed" "${declared}" "${listed}")
expect_within("Listed but not declared" "${listed}" "${declared}")

# No file imports a service's file, so its name is in the library only if its descriptor is.
file(GLOB_RECURSE services RELATIVE ${CONTRACTS} ${CONTRACTS}/*Service.proto)
file(STRINGS ${LIBRARY} texts REGEX "Service\\.proto")
foreach(service IN LISTS services)
    if(NOT texts MATCHES "${service}")
        message(SEND_ERROR "The descriptor of ${service} was lost in linking")
    endif()
endforeach()
