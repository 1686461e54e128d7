# Finds the dependencies, from whichever package manager. scripts/dependencies builds the private, static ones.

find_package(Threads REQUIRED)
# On Windows zlib would otherwise come as a DLL that Windows does not have.
set(ZLIB_USE_STATIC_LIBS ${WIN32})
find_package(ZLIB REQUIRED)
find_package(CURL 7.85 REQUIRED)

# Protobuf's own package knows what it links; Debian's comes without one.
find_package(Protobuf CONFIG QUIET)
if(NOT Protobuf_FOUND)
    find_package(Protobuf MODULE REQUIRED)
endif()

if(NOT VELDA5_PROTOC AND TARGET protobuf::protoc AND NOT CMAKE_CROSSCOMPILING)
    get_target_property(VELDA5_PROTOC protobuf::protoc LOCATION)
else()
    find_program(VELDA5_PROTOC protoc REQUIRED)
endif()

get_target_property(protobuf_library protobuf::libprotobuf LOCATION)
if(protobuf_library MATCHES "\\${CMAKE_STATIC_LIBRARY_SUFFIX}$")
    set(VELDA5_PROTOBUF_IS_PRIVATE ON)
else()
    set(VELDA5_PROTOBUF_IS_PRIVATE OFF)
    message(WARNING "Protobuf is a shared library, so this build can clash with a game that has its own, and "
                    "cannot be loaded a second time. Ship a build against the static one of scripts/dependencies.")
endif()
