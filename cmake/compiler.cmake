# How everything is compiled: the language standards, the warnings and the sanitizers.

set(CMAKE_C_STANDARD 99)
set(CMAKE_C_EXTENSIONS OFF)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

add_compile_options(
    -ffunction-sections -fdata-sections -fno-semantic-interposition
    # Assertion lines go to the backend, so their paths must not tell where the library was built.
    -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=
)

if(WIN32)
    # A program finds its DLLs beside it. Nothing that we build needs a DLL of the compiler's runtime.
    if(NOT CMAKE_RUNTIME_OUTPUT_DIRECTORY)
        set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
    endif()
    add_link_options(-static)
    add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)
endif()

set(VELDA5_SANITIZERS "" CACHE STRING "A value for -fsanitize=, or empty")
if(VELDA5_SANITIZERS)
    add_compile_options(-fsanitize=${VELDA5_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${VELDA5_SANITIZERS})
endif()

# For every target whose code we write.
add_library(velda5_warnings INTERFACE)
target_compile_options(velda5_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Werror
    $<$<COMPILE_LANGUAGE:C>:-Wstrict-prototypes>
    $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast -Woverloaded-virtual>
    # Unlike gcc, clang takes each result code's way from a protobuf enum to uint32_t for a change of sign.
    $<$<CXX_COMPILER_ID:Clang>:-Wno-sign-conversion>
)
