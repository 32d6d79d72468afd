# Project-wide compile options: warnings for our own targets and the sanitizer switch.

add_library(vornax_warnings INTERFACE)
add_library(Vornax::warnings ALIAS vornax_warnings)
target_compile_options(vornax_warnings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-unused-parameter)

option(VORNAX_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(VORNAX_FUZZ)
    # Everything the fuzzers run is instrumented for coverage and checked by the sanitizers.
    if(NOT VORNAX_SANITIZE)
        set(VORNAX_SANITIZE "address,undefined")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(VORNAX_SANITIZE)
    string(REPLACE "," ";" _vornax_sanitizers "${VORNAX_SANITIZE}")
    foreach(_s IN LISTS _vornax_sanitizers)
        add_compile_options(-fsanitize=${_s})
        add_link_options(-fsanitize=${_s})
    endforeach()
    add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=undefined)
endif()
