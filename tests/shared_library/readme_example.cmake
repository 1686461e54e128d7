# Writes the C example of README.md (README), its first ```c block, to OUTPUT, so that the build compiles it against
# the public headers and links it against the library: the example cannot fall behind them unnoticed.

cmake_minimum_required(VERSION 3.25)

file(READ ${README} text)
string(FIND "${text}" "```c\n" start)
if(start EQUAL -1)
    message(FATAL_ERROR "${README} has no ```c block")
endif()
math(EXPR start "${start} + 5")
string(SUBSTRING "${text}" ${start} -1 text)
string(FIND "${text}" "\n```" end)
if(end EQUAL -1)
    message(FATAL_ERROR "The ```c block of ${README} does not end")
endif()
string(SUBSTRING "${text}" 0 ${end} example)
file(WRITE ${OUTPUT} "${example}\n")
