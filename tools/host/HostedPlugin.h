#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tarn::host
{

// One instance of a VST3 plug-in, loaded from its bundle the way a host loads it, and driven
// through JUCE's VST3 hosting. Create, prepare and destroy it on the message thread.
class HostedPlugin
{
public:
    ~HostedPlugin();

    // Loads the first audio effect class of the bundle (the ".vst3" folder, or any file inside
    // it such as the module's .so). Returns null and fills error on failure.
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, juce::String& error);

    // The bundle folder that holds the given path, or the path itself when none does.
    static juce::File findBundleFolder (const juce::File& path);

    juce::AudioPluginInstance& instance() noexcept { return *plugin; }
    const juce::PluginDescription& description() const noexcept { return pluginDescription; }

    // Applies input and output sets to the main buses; false when the plug-in refuses them.
    bool setMainBusLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);

    void prepare (double sampleRate, int maximumBlockSize);
    void release();
    bool isPrepared() const noexcept { return prepared; }
    int getMaximumBlockSize() const noexcept { return maximumBlockSize; }
    int getNumChannels() const;

    // Processes one block in place; it must not be longer than the prepared maximum.
    void processBlock (juce::AudioBuffer<float>& buffer);

    // Processes any length in consecutive blocks of blockSize samples (the prepared maximum
    // when 0).
    void process (juce::AudioBuffer<float>& buffer, int blockSize = 0);

    // The plug-in's parameters as the host lists them, without the wrapper's bypass and
    // program parameters.
    juce::Array<juce::AudioProcessorParameter*> getPluginParameters() const;

    // A parameter by name (case-insensitive), by VST3 parameter ID in decimal, or by the
    // plug-in's own parameter ID (which the VST3 wrapper hashes into the VST3 ID).
    juce::AudioProcessorParameter* findParameter (const juce::String& key) const;

    // Sets a parameter from text as a host's text entry does: the plug-in parses it in its own
    // units. False when the parameter does not exist. The value reaches the audio side with
    // the next block.
    bool setParameterFromText (const juce::String& key, const juce::String& text);
    bool setParameterNormalised (const juce::String& key, float normalisedValue);

    // The host's bypass parameter (the one the VST3 wrapper declares).
    juce::AudioProcessorParameter* getBypassParameter() const;
    void setBypassed (bool shouldBeBypassed);

    // The latency as the host sees it after prepare, and as the plug-in reports it right now
    // (asked through the VST3 audio processor interface, also before prepare).
    int getHostLatency() const;
    int getReportedLatency() const;

    // Programs as the host lists them; a program change reaches the plug-in's controller at once
    // (this is the message thread) and its processor with the next block.
    juce::StringArray getProgramNames() const;
    int getCurrentProgram() const;
    void setCurrentProgram (int index);

    juce::MemoryBlock getState();
    void setState (const juce::MemoryBlock& state);

    // The VST3 parameter ID the wrapper derives from a plug-in parameter ID.
    static juce::String vst3ParameterId (const juce::String& pluginParameterId);

private:
    HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> instance, juce::PluginDescription description);

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::PluginDescription pluginDescription;
    juce::MidiBuffer midi;
    bool prepared = false;
    int maximumBlockSize = 0;
};

} // namespace tarn::host
