# cmake --install: the plug-in bundles in the standard folders, the udev rule for the unit.
# The instance counter installs itself to its fixed path (platform/).

set(VORNAX_VST3_INSTALL_DIR "lib/vst3" CACHE STRING "Where the VST3 bundle is installed (relative: under the prefix)")
set(VORNAX_LV2_INSTALL_DIR "lib/lv2" CACHE STRING "Where the LV2 bundle is installed (relative: under the prefix)")
set(VORNAX_UDEV_RULES_DIR "/etc/udev/rules.d" CACHE PATH "Where the udev rule for the unit is installed")

foreach(format VST3 LV2)
    install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:VornaxPlugin_${format},JUCE_PLUGIN_ARTEFACT_FILE>>"
        DESTINATION "${VORNAX_${format}_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
endforeach()

# The rule names the IDs as udev shows them: four lower-case hex digits.
function(vornax_udev_id out value)
    math(EXPR number "${value}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${number}" 2 -1 digits)
    string(TOLOWER "${digits}" digits)
    string(LENGTH "${digits}" length)
    while(length LESS 4)
        string(PREPEND digits "0")
        math(EXPR length "${length} + 1")
    endwhile()
    set(${out} "${digits}" PARENT_SCOPE)
endfunction()
vornax_udev_id(VORNAX_UDEV_VENDOR "${VORNAX_HID_VENDOR_ID}")
vornax_udev_id(VORNAX_UDEV_PRODUCT "${VORNAX_HID_PRODUCT_ID}")
configure_file("${PROJECT_SOURCE_DIR}/platform/udev/70-vornax.rules.in" "${PROJECT_BINARY_DIR}/udev/70-vornax.rules" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/udev/70-vornax.rules" DESTINATION "${VORNAX_UDEV_RULES_DIR}")
