/*
 * Wraps a JUCE AudioPluginInstance that VST3PluginFormat creates from a bundle folder. The
 * prepared flag ties prepare and release together: release does nothing unless prepared, so the
 * destructor and setMainBusLayout may call it freely, and setMainBusLayout re-prepares with the
 * last rate and block size. process cuts a buffer into views and hands each to processBlock, which
 * gives the plug-in an empty MIDI buffer every time. Parameters are looked up by name or ID. The
 * latency is read either from JUCE or straight from the plug-in's VST3 IAudioProcessor, reached
 * through an extensions visitor.
 */
#include "HostedPlugin.h"

// Brings in the VST3 SDK interface declarations used by the latency query; the macro is undefined
// straight after, so it affects only this include.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <algorithm>

namespace tarn::host
{

namespace
{
// Reaches the plug-in's IComponent, which JUCE's hosting keeps to itself.
struct ComponentFinder final : juce::ExtensionsVisitor
{
    // Called only when the instance is a VST3 client; for any other instance, component stays
    // null.
    void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }

    Steinberg::Vst::IComponent* component = nullptr;
};
} // namespace

HostedPlugin::HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> instance, juce::PluginDescription description)
    : plugin (std::move (instance)), pluginDescription (std::move (description))
{
    // Reserves room for 256 bytes of events up front.
    midi.ensureSize (256);
}

HostedPlugin::~HostedPlugin()
{
    release();
}

juce::File HostedPlugin::findBundleFolder (const juce::File& path)
{
    // Walks up towards the root, whose parent is itself. For example
    // ".../Tarn.vst3/Contents/x86_64-linux/Tarn.so" yields ".../Tarn.vst3".
    for (auto folder = path; folder != folder.getParentDirectory(); folder = folder.getParentDirectory())
        if (folder.hasFileExtension (".vst3") && folder.isDirectory())
            return folder;

    return path;
}

std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle, juce::String& error)
{
    const auto folder = findBundleFolder (bundle);

    if (! folder.exists())
    {
        error = "No plug-in at " + folder.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, folder.getFullPathName());

    if (types.isEmpty())
    {
        error = "No VST3 plug-in class found in " + folder.getFullPathName();
        return nullptr;
    }

    // Only the first class found is used. Instantiating at 44100 Hz and 512 samples is
    // provisional, since prepare sets the real rate and block size.
    const auto description = *types.getFirst();
    juce::String creationError;
    auto instance = format.createInstanceFromDescription (description, 44100.0, 512, creationError);

    if (instance == nullptr)
    {
        error = creationError.isNotEmpty() ? creationError : "The plug-in could not be instantiated";
        return nullptr;
    }

    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<HostedPlugin> (new HostedPlugin (std::move (instance), description));
}

bool HostedPlugin::setMainBusLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    auto layout = plugin->getBusesLayout();

    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;

    layout.inputBuses.getReference (0) = input;
    layout.outputBuses.getReference (0) = output;

    // The layout is checked before release, so a refused layout leaves a prepared plug-in
    // prepared.
    if (! plugin->checkBusesLayoutSupported (layout))
        return false;

    // These are read before release, which clears prepared; the sample rate is the one the last
    // prepare set.
    const bool wasPrepared = prepared;
    const double sampleRate = plugin->getSampleRate();

    release();

    if (! plugin->setBusesLayout (layout))
        return false;

    if (wasPrepared)
        prepare (sampleRate, maximumBlockSize);

    return true;
}

void HostedPlugin::prepare (double sampleRate, int maximumBlock)
{
    // The channel totals follow the bus layout now in force, so after a layout change the plug-in
    // learns its new channel counts before prepareToPlay.
    plugin->setPlayConfigDetails (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels(),
                                  sampleRate, maximumBlock);
    plugin->prepareToPlay (sampleRate, maximumBlock);
    maximumBlockSize = maximumBlock;
    prepared = true;
}

void HostedPlugin::release()
{
    if (! prepared)
        return;

    plugin->releaseResources();
    prepared = false;
}

int HostedPlugin::getNumChannels() const
{
    // Processing is in place, so a buffer needs room for the wider of the two sides: a mono-in,
    // stereo-out layout needs 2 channels.
    return std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
}

void HostedPlugin::processBlock (juce::AudioBuffer<float>& buffer)
{
    jassert (buffer.getNumSamples() <= maximumBlockSize);
    // Cleared every block, so the plug-in never sees MIDI it wrote in the previous one.
    midi.clear();
    plugin->processBlock (buffer, midi);
}

void HostedPlugin::process (juce::AudioBuffer<float>& buffer, int blockSize)
{
    if (blockSize <= 0)
        blockSize = maximumBlockSize;

    // Example: 1000 samples with blockSize 512 give blocks of 512 and 488.
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, buffer.getNumSamples() - start);
        // This AudioBuffer refers to the caller's channel data at the offset, so the plug-in
        // writes straight into buffer.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processBlock (block);
    }
}

juce::Array<juce::AudioProcessorParameter*> HostedPlugin::getPluginParameters() const
{
    // The VST3 wrapper adds a program parameter under the fixed ID 'prst' when the plug-in has
    // several programs, and its own bypass parameter.
    static const juce::String wrapperProgramParameterId (static_cast<juce::uint32> (0x70727374));

    juce::Array<juce::AudioProcessorParameter*> result;
    const auto* bypass = plugin->getBypassParameter();

    for (auto* parameter : plugin->getParameters())
    {
        const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (parameter);

        // Only hosted parameters carry an ID, so any other parameter is kept unless it is the
        // bypass.
        if (parameter != bypass && (hosted == nullptr || hosted->getParameterID() != wrapperProgramParameterId))
            result.add (parameter);
    }

    return result;
}

juce::String HostedPlugin::vst3ParameterId (const juce::String& pluginParameterId)
{
    // The wrapper's scheme: the ID's hash, kept positive for hosts that dislike negative IDs.
    const auto hash = static_cast<juce::uint32> (pluginParameterId.hashCode()) & 0x7fffffffu;
    return juce::String (hash);
}

juce::AudioProcessorParameter* HostedPlugin::findParameter (const juce::String& key) const
{
    const auto hashedId = vst3ParameterId (key);

    // Parameters are tried in order, and for each one the name is tested before the IDs, so the
    // first parameter that matches in any way wins.
    for (auto* parameter : plugin->getParameters())
    {
        if (parameter->getName (256).equalsIgnoreCase (key))
            return parameter;

        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == key || hosted->getParameterID() == hashedId)
                return parameter;
    }

    return nullptr;
}

bool HostedPlugin::setParameterFromText (const juce::String& key, const juce::String& text)
{
    auto* parameter = findParameter (key);

    if (parameter == nullptr)
        return false;

    // getValueForText turns the text into a normalised value, which is what setValueNotifyingHost
    // takes.
    parameter->setValueNotifyingHost (parameter->getValueForText (text));
    return true;
}

bool HostedPlugin::setParameterNormalised (const juce::String& key, float normalisedValue)
{
    auto* parameter = findParameter (key);

    if (parameter == nullptr)
        return false;

    parameter->setValueNotifyingHost (normalisedValue);
    return true;
}

juce::AudioProcessorParameter* HostedPlugin::getBypassParameter() const
{
    return plugin->getBypassParameter();
}

void HostedPlugin::setBypassed (bool shouldBeBypassed)
{
    // Has no effect when the plug-in has no bypass parameter.
    if (auto* bypass = getBypassParameter())
        bypass->setValueNotifyingHost (shouldBeBypassed ? 1.0f : 0.0f);
}

int HostedPlugin::getHostLatency() const
{
    return plugin->getLatencySamples();
}

int HostedPlugin::getReportedLatency() const
{
    ComponentFinder finder;
    plugin->getExtensions (finder);

    // Returns -1 when the instance is not a VST3 plug-in.
    if (finder.component == nullptr)
        return -1;

    Steinberg::Vst::IAudioProcessor* audioProcessor = nullptr;

    // queryInterface adds a reference to the interface it returns, and the release below gives it
    // back.
    if (finder.component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&audioProcessor))
            != Steinberg::kResultOk
        || audioProcessor == nullptr)
        return -1;

    const auto latency = static_cast<int> (audioProcessor->getLatencySamples());
    audioProcessor->release();
    return latency;
}

juce::StringArray HostedPlugin::getProgramNames() const
{
    juce::StringArray names;

    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        names.add (plugin->getProgramName (i));

    return names;
}

int HostedPlugin::getCurrentProgram() const
{
    return plugin->getCurrentProgram();
}

void HostedPlugin::setCurrentProgram (int index)
{
    plugin->setCurrentProgram (index);
}

juce::MemoryBlock HostedPlugin::getState()
{
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    return state;
}

void HostedPlugin::setState (const juce::MemoryBlock& state)
{
    // The size is passed as an int, the type setStateInformation takes.
    plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

} // namespace tarn::host
