# Runs COMMAND, whose words are joined with |, and passes if it ends with status 0 (or, when the environment variable
# FAILS is set, with any other) and its output matches EXPECT.

cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" COMMAND "${COMMAND}")
set(FAILS "$ENV{FAILS}")
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output
                INPUT_FILE /dev/null)
message("${output}")
if(FAILS AND status EQUAL 0)
    message(FATAL_ERROR "It succeeded, and should have failed")
elseif(NOT FAILS AND NOT status EQUAL 0)
    message(FATAL_ERROR "It ended with ${status}")
endif()
if(NOT output MATCHES "${EXPECT}")
    message(FATAL_ERROR "Its output does not match ${EXPECT}")
endif()
