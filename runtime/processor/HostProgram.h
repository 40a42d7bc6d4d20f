#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>

namespace orvane::dsp
{

class OrvanePresetManager;

// The program the host is shown (getCurrentProgram): the program the current settings came
// from. Edits keep it, so an edited preset never looks to the host like a program change; hosts
// answer a program change by reading every parameter back from the edit controller, which may
// not have heard of the newest values yet, and so undo them.
//
// The host is told of a program change only when the plug-in itself loads one (the editor's
// list, next and previous, a preset saved into the list). When the host chose the program or
// restored a state it already knows, and the VST3 controller takes the program from
// getCurrentProgram when it is given the state. Reports come from the message thread, never
// while a host call that moves the program runs: those calls and the reports take turns.
class HostProgram : private juce::ChangeListener
{
public:
    HostProgram (juce::AudioProcessor& processor, OrvanePresetManager& presetManager, int programCount);
    ~HostProgram() override;

    // Any thread.
    int current() const noexcept { return shown.load(); }

    // The host chose a program: shown once it loaded (load returns whether it did); a program
    // that failed to load leaves the program shown as it was, as it leaves the settings.
    template <typename Load>
    void chooseFromHost (int program, Load&& load)
    {
        const std::lock_guard lock (hostCallMutex);

        if (load() && juce::isPositiveAndBelow (program, programCount))
            shown.store (program);
    }

    // The host restores a state: afterwards the program its settings came from is shown, when
    // it is one of the host's programs; otherwise the program shown stays.
    template <typename Restore>
    void restoreFromHost (Restore&& restore)
    {
        const std::lock_guard lock (hostCallMutex);
        restore();
        showSourcePreset();
    }

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    bool showSourcePreset();

    juce::AudioProcessor& processor;
    OrvanePresetManager& presetManager;
    const int programCount;
    std::atomic<int> shown { 0 };
    std::mutex hostCallMutex;

    JUCE_DECLARE_NON_COPYABLE (HostProgram)
};

} // namespace orvane::dsp
