# Holds the tests and the example against the list of exports (EXPORTS): each export must be called there, or handed
# on as a function to a table of cases, somewhere under ROOT's tests/ or examples/, outside the misuse table.

cmake_minimum_required(VERSION 3.25)

file(GLOB_RECURSE sources ${ROOT}/tests/*.c ${ROOT}/tests/*.cpp ${ROOT}/tests/*.h ${ROOT}/examples/*.c)
# The misuse table calls every export with nulls and foreign handles alone, which shows none of them at work.
list(FILTER sources EXCLUDE REGEX "/tests/exports/misuse_test\\.cpp$")
set(code "")
foreach(source IN LISTS sources)
    file(READ ${source} text)
    # Comments do not count.
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
    string(APPEND code "${text}\n")
endforeach()

file(STRINGS ${EXPORTS} listed REGEX "^[a-z]")
set(unreached "")
foreach(name IN LISTS listed)
    if(NOT code MATCHES "[^A-Za-z0-9_]${name}[ \t\n]*[(,}]")
        list(APPEND unreached ${name})
    endif()
endforeach()
if(unreached)
    message(SEND_ERROR "Reached by no test and not by the example: ${unreached}")
endif()
