# JUCE settings shared by every target that uses JUCE.

# Compile definitions every JUCE target of ours uses: no network, no web view, no codecs we do not need.
add_library(vornax_juce_options INTERFACE)
add_library(Vornax::juce_options ALIAS vornax_juce_options)
target_compile_definitions(vornax_juce_options INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
target_link_libraries(vornax_juce_options INTERFACE
    juce::juce_recommended_config_flags)

# A static library holding JUCE's plug-in hosting once, shared by the render tool, the
# end-to-end tests and the other command-line tools.
add_library(vornax_juce_host STATIC)
add_library(Vornax::juce_host ALIAS vornax_juce_host)
target_link_libraries(vornax_juce_host
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_utils
        juce::juce_gui_basics
    PUBLIC
        vornax_juce_options
        # Debian's JUCE decodes images with the system libraries.
        png jpeg z)
target_compile_definitions(vornax_juce_host PUBLIC
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_USE_XRANDR=0)
# Consumers see the same module headers and definitions the library was built with.
target_include_directories(vornax_juce_host INTERFACE
    $<TARGET_PROPERTY:vornax_juce_host,INCLUDE_DIRECTORIES>)
target_compile_definitions(vornax_juce_host INTERFACE
    $<TARGET_PROPERTY:vornax_juce_host,COMPILE_DEFINITIONS>)
set_target_properties(vornax_juce_host PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
