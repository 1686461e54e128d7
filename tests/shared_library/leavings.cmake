# Runs COMMAND, whose words are joined with |, RUNS times one after another: a game that leaves the library twice in
# each run, first by an unload and then by an exit, with "unloaded" on its standard error stream in between. Each run
# must end with status 0, and each leaving must send the facts ("uploaded after the flush") or abandon the library:
# the unload for any reason, and the exit only because the system has ended the HTTP thread in the middle of its turn,
# which is rare while no large body is sending. So at least one exit must send them. A run whose unload abandoned the
# library does not exit through it ("no exit").

cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" COMMAND "${COMMAND}")
set(MID_TURN "abandoned: the system has ended the HTTP thread in the middle of its turn")

set(problems "")
set(delivered 0)
set(ended_mid_turn 0)
set(without_exit 0)
foreach(run RANGE 1 ${RUNS})
    execute_process(COMMAND ${COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output
                    INPUT_FILE /dev/null)
    message("${output}")
    string(FIND "${output}" "unloaded\n" middle)
    if(NOT status EQUAL 0 OR middle EQUAL -1)
        list(APPEND problems "run ${run} ended with ${status}, unloaded at ${middle}")
        continue()
    endif()
    string(SUBSTRING "${output}" 0 ${middle} unload)
    string(SUBSTRING "${output}" ${middle} -1 exit)
    if(NOT unload MATCHES "uploaded after the flush|abandoned")
        list(APPEND problems "the unload of run ${run} neither sent the facts nor abandoned the library")
    endif()
    if(exit MATCHES "no exit")
        math(EXPR without_exit "${without_exit} + 1")
    elseif(exit MATCHES "uploaded after the flush")
        math(EXPR delivered "${delivered} + 1")
    elseif(exit MATCHES "${MID_TURN}")
        math(EXPR ended_mid_turn "${ended_mid_turn} + 1")
    else()
        list(APPEND problems "the exit of run ${run} neither sent the facts nor found the HTTP thread ended mid-turn")
    endif()
endforeach()

message("Of ${RUNS} exits, ${delivered} sent the facts, ${ended_mid_turn} found the HTTP thread ended mid-turn, and "
        "${without_exit} did not happen for an abandoned unload")
if(delivered EQUAL 0)
    list(APPEND problems "no exit sent the facts")
endif()
if(problems)
    list(JOIN problems "\n" problems)
    message(FATAL_ERROR "${problems}")
endif()
