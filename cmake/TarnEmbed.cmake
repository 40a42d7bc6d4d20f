# Embeds files into a static library with the assembler's .incbin, so large images cost no
# compile time.
#
# tarn_embed_files(<target>
#     SYMBOL_PREFIX <prefix>
#     FILES <name> <path> [<name> <path> ...])
#
# For each name the library defines <prefix>_<name>_data (const unsigned char[], followed by
# one zero byte) and <prefix>_<name>_size (std::size_t). Names must be C identifiers.
#
# It also writes "<target>_embedded.inc" into the current binary folder (added to the target's
# private include path): one line TARN_EMBEDDED_FILE(<name>, <prefix>_<name>) per file, in the
# order given, for C++ code to build its index from.
#
# The files are listed as sources of the target too, so when they are outputs of an
# add_custom_command in the same folder the target runs that command first, and the assembled
# object is rebuilt whenever one of them changes.
function(tarn_embed_files target)
    cmake_parse_arguments(ARG "" "SYMBOL_PREFIX" "FILES" ${ARGN})
    list(LENGTH ARG_FILES count)
    math(EXPR odd "${count} % 2")
    if(odd OR count EQUAL 0)
        message(FATAL_ERROR "tarn_embed_files: FILES takes name/path pairs")
    endif()
    if(NOT ARG_SYMBOL_PREFIX)
        message(FATAL_ERROR "tarn_embed_files: SYMBOL_PREFIX is required")
    endif()

    set(asm "${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded.S")
    set(index "${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded.inc")
    set(text "")
    set(index_text "")
    set(paths "")
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET ARG_FILES ${i} name)
        list(GET ARG_FILES ${j} path)
        if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
            message(FATAL_ERROR "tarn_embed_files: '${name}' is not a C identifier")
        endif()
        if(NOT IS_ABSOLUTE "${path}")
            set(path "${CMAKE_CURRENT_SOURCE_DIR}/${path}")
        endif()
        list(APPEND paths "${path}")
        set(symbol "${ARG_SYMBOL_PREFIX}_${name}")
        string(APPEND text
            "    .section .rodata.${symbol},\"a\"\n"
            "    .global ${symbol}_data\n"
            "    .type ${symbol}_data, @object\n"
            "    .balign 16\n"
            "${symbol}_data:\n"
            "    .incbin \"${path}\"\n"
            "${symbol}_end:\n"
            "    .byte 0\n"
            "    .size ${symbol}_data, . - ${symbol}_data\n"
            "    .global ${symbol}_size\n"
            "    .type ${symbol}_size, @object\n"
            "    .balign 8\n"
            "${symbol}_size:\n"
            "    .quad ${symbol}_end - ${symbol}_data\n"
            "    .size ${symbol}_size, 8\n\n")
        string(APPEND index_text "TARN_EMBEDDED_FILE(${name}, ${symbol})\n")
    endforeach()
    string(APPEND text "    .section .note.GNU-stack,\"\",@progbits\n")
    file(GENERATE OUTPUT "${asm}" CONTENT "${text}")
    file(GENERATE OUTPUT "${index}" CONTENT "${index_text}")

    target_sources(${target} PRIVATE "${asm}" ${paths})
    target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}")
    set_source_files_properties(${paths} PROPERTIES HEADER_FILE_ONLY ON)
    set_source_files_properties("${asm}" PROPERTIES
        LANGUAGE ASM
        OBJECT_DEPENDS "${paths}")
endfunction()
