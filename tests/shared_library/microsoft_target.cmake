# Holds the headers under INCLUDE against a game built with Microsoft's compiler, for which clang's Microsoft target
# (CLANG) stands, and against MinGW-w64's gcc (MINGW_CC), which builds the library:
# - whether the game's default calling convention is the C one or vectorcall (/Gv), no function type of the headers
#   takes that default, and the caller CALLER, as C and as C++, imports the exports by their plain names (read by NM);
# - every record has the same size and alignment under both compilers, and each of its fields the same offset.
# Its files go to WORK.

cmake_minimum_required(VERSION 3.25)

if(NOT CLANG)
    message(FATAL_ERROR "This check needs clang (Debian's package clang)")
endif()
set(microsoft ${CLANG} --target=x86_64-pc-windows-msvc -ffreestanding -I${INCLUDE} -Wall -Wextra -Werror)
set(vectorcall -Xclang -fdefault-calling-conv=vectorcall)

# Fails the check, with a line for each item that CMake does not wrap.
function(report title items)
    if(items)
        list(JOIN items "\n  " lines)
        message(SEND_ERROR "${title}\n  ${lines}")
    endif()
endfunction()

file(MAKE_DIRECTORY ${WORK})
file(GLOB headers RELATIVE ${INCLUDE} ${INCLUDE}/velda5/*.h)
list(TRANSFORM headers REPLACE ".+" "#include <\\0>\n")
string(JOIN "" includes ${headers})
file(WRITE ${WORK}/headers.c "${includes}")

# Under vectorcall, a function type that no mark reaches says so in its declaration's own type, the first one quoted.
execute_process(COMMAND ${microsoft} ${vectorcall} -std=c99 -fsyntax-only -Xclang -ast-dump ${WORK}/headers.c
                OUTPUT_VARIABLE ast COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "(RecordDecl [^\n]* definition|(Function|Typedef|Field)Decl [^\n]* [A-Za-z0-9_]+ '[^'\n]*vectorcall)"
       declarations "${ast}")
set(records "")
set(record "")
set(defaults "")
foreach(declaration IN LISTS declarations)
    if(declaration MATCHES " (struct|union) ([A-Za-z][A-Za-z0-9_]*) definition$")
        set(record ${CMAKE_MATCH_2})
        list(APPEND records "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
    elseif(declaration MATCHES "^(Function|Typedef|Field)Decl .* ([A-Za-z0-9_]+) '")
        set(name ${CMAKE_MATCH_2})
        if(CMAKE_MATCH_1 STREQUAL "Field")
            set(name ${record}.${name})
        endif()
        list(APPEND defaults ${name})
    endif()
endforeach()
report("These take the game's default calling convention:" "${defaults}")

foreach(language c c++)
    foreach(default cdecl vectorcall)
        set(flags -x ${language} -std=c99)
        if(language STREQUAL "c++")
            set(flags -x ${language} -std=c++20)
        endif()
        if(default STREQUAL "vectorcall")
            list(APPEND flags ${vectorcall})
        endif()
        set(game "The caller as ${language}, with ${default} by default,")
        set(object ${WORK}/caller_${language}_${default}.obj)
        execute_process(COMMAND ${microsoft} ${flags} -c ${CALLER} -o ${object} RESULT_VARIABLE failed)
        if(failed)
            message(SEND_ERROR "${game} does not compile")
            continue()
        endif()
        execute_process(COMMAND ${NM} --undefined-only --format=just-symbols ${object}
                        OUTPUT_VARIABLE imports COMMAND_ERROR_IS_FATAL ANY)
        string(REGEX MATCHALL "[^\n]*velda5[^\n]*" imports "${imports}")
        set(plain ${imports})
        list(FILTER plain INCLUDE REGEX "^__imp_velda5_[a-z0-9_]+$")
        if(NOT imports OR NOT plain STREQUAL imports)
            report("${game} imports other names than the plain ones:" "${imports}")
        endif()
    endforeach()
endforeach()

# Microsoft's layout: clang shows each record's layout once it needs its size. Its offsets count from the outermost
# record, and a nested one lists its fields one level deeper.
set(layouts "${includes}")
foreach(record IN LISTS records)
    string(REPLACE " " "_" size_of "${record}")
    string(APPEND layouts "extern char size_of_${size_of}[sizeof(${record})];\n")
endforeach()
file(WRITE ${WORK}/layouts.c "${layouts}")
execute_process(COMMAND ${microsoft} -std=c11 -fsyntax-only -Xclang -fdump-record-layouts ${WORK}/layouts.c
                OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
# Brackets would hold list items together.
string(REPLACE "[" "<" dump "${dump}")
string(REPLACE "]" ">" dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")

# MinGW-w64 is held to it by assertions, whose texts tell Microsoft's figures.
set(asserts "${includes}")
set(unlaid ${records})
set(record "")
set(fields 0)
foreach(line IN LISTS lines)
    if(line MATCHES "^\\*\\*\\* Dumping")
        set(record "")
    elseif(line MATCHES "^ +0 \\| ((struct|union) [A-Za-z][A-Za-z0-9_]*)$")
        set(record "${CMAKE_MATCH_1}")
        string(REGEX REPLACE "^[a-z]+ " "" name "${record}")
        list(REMOVE_ITEM unlaid "${record}")
        set(path "")
    elseif(NOT record OR line STREQUAL "")
        # A nameless record's own layout, or the line between two.
    elseif(line MATCHES "^ +([0-9]+) \\| ((  )+).* ([A-Za-z_][A-Za-z0-9_]*)$")
        set(offset ${CMAKE_MATCH_1})
        set(field ${CMAKE_MATCH_4})
        string(LENGTH "${CMAKE_MATCH_2}" depth)
        math(EXPR outer "${depth} / 2 - 1")
        list(SUBLIST path 0 ${outer} path)
        list(APPEND path ${field})
        list(JOIN path . field)
        string(APPEND asserts "_Static_assert(offsetof(${record}, ${field}) == ${offset}, "
                              "\"${name}.${field} at ${offset}\");\n")
        math(EXPR fields "${fields} + 1")
    elseif(line MATCHES "^ +\\| <sizeof=([0-9]+), align=([0-9]+)>$")
        string(APPEND asserts "_Static_assert(sizeof(${record}) == ${CMAKE_MATCH_1}, "
                              "\"${name} of ${CMAKE_MATCH_1} bytes\");\n"
                              "_Static_assert(_Alignof(${record}) == ${CMAKE_MATCH_2}, "
                              "\"${name} aligned to ${CMAKE_MATCH_2}\");\n")
        set(record "")
    else()
        message(FATAL_ERROR "Cannot read this line of ${record}'s layout: ${line}")
    endif()
endforeach()
if(unlaid)
    message(SEND_ERROR "No layout was shown of ${unlaid}")
endif()
file(WRITE ${WORK}/asserts.c "${asserts}")

# The assertions hold for the compiler that they come from, and so were read right.
execute_process(COMMAND ${microsoft} -std=c11 -fsyntax-only ${WORK}/asserts.c COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${MINGW_CC} -std=c11 -fsyntax-only -fmax-errors=0 -I${INCLUDE} ${WORK}/asserts.c
                RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed)
    string(REGEX MATCHALL "static assertion failed: \"[^\"]*\"" differences "${errors}")
    if(NOT differences)
        message(FATAL_ERROR "MinGW-w64 failed on the records' layouts:\n${errors}")
    endif()
    list(TRANSFORM differences REPLACE ".*\"(.*)\"" "\\1")
    report("MinGW-w64 lays these out otherwise than Microsoft's compiler, for which they are:" "${differences}")
else()
    list(LENGTH records count)
    message(STATUS "${count} records and their ${fields} fields are laid out alike")
endif()
