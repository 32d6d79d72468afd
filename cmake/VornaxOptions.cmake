# Project-wide compile options: warnings for our own targets and the sanitizer switch.

add_library(vornax_warnings INTERFACE)
add_library(Vornax::warnings ALIAS vornax_warnings)
target_compile_options(vornax_warnings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-unused-parameter)

if(VORNAX_SANITIZE)
    string(REPLACE "," ";" _vornax_sanitizers "${VORNAX_SANITIZE}")
    foreach(_s IN LISTS _vornax_sanitizers)
        add_compile_options(-fsanitize=${_s})
        add_link_options(-fsanitize=${_s})
    endforeach()
    add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=undefined)
endif()
