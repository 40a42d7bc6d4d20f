#pragma once

#include "AudioEngine.h"
#include "EditorSource.h"
#include "EditorTheme.h"
#include "ProductModule.h"
#include "ProductRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orvane::dsp
{

class AssetLibrary;
class HostProgram;
class OrvanePresetManager;
class OrvaneSessionLog;
class PlatformServices;

// The host-facing processor. It knows nothing about the effect: everything that belongs to the product
// comes from the ProductModule it owns.
class OrvanePluginProcessor : public juce::AudioProcessor,
                              public EditorSource
{
public:
    static constexpr int bypassRampLength = 64;
    static constexpr double defaultTempoBpm = 120.0;

    // Makes the editor for createEditor. The editor sits above the runtime, so the plug-in's entry
    // hands it in; without one the processor has no editor.
    using EditorFactory = std::function<juce::AudioProcessorEditor*(OrvanePluginProcessor&)>;

    explicit OrvanePluginProcessor (std::unique_ptr<ProductModule> productModule, EditorFactory makeEditor = {});
    ~OrvanePluginProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Accessors for the editor (message thread; references valid while the processor lives).
    const ProductDescriptor& getProductDescriptor() const noexcept { return productDescriptor; }
    const std::vector<ParameterDescriptor>& getParameterDescriptors() const noexcept override { return parameterDescriptors; }
    const EditorTheme& getEditorTheme() const noexcept override { return editorTheme; }
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return parameterState; }
    juce::RangedAudioParameter* findParameter (const juce::String& id) const noexcept override { return parameterState.getParameter (id); }
    const std::atomic<float>* findParameterValue (const juce::String& id) const noexcept override
    {
        return parameterState.getRawParameterValue (id);
    }
    AnalysisSnapshot getAnalysisSnapshot() const noexcept override;
    double getProcessingSampleRate() const noexcept override { return getSampleRate(); }
    PlatformServices& getPlatformServices() noexcept;
    OrvaneSessionLog& getSessionLog() noexcept;
    AssetLibrary& getAssetLibrary() noexcept;
    OrvanePresetManager& getPresetManager() noexcept;

    static juce::AudioProcessorValueTreeState::ParameterLayout
    createParameterLayout (const std::vector<ParameterDescriptor>& descriptors);

    // A new tree of the given type with every property and a deep copy of every child of source.
    static juce::ValueTree retypeValueTree (const juce::ValueTree& source, const juce::Identifier& newType);

private:
    void pushParameters() noexcept;
    void processBlockWithBypass (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;
    void updateDryDelay (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples, bool copyToDryBuffer) noexcept;
    void sanitiseOutput (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void clearBlockProcessingState() noexcept;
    void createPresetManager();
    void restoreState (const void* data, int sizeInBytes);
    void applyParameterTree (const juce::ValueTree& tree);

    EditorFactory editorFactory;
    std::unique_ptr<ProductModule> module;
    ProductDescriptor productDescriptor;
    std::vector<ParameterDescriptor> parameterDescriptors;
    EditorTheme editorTheme;
    juce::AudioProcessorValueTreeState parameterState;
    std::unique_ptr<AudioEngine> engine;
    std::unique_ptr<PlatformServices> platformServices;
    std::unique_ptr<OrvanePresetManager> presetManager;
    std::unique_ptr<HostProgram> hostProgram;

    // The VST3 wrapper sizes its program list once, at creation; the programs keep that count.
    int hostProgramCount = 1;

    // Block processing: sized in prepareToPlay and used by the audio thread. prepareToPlay, reset
    // and releaseResources change it under the callback lock, which the VST3 wrapper holds
    // around every block, since hosts may call them from another thread than the audio one.
    juce::AudioBuffer<float> dryDelayBuffer;
    juce::AudioBuffer<float> dryBuffer;
    int32_t dryDelayWritePosition = 0;
    int32_t latencySamples = 0;
    int32_t channelCount = 0;
    int32_t bypassRampRemaining = 0;
    float bypassMix = 0.0f;
    float bypassMixStep = 0.0f;
    bool prepared = false;
    bool bypassStateKnown = false;
    bool lastBypassed = false;
    std::atomic<uint64_t> nonFiniteEventCount { 0 };

    // Raw parameter values in descriptor order, looked up once so the audio thread never
    // searches by name.
    std::vector<std::atomic<float>*> parameterValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvanePluginProcessor)
};

} // namespace orvane::dsp
