# Embeds files into a static library with the assembler's .incbin, so large images cost no
# compile time. The object is rebuilt whenever one of the embedded files changes.
#
# tarn_embed_files(<target>
#     SYMBOL_PREFIX <prefix>
#     FILES <name> <path> [<name> <path> ...])
#
# For each name the library defines <prefix>_<name>_data (const unsigned char[]) and
# <prefix>_<name>_size (std::size_t). Names must be C identifiers.
function(tarn_embed_files target)
    cmake_parse_arguments(ARG "" "SYMBOL_PREFIX" "FILES" ${ARGN})
    list(LENGTH ARG_FILES count)
    math(EXPR odd "${count} % 2")
    if(odd OR count EQUAL 0)
        message(FATAL_ERROR "tarn_embed_files: FILES takes name/path pairs")
    endif()

    set(asm "${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded.S")
    set(text "")
    set(paths "")
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET ARG_FILES ${i} name)
        list(GET ARG_FILES ${j} path)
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
            "    .global ${symbol}_size\n"
            "    .type ${symbol}_size, @object\n"
            "    .balign 8\n"
            "${symbol}_size:\n"
            "    .quad ${symbol}_end - ${symbol}_data\n\n")
    endforeach()
    string(APPEND text "    .section .note.GNU-stack,\"\",@progbits\n")
    file(GENERATE OUTPUT "${asm}" CONTENT "${text}")

    target_sources(${target} PRIVATE "${asm}")
    set_source_files_properties("${asm}" PROPERTIES
        LANGUAGE ASM
        OBJECT_DEPENDS "${paths}")
endfunction()
