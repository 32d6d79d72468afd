# Installs the build into a fresh DESTDIR and checks that every file is in place.
# cmake -DBUILD_DIR=<dir> -DDEST=<dir> -DPREFIX=<prefix> -DVST3_DIR=<dir> -DLV2_DIR=<dir>
#       -DCOUNTER=<path> -DRULES_DIR=<dir> -DVENDOR=<hex> -DPRODUCT=<hex> -P CheckInstall.cmake
file(REMOVE_RECURSE "${DEST}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${DEST}" ${CMAKE_COMMAND} --install "${BUILD_DIR}"
    RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed")
endif()

function(expect_file path)
    if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
        message(FATAL_ERROR "missing after install: ${path}")
    endif()
endfunction()

file(GLOB vst3_binary "${DEST}${PREFIX}/${VST3_DIR}/VornaxPlugin.vst3/Contents/*-linux/VornaxPlugin.so")
if(NOT vst3_binary)
    message(FATAL_ERROR "no VST3 binary under ${DEST}${PREFIX}/${VST3_DIR}")
endif()
expect_file("${DEST}${PREFIX}/${LV2_DIR}/VornaxPlugin.lv2/libVornaxPlugin.so")
expect_file("${DEST}${PREFIX}/${LV2_DIR}/VornaxPlugin.lv2/manifest.ttl")
expect_file("${DEST}${COUNTER}")
expect_file("${DEST}${RULES_DIR}/70-vornax.rules")

# The rule: hidraw, the IDs as four lower-case hex digits, access for the logged-in user.
foreach(id VENDOR PRODUCT)
    math(EXPR n "${${id}}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${n}" 2 -1 digits)
    string(TOLOWER "${digits}" digits)
    string(LENGTH "${digits}" length)
    math(EXPR zeros "4 - ${length}")
    string(REPEAT "0" ${zeros} pad)
    set(${id}_TEXT "${pad}${digits}")
endforeach()
file(READ "${DEST}${RULES_DIR}/70-vornax.rules" rule)
set(wanted "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"${VENDOR_TEXT}\", ATTRS{idProduct}==\"${PRODUCT_TEXT}\", TAG+=\"uaccess\"")
string(FIND "${rule}" "${wanted}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "the udev rule does not read\n${wanted}\nbut\n${rule}")
endif()
file(REMOVE_RECURSE "${DEST}")
