#include "HostProgramNotifier.h"

#include "OrvanePresetManager.h"

namespace orvane::dsp
{

HostProgramNotifier::HostProgramNotifier (juce::AudioProcessor& processorToReport, OrvanePresetManager& manager)
    : processor (processorToReport), presetManager (manager)
{
    presetManager.addChangeListener (this);
}

HostProgramNotifier::~HostProgramNotifier()
{
    presetManager.removeChangeListener (this);
}

// The wrapper compares the program it shows the host with getCurrentProgram and moves it only
// when they differ, so reporting every change costs a comparison when nothing moved.
void HostProgramNotifier::changeListenerCallback (juce::ChangeBroadcaster*)
{
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

} // namespace orvane::dsp
