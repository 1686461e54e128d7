# The library as a game on Windows sees it, under Wine. The checks that need the local backend run a Linux build's
# (VELDA5_BACKEND), which serves on the loopback address that the programs under Wine reach.

set(VELDA5_BACKEND "" CACHE FILEPATH "The local backend of a Linux build, for the checks that need one")

velda5_add_loading_programs(windows)
add_test(NAME SharedLibrary.EndsItselfWhenUnloaded COMMAND velda5_unloading $<TARGET_FILE_NAME:velda5>)
add_test(NAME SharedLibrary.AFunctionOfTwoNamesIsOneFunction COMMAND velda5_second_names $<TARGET_FILE_NAME:velda5>)

# At its end the system stops the other threads wherever they are, which may be in a frame.
add_executable(velda5_exiting_thread exiting_thread.c)
target_link_libraries(velda5_exiting_thread PRIVATE velda5::velda5 velda5_warnings)
add_test(NAME SharedLibrary.AnyThreadMayEndTheProcess COMMAND velda5_exiting_thread)

add_test(NAME SharedLibrary.ExportsItsHeadersAndImportsOnlyWhatWindowsHas COMMAND ${CMAKE_COMMAND}
    -DLIBRARY=$<TARGET_FILE:velda5>
    -DHEADERS=${PROJECT_SOURCE_DIR}/include/velda5
    -DEXPORTS=${PROJECT_SOURCE_DIR}/source/exports/exports.txt
    -DCONTRACTS=${VELDA5_CONTRACT_ROOT}
    -DOBJDUMP=${CMAKE_OBJDUMP}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/check_binary.cmake
)

# A game of Microsoft's compiler, whatever its default calling convention, calls the library as the library expects and
# sees its records as MinGW-w64 does. clang's Microsoft target stands for that compiler.
find_program(VELDA5_CLANG clang)
add_test(NAME SharedLibrary.AGameOfMicrosoftsCompilerUnderAnyDefaultCallsItAndSeesTheSameRecords COMMAND ${CMAKE_COMMAND}
    -DCLANG=${VELDA5_CLANG}
    -DMINGW_CC=${CMAKE_C_COMPILER}
    -DNM=${CMAKE_NM}
    -DINCLUDE=${PROJECT_SOURCE_DIR}/include
    -DCALLER=${CMAKE_CURRENT_SOURCE_DIR}/microsoft_caller.c
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/microsoft_target
    -P ${CMAKE_CURRENT_SOURCE_DIR}/microsoft_target.cmake
)

if(NOT VELDA5_BACKEND OR NOT VELDA5_ENVIRONMENT_OVERRIDES)
    return()
endif()

# A command for expect_output.cmake, whose words are joined with |.
function(velda5_add_output_test name expected)
    list(JOIN ARGN | command)
    add_test(NAME ${name} COMMAND ${VELDA5_BACKEND} ${CMAKE_COMMAND} -DCOMMAND=${command} -DEXPECT=${expected}
                                  -P ${CMAKE_CURRENT_SOURCE_DIR}/expect_output.cmake)
endfunction()

set(wine ${CMAKE_CROSSCOMPILING_EMULATOR})
add_test(NAME SharedLibrary.TheExampleGamePlaysThrough COMMAND ${VELDA5_BACKEND} ${wine} $<TARGET_FILE:velda5_example>)
velda5_add_dedicated_server_tests(${VELDA5_BACKEND} ${wine})
# Wine's TLS on its own would take any certificate.
velda5_add_output_test(SharedLibrary.RefusesABackendThatNoTrustedCertificateVouchesFor
    "Signing in failed with 13 .*SSL peer certificate" env -u VELDA5_CA_FILE -- ${wine} $<TARGET_FILE:velda5_example>)
set_tests_properties(SharedLibrary.RefusesABackendThatNoTrustedCertificateVouchesFor PROPERTIES ENVIRONMENT FAILS=1)
# The system may end the HTTP thread in the middle of its turn at an exit, which then cannot send the facts: a few exits
# in a row tell that from one that never sends them.
foreach(exit FromMain FromACallback)
    add_test(NAME SharedLibrary.FlushesWithCallsInFlightWhenUnloadedAndAtAnExit${exit}
        COMMAND ${VELDA5_BACKEND} ${CMAKE_COMMAND}
                "-DCOMMAND=${wine}|$<TARGET_FILE:velda5_leaving_online>|$<TARGET_FILE_NAME:velda5>|${exit}" -DRUNS=5
                -P ${CMAKE_CURRENT_SOURCE_DIR}/leavings.cmake)
endforeach()

# A game that unloads the library while handshakes are in flight, and goes on. The system may keep the HTTP thread from
# stopping for as long as the unload runs, which only many runs side by side show: VELDA5_REPEAT_RUNS sets how many.
add_executable(velda5_unloading_in_flight unloading_in_flight.c answers.c loader_windows.c)
target_include_directories(velda5_unloading_in_flight PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(velda5_unloading_in_flight PRIVATE velda5_warnings)
add_dependencies(velda5_unloading_in_flight velda5)
add_test(NAME SharedLibrary.AGameGoesOnAfterUnloadingItWithHandshakesInFlightAndLoadsItAgain
    COMMAND ${VELDA5_BACKEND} ${CMAKE_COMMAND} "-DCOMMAND=${wine}|$<TARGET_FILE:velda5_unloading_in_flight>|$<TARGET_FILE_NAME:velda5>"
            -DRUNS=24 -DPARALLEL=8 "-DCOUNT=abandoned|a stalled unload" -P ${CMAKE_CURRENT_SOURCE_DIR}/repeat.cmake)
set_tests_properties(SharedLibrary.AGameGoesOnAfterUnloadingItWithHandshakesInFlightAndLoadsItAgain
    PROPERTIES TIMEOUT 600 PROCESSORS 8)
