# Warnings and sanitizers shared by every target of ours.
# Never -ffast-math or -ffinite-math-only: sanitising relies on isnan/isfinite.

add_library(tarn_warnings INTERFACE)
target_compile_options(tarn_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

if(TARN_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -g -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(TARN_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -g -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(NOT TARN_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown TARN_SANITIZER '${TARN_SANITIZER}' (thread, address or empty)")
endif()

if(TARN_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "The fuzzers need clang: configure with CXX=clang++ CC=clang")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -g)
    add_link_options(-fsanitize=address,undefined)
endif()
