# Writes the stub header of every contract that declares a service (see source/velda_faces/method.h).

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/descriptors.cmake)

read_contracts(files)
foreach(file IN LISTS files)
    find_blocks(services "${file}" "  " service)
    if(NOT services)
        continue()
    endif()

    read_field(contract "${file}" name)
    read_field(package "${file}" package)
    if(NOT contract MATCHES "^(.*Service)\\.proto$")
        message(FATAL_ERROR "${contract} declares a service, so its name must end in Service.proto")
    endif()
    set(stem ${CMAKE_MATCH_1})

    set(stubs "")
    foreach(service IN LISTS services)
        read_field(service_name "${service}" name)
        string(APPEND stubs "struct ${service_name}\n{\n"
                            "    static constexpr std::string_view SERVICE_NAME = \"${package}.${service_name}\";\n")

        find_blocks(methods "${service}" "    " method)
        foreach(method IN LISTS methods)
            read_field(name "${method}" name)
            read_field(request "${method}" input_type)
            read_field(response "${method}" output_type)
            string(REPLACE "." "::" types "${request}, ${response}")
            string(APPEND stubs "\n    static constexpr ::Quill::Method<${types}>\n"
                                "        ${name}{\"/${package}.${service_name}/${name}\"};\n")
        endforeach()
        string(APPEND stubs "};\n\n")
    endforeach()

    string(REPLACE "." "::" namespace ${package})
    file(WRITE ${OUTPUT}/${stem}.stub.h
        "// Generated from ${contract}. Do not edit.\n\n#pragma once\n\n"
        "#include \"${stem}.pb.h\"\n#include \"velda_faces/method.h\"\n\n"
        "namespace ${namespace} {\n\n${stubs}} // namespace ${namespace}\n"
    )
endforeach()
