# Holds the library's includes to its layers: every #include "..." of one of our own files points to the same layer or
# one below it, and the folders of one layer include each other without a cycle. A lower layer that must reach up is
# handed an interface or a callable instead.
#
#     cmake -DROOT=<the tree> -P check_layers.cmake
#
# It reads source/ and include/ below ROOT, and fails on a file that no layer claims, so that a new folder is placed.
# An include that names none of our files (a system header, a generated contract) is not ours to check.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
    message(FATAL_ERROR "usage: cmake -DROOT=<the tree> -P check_layers.cmake")
endif()

# From the top down: a pattern for the file's path below ROOT, and its layer; the first that matches holds. Folders of
# one layer may include each other, as long as no two of them do so both ways round.
set(layers
    "^source/exports/"                                              exports
    "^include/velda5/"                                              public_headers
    "^source/quill[^/]*$"                                           frame
    # The session kinds assemble the components; their headers are what the components know of their owner.
    "^source/quill_session/quill_auth_session_(client|kova|server)\\.cpp$" session_kinds
    "^source/quill_session/component_[^/]+/"                        components
    "^source/quill_signaling/"                                      components
    "^source/quill_utility/"                                        components
    "^source/quill_session/[^/]+$"                                  session_base
    "^source/http_client/"                                          http_client
    "^source/grpc_light/"                                           grpc_light
    "^source/quill_facts/"                                          facts_and_telemetry
    "^source/quill_telemetry2/"                                     facts_and_telemetry
    "^source/quill_data_types/"                                     data_types
    "^include/quill_data_types/"                                    data_types
    "^source/quill_os/"                                             os
    "^source/velda_faces/"                                          contracts
)
set(order exports public_headers frame session_kinds components session_base http_client grpc_light
          facts_and_telemetry data_types os contracts)

# Sets <out> to the layer of <path>, and <node> to the unit of the cycle check: its folder, or its layer's name where
# one folder holds two layers.
function(classify path out node)
    set(rules ${layers})
    while(rules)
        list(POP_FRONT rules pattern layer)
        if(path MATCHES "${pattern}")
            list(FIND order ${layer} rank)
            set(${out} ${rank} PARENT_SCOPE)
            get_filename_component(folder "${path}" DIRECTORY)
            if(layer STREQUAL "session_kinds")
                set(folder "${folder} (session kinds)")
            endif()
            set(${node} "${folder}" PARENT_SCOPE)
            return()
        endif()
    endwhile()
    set(${out} -1 PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/source/*.h" "${ROOT}/source/*.cpp" "${ROOT}/source/*.c"
     "${ROOT}/include/*.h")
list(SORT files)

set(faults "")
set(nodes "")
foreach(file IN LISTS files)
    classify("${file}" rank node)
    if(rank EQUAL -1)
        list(APPEND faults "${file}: no layer claims this file (place its folder in check_layers.cmake)")
        continue()
    endif()
    get_filename_component(own_folder "${file}" DIRECTORY)
    file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
        # As the compiler looks: beside the file, then in the library's include folders.
        set(target "")
        foreach(candidate "${own_folder}/${included}" "source/${included}" "include/${included}")
            if(EXISTS "${ROOT}/${candidate}")
                cmake_path(NORMAL_PATH candidate OUTPUT_VARIABLE target)
                break()
            endif()
        endforeach()
        if(NOT target)
            continue()
        endif()
        classify("${target}" target_rank target_node)
        if(target_rank EQUAL -1)
            continue()
        endif()
        if(target_rank LESS rank)
            list(GET order ${rank} layer)
            list(GET order ${target_rank} target_layer)
            list(APPEND faults "${file}: includes ${target}, which points up from ${layer} to ${target_layer}")
        elseif(target_rank EQUAL rank AND NOT node STREQUAL target_node)
            # An edge of the cycle check, between two folders of one layer.
            string(MAKE_C_IDENTIFIER "${node}" key)
            list(APPEND "edges_${key}" "${target_node}")
            list(REMOVE_DUPLICATES "edges_${key}")
            list(APPEND nodes "${node}" "${target_node}")
        endif()
    endforeach()
endforeach()

# Takes away, again and again, each folder that includes no folder still left; what remains lies on a cycle or leads
# into one.
list(REMOVE_DUPLICATES nodes)
set(left ${nodes})
set(removed TRUE)
while(removed)
    set(removed FALSE)
    foreach(node IN LISTS left)
        string(MAKE_C_IDENTIFIER "${node}" key)
        set(blocked FALSE)
        foreach(next IN LISTS "edges_${key}")
            if(next IN_LIST left)
                set(blocked TRUE)
                break()
            endif()
        endforeach()
        if(NOT blocked)
            list(REMOVE_ITEM left "${node}")
            set(removed TRUE)
        endif()
    endforeach()
endwhile()
foreach(node IN LISTS left)
    string(MAKE_C_IDENTIFIER "${node}" key)
    set(within "")
    foreach(next IN LISTS "edges_${key}")
        if(next IN_LIST left)
            list(APPEND within "${next}")
        endif()
    endforeach()
    list(JOIN within ", " within)
    list(APPEND faults "${node}: includes ${within} in a cycle of folders")
endforeach()

if(faults)
    foreach(fault IN LISTS faults)
        message(NOTICE "${fault}")
    endforeach()
    list(LENGTH faults count)
    message(FATAL_ERROR "${count} faults in the layers of the includes")
endif()
list(LENGTH files count)
message(STATUS "The includes of ${count} files point down their layers.")
