#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvane::dsp
{

class OrvanePresetManager;

// Keeps the host's program parameter on the plug-in's current program. Every change of the
// preset manager (a preset loaded, the preset edited, the state restored, a preset saved) is
// reported to the host as a program change, which makes the VST3 wrapper move its program
// parameter to the current program and tell the host. A host that later pushes its program
// value back then finds the program the plug-in already has, and loads nothing over an edited
// or restored state.
//
// The report always comes from the message thread and never from inside a host call: change
// messages arrive there asynchronously, also for edits made on the audio thread, and the
// wrapper ignores what it is told while it is setting a parameter or the state.
class HostProgramNotifier : private juce::ChangeListener
{
public:
    HostProgramNotifier (juce::AudioProcessor& processor, OrvanePresetManager& presetManager);
    ~HostProgramNotifier() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    juce::AudioProcessor& processor;
    OrvanePresetManager& presetManager;

    JUCE_DECLARE_NON_COPYABLE (HostProgramNotifier)
};

} // namespace orvane::dsp
