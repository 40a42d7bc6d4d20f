# JUCE set-up shared by the plug-in, the tests and the headless host.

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

# JUCE compiled once into a static library for the programs that are not the plug-in: the
# tests (which compile the runtime's sources against it) and the headless host, which also
# hosts VST3 plug-ins.
add_library(tarn_juce STATIC)
target_link_libraries(tarn_juce
    PRIVATE ${TARN_JUCE_MODULES}
    PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS juce::juce_recommended_config_flags)
# The tests drive timers and change messages with MessageManager::runDispatchLoopUntil, which
# exists only where modal loops are permitted; the plug-in keeps JUCE's default (off).
target_compile_definitions(tarn_juce PUBLIC
    ${TARN_JUCE_DEFINITIONS}
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_STANDALONE_APPLICATION=1)
_juce_get_module_definitions(tarn_juce ON tarn_juce_module_definitions)
target_compile_definitions(tarn_juce INTERFACE ${tarn_juce_module_definitions})
target_include_directories(tarn_juce INTERFACE $<TARGET_PROPERTY:tarn_juce,INCLUDE_DIRECTORIES>)
