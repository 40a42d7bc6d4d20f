#pragma once

#include "AnalysisSnapshot.h"
#include "EditorTheme.h"
#include "ProductRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace orvane::dsp
{

// What the editor's panels read from the plug-in: the theme, the parameters they attach to and
// their values, the engine's analysis snapshot and the sample rate. The processor implements it;
// the workspace and the controls panel see this alone, not the parameter tree nor, through it,
// the processor. Message thread; the pointers and references stay valid while the plug-in lives.
class EditorSource
{
public:
    virtual ~EditorSource() = default;

    virtual const EditorTheme& getEditorTheme() const noexcept = 0;
    virtual const std::vector<ParameterDescriptor>& getParameterDescriptors() const noexcept = 0;

    // The parameter with this ID, or nullptr. JUCE's parameter attachments need this alone (the
    // plug-in keeps no undo manager for its parameters).
    virtual juce::RangedAudioParameter* findParameter (const juce::String& id) const noexcept = 0;

    // That parameter's present value in its own units, as the audio thread reads it; nullptr for
    // an unknown ID.
    virtual const std::atomic<float>* findParameterValue (const juce::String& id) const noexcept = 0;

    virtual AnalysisSnapshot getAnalysisSnapshot() const noexcept = 0;

    // The rate the plug-in processes at, which the snapshot's spectra are measured at.
    virtual double getProcessingSampleRate() const noexcept = 0;
};

} // namespace orvane::dsp
