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
