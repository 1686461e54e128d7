# For the generators: reads the contracts in protoc's own text form of their descriptors, where every name is resolved
# and the layout is fixed. As CMake scripts they need no tool of their own, which a cross-build would have to compile
# for the host.

# Sets `files` to the descriptor of each contract.
function(read_contracts files)
    execute_process(
        COMMAND ${PROTOC} ${IMPORTS} --decode=google.protobuf.FileDescriptorSet Errors/ErrorCodeDesc.proto
        INPUT_FILE ${DESCRIPTORS}
        OUTPUT_VARIABLE text
        COMMAND_ERROR_IS_FATAL ANY
    )
    # These would split or join the items of a CMake list. Their escapes mean the same in a C++ literal.
    string(REPLACE ";" "\\073" text "${text}")
    string(REPLACE "[" "\\133" text "${text}")
    string(REPLACE "]" "\\135" text "${text}")
    find_blocks(blocks "${text}" "" file)
    set(${files} "${blocks}" PARENT_SCOPE)
endfunction()

# The blocks `name { ... }` that lie at the given indentation.
function(find_blocks result text indent name)
    string(REGEX MATCHALL "\n${indent}${name} {(\n${indent}  [^\n]*)*" blocks "\n${text}")
    set(${result} "${blocks}" PARENT_SCOPE)
endfunction()

# The value of the first field of this name, unquoted. That field is the block's own if it has one, as a block's
# fields precede the blocks inside it.
function(read_field result block name)
    string(REGEX MATCH " ${name}: \"?([^\n]*[^\"\n])" match "${block}")
    set(${result} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
