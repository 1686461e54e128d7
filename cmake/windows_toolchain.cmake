# Cross-builds for Windows x86-64 with MinGW-w64 (its POSIX thread model, which the standard library's threads need).
# Programs that the build makes run under Wine, so CTest can run the tests here.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)

# The given prefixes hold Windows packages too, so they are searched as the compiler's own folder is.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${mingw} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VELDA5_WINE NAMES wine wine64)
if(VELDA5_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VELDA5_WINE})
endif()
