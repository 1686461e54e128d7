# Installs the build into a folder of its own, builds the consumer against it there, and runs what it built.
# CONFIGURE, EMULATOR and PROGRAMS are lists whose items are joined with |.

cmake_minimum_required(VERSION 3.25)

set(prefix ${WORK}/installed)
file(REMOVE_RECURSE ${WORK})

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed (${status}): ${ARGN}")
    endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
string(REPLACE "|" ";" CONFIGURE "${CONFIGURE}")
run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${WORK}/build -G Ninja -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_PREFIX_PATH=${prefix} ${CONFIGURE})
run(${CMAKE_COMMAND} --build ${WORK}/build)
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")
foreach(program IN LISTS PROGRAMS)
    run(${EMULATOR} ${WORK}/build/${program})
endforeach()
