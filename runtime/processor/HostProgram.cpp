#include "HostProgram.h"

#include "OrvanePresetManager.h"

namespace orvane::dsp
{

HostProgram::HostProgram (juce::AudioProcessor& processorToReport, OrvanePresetManager& manager, int count)
    : processor (processorToReport), presetManager (manager), programCount (std::max (1, count))
{
    presetManager.addChangeListener (this);
}

HostProgram::~HostProgram()
{
    presetManager.removeChangeListener (this);
}

// True when the program shown moved.
bool HostProgram::showSourcePreset()
{
    const auto source = presetManager.getSourcePresetIndex();

    if (! juce::isPositiveAndBelow (source, programCount) || source == shown.load())
        return false;

    shown.store (source);
    return true;
}

// Every change of the preset manager arrives here, later and on the message thread; only a
// program the plug-in loaded by itself moves the program shown. The wrapper compares what it is
// told with its own program parameter, so the report is made outside the lock.
void HostProgram::changeListenerCallback (juce::ChangeBroadcaster*)
{
    bool moved = false;

    {
        const std::lock_guard lock (hostCallMutex);
        moved = showSourcePreset();
    }

    if (moved)
        processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

} // namespace orvane::dsp
