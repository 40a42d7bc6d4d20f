#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace orvane::dsp
{

class OrvanePluginProcessor;
class OrvaneWorkspaceComponent;

// The plug-in's editor until the full editor shell exists: a resizable window that holds the
// workspace and feeds it from the engine's analysis snapshot at 30 Hz.
class WorkspaceStandInEditor : public juce::AudioProcessorEditor,
                               private juce::Timer
{
public:
    static constexpr int maximumWidth = 1440;
    static constexpr int maximumHeight = 980;

    explicit WorkspaceStandInEditor (OrvanePluginProcessor& processor);
    ~WorkspaceStandInEditor() override;

    OrvaneWorkspaceComponent& getWorkspace() noexcept { return *workspace; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;

    OrvanePluginProcessor& pluginProcessor;
    std::unique_ptr<OrvaneWorkspaceComponent> workspace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkspaceStandInEditor)
};

} // namespace orvane::dsp
