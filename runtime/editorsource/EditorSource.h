#pragma once

#include "AnalysisSnapshot.h"
#include "EditorTheme.h"
#include "ProductRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace orvane::dsp
{

// What the editor's panels read from the plug-in: the theme, the parameters they bind and their
// state, the engine's analysis snapshot and the sample rate. The processor implements it; the
// workspace and the controls panel see this alone. Message thread; the references stay valid
// while the plug-in lives.
class EditorSource
{
public:
    virtual ~EditorSource() = default;

    virtual const EditorTheme& getEditorTheme() const noexcept = 0;
    virtual const std::vector<ParameterDescriptor>& getParameterDescriptors() const noexcept = 0;
    virtual juce::AudioProcessorValueTreeState& getValueTreeState() noexcept = 0;
    virtual AnalysisSnapshot getAnalysisSnapshot() const noexcept = 0;
    virtual double getSampleRate() const noexcept = 0;
};

} // namespace orvane::dsp
