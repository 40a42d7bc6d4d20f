#pragma once

#include "PresetDocument.h"
#include "ProductRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace orvane::dsp
{

class OrvaneSessionLog;

// The preset list (factory presets, then the user's preset files), the current preset and
// payload, and the operations on them. Failures return false with an English error text.
class OrvanePresetManager : public juce::ChangeBroadcaster,
                            public juce::AudioProcessorValueTreeState::Listener
{
public:
    OrvanePresetManager (juce::AudioProcessorValueTreeState& parameterState,
                         ProductDescriptor descriptor,
                         std::vector<ParameterDescriptor> parameterDescriptors,
                         std::vector<FactoryPreset> factoryPresets,
                         std::map<std::string, std::string> payloadDefaults,
                         OrvaneSessionLog* sessionLog);
    ~OrvanePresetManager() override;

    int getNumPresets() const;
    int getNumFactoryPresets() const;
    int getCurrentPresetIndex() const noexcept;
    juce::String getCurrentPresetName() const;
    juce::StringArray getPresetNames() const;

    bool loadPreset (int index, juce::String& error);
    bool applyDocument (const PresetDocument& document, juce::String& error);
    void loadNextPreset();
    void loadPreviousPreset();
    bool saveUserPreset (const juce::String& name, juce::String& error);
    bool deleteUserPreset (int index, juce::String& error);
    bool importPreset (const juce::File& file, juce::String& error);
    bool exportPreset (const juce::File& file, juce::String& error);
    void rescanUserPresets();

    PresetDocument createDocumentFromState (const juce::String& name) const;
    PresetDocument createFactoryDocument (int factoryIndex) const;

    void setCurrentPresetInfo (const juce::String& name, std::map<std::string, std::string> payload, int index);
    const std::map<std::string, std::string>& getCurrentPayload() const noexcept;

    juce::File getUserPresetDirectory() const;
    void setCurrentPreset (int index, const juce::String& name);
    juce::String makePresetFileName (const juce::String& name) const;

    // May run on the audio thread: stores the index and posts a change message, nothing else.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

private:
    // Members belong to the implementation.
};

} // namespace orvane::dsp
