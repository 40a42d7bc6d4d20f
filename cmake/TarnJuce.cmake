# JUCE set-up shared by the plug-in and the headless host (each has its own JUCE build).

# Module configuration every JUCE build of ours uses. Debian's JUCE links FLAC and Ogg from the
# system, so those formats stay off (WAV is all we read and write).
set(TARN_JUCE_DEFINITIONS
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

set(TARN_JUCE_MODULES
    juce::juce_audio_basics
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_audio_utils
    juce::juce_core
    juce::juce_data_structures
    juce::juce_events
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_opengl)

# JUCE's recommended warning set on every target of ours. Builds without JUCE (the DSP alone) keep
# the basic set of TarnCompilerSettings.cmake.
target_link_libraries(tarn_warnings INTERFACE juce::juce_recommended_warning_flags)

# The plug-in's own code is built in layers, each a static library that sees only its own headers
# and those of the layers below it, so an include against the direction of the layers fails to
# compile:
#   engine <- product <- platform <- runtime <- editor
#   product <- look-and-feels; platform, look-and-feels <- parameter controls <- ui <- editor
# JUCE itself is compiled once, into the plug-in's shared code (Tarn); a layer is compiled against
# the same configuration: JUCE's headers and the plug-in's definitions, read from Tarn, which
# links the layers for their objects only and so sees none of their headers.
add_library(tarn_juce_config INTERFACE)
target_include_directories(tarn_juce_config INTERFACE $<TARGET_PROPERTY:Tarn,INCLUDE_DIRECTORIES>)
target_compile_definitions(tarn_juce_config INTERFACE $<TARGET_PROPERTY:Tarn,COMPILE_DEFINITIONS>)
# The JUCE objects the layers call are in Tarn, which links the layers: the static libraries
# depend on each other, and the linker takes Tarn again after them.
target_link_libraries(tarn_juce_config INTERFACE juce::juce_recommended_config_flags $<LINK_ONLY:Tarn>)

# tarn_add_layer(<target> [USES <layers and libraries below>...]): a layer of the plug-in's code.
function(tarn_add_layer target)
    cmake_parse_arguments(ARG "" "" "USES" ${ARGN})
    add_library(${target} STATIC)
    target_link_libraries(${target} PUBLIC ${ARG_USES} PRIVATE tarn_juce_config tarn_warnings)
endfunction()

# tarn_add_layer_sources(<target> <source>...): sources of the calling folder for a layer, which
# offers the folder's headers to the layers above.
function(tarn_add_layer_sources target)
    target_sources(${target} PRIVATE ${ARGN})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
