# Generates and compiles the contracts: X.pb.h for every X.proto, and X.stub.h for every one named *Service.proto.

set(VELDA5_CONTRACT_ROOT ${PROJECT_SOURCE_DIR}/source/velda_faces/grpc)
set(generated ${PROJECT_BINARY_DIR}/generated/contracts)
set(stub_generator ${CMAKE_CURRENT_LIST_DIR}/generate_stubs.cmake)
set(text_generator ${CMAKE_CURRENT_LIST_DIR}/generate_error_texts.cmake)

file(GLOB_RECURSE contracts CONFIGURE_DEPENDS RELATIVE ${VELDA5_CONTRACT_ROOT} ${VELDA5_CONTRACT_ROOT}/*.proto)
list(TRANSFORM contracts PREPEND ${VELDA5_CONTRACT_ROOT}/ OUTPUT_VARIABLE contract_paths)

set(generated_files ${generated}/QuillErrorCode.texts.h)
foreach(contract IN LISTS contracts)
    string(REGEX REPLACE "\\.proto$" "" stem ${contract})
    list(APPEND generated_files ${generated}/${stem}.pb.h ${generated}/${stem}.pb.cc)
    if(stem MATCHES "Service$")
        list(APPEND generated_files ${generated}/${stem}.stub.h)
    endif()
endforeach()

get_target_property(imports protobuf::libprotobuf INTERFACE_INCLUDE_DIRECTORIES)
list(PREPEND imports ${VELDA5_CONTRACT_ROOT})
list(TRANSFORM imports PREPEND -I)
list(JOIN imports $<SEMICOLON> import_list)
set(run_generator ${CMAKE_COMMAND} -DPROTOC=${VELDA5_PROTOC} -DIMPORTS=${import_list}
                  -DDESCRIPTORS=${generated}/descriptors.bin -DOUTPUT=${generated} -P)

file(MAKE_DIRECTORY ${generated})
add_custom_command(
    OUTPUT ${generated_files}
    COMMAND ${VELDA5_PROTOC} ${imports} --cpp_out=${generated} --descriptor_set_out=${generated}/descriptors.bin
            ${contracts}
    COMMAND ${run_generator} ${stub_generator}
    COMMAND ${run_generator} ${text_generator}
    DEPENDS ${contract_paths} ${stub_generator} ${text_generator} ${CMAKE_CURRENT_LIST_DIR}/descriptors.cmake
    WORKING_DIRECTORY ${VELDA5_CONTRACT_ROOT}
    COMMENT "Generating the contracts and their stubs"
    VERBATIM
)

# Objects and not an archive: no code refers to a file that only declares a service, so a linker would leave it out,
# and with it the version that sign-in announces.
add_library(velda5_contracts OBJECT ${generated_files})
target_include_directories(velda5_contracts SYSTEM PUBLIC ${generated})
target_link_libraries(velda5_contracts PUBLIC protobuf::libprotobuf)
target_sources(velda5_contracts INTERFACE $<TARGET_OBJECTS:velda5_contracts>)
