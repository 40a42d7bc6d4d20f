/*
 * Builds the host-facing processor from a product module, whose descriptions supply the
 * parameters, their host text formats, the services, the presets and the host program tracker. The
 * constructor turns the descriptors into a value-tree layout, then creates the services, the
 * preset manager and the program tracker in that order. It also caches raw value pointers in
 * descriptor order for the audio thread. The destructor tears these down in reverse, so nothing
 * outlives what it listens to.
 */
#include "OrvanePluginProcessor.h"

#include "HostProgram.h"
#include "OrvanePluginEditor.h"
#include "OrvanePresetManager.h"
#include "PlatformServices.h"
#include "Utf8String.h"

#include <algorithm>

namespace orvane::dsp
{

namespace
{
juce::String percentValueToText (float value, int /*maximumLength*/)
{
    // Shows a 0..1 value as a percentage with two decimals, e.g. 0.25 becomes "25.00"; the length
    // limit is ignored.
    return juce::String (static_cast<double> (value) * 100.0, 2);
}

float percentTextToValue (const juce::String& text)
{
    // Reads the leading number as a percentage, e.g. "25" gives 0.25; text with no number reads as
    // 0.
    const auto value = text.getFloatValue() * 0.01f;

    // "nan" parses as NaN: treat it like text without a number rather than handing it to the host.
    if (! (value >= 0.0f))
        return 0.0f;

    // Negative values already fell to 0 above; anything over 100 % clamps to 1, e.g. "150" gives
    // 1.
    return value > 1.0f ? 1.0f : value;
}

bool isPercentParameter (const ParameterDescriptor& descriptor)
{
    // Only an exact 0..1 range with unit "%" qualifies, so the stored value is the fraction and
    // its text is that fraction times 100.
    return descriptor.unit == "%" && descriptor.minimum == 0.0f && descriptor.maximum == 1.0f;
}

std::unique_ptr<juce::RangedAudioParameter> createParameter (const ParameterDescriptor& descriptor)
{
    // Every parameter ID carries version hint 1.
    const juce::ParameterID parameterId { fromUtf8 (descriptor.id), 1 };
    const auto name = fromUtf8 (descriptor.name);
    const auto label = fromUtf8 (descriptor.unit);

    switch (descriptor.kind)
    {
        case ParameterKind::toggle:
            // A toggle's default is on when the descriptor's default is 0.5 or more.
            return std::make_unique<juce::AudioParameterBool> (
                parameterId, name, descriptor.defaultValue >= 0.5f,
                juce::AudioParameterBoolAttributes().withLabel (label).withAutomatable (descriptor.automatable));

        case ParameterKind::choice:
        {
            juce::StringArray choices;

            for (const auto& choice : descriptor.choices)
                choices.add (fromUtf8 (choice));

            // The default index rounds to nearest, e.g. 1.6 + 0.5 = 2.1 truncates to 2.
            return std::make_unique<juce::AudioParameterChoice> (
                parameterId, name, choices, static_cast<int> (descriptor.defaultValue + 0.5f),
                juce::AudioParameterChoiceAttributes().withLabel (label).withAutomatable (descriptor.automatable));
        }

        default:
        {
            // Every kind other than toggle and choice becomes a float parameter with the
            // descriptor's range, step and skew.
            auto attributes = juce::AudioParameterFloatAttributes().withLabel (label).withAutomatable (descriptor.automatable);

            if (isPercentParameter (descriptor))
                attributes = attributes.withStringFromValueFunction (percentValueToText)
                                 .withValueFromStringFunction (percentTextToValue);

            return std::make_unique<juce::AudioParameterFloat> (
                parameterId, name,
                juce::NormalisableRange<float> (descriptor.minimum, descriptor.maximum, descriptor.interval, descriptor.skew, false),
                descriptor.defaultValue, attributes);
        }
    }
}
} // namespace

OrvanePluginProcessor::OrvanePluginProcessor (std::unique_ptr<ProductModule> productModule)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      module (std::move (productModule)),
      productDescriptor (module->describeProduct()),
      parameterDescriptors (module->describeParameters()),
      editorTheme (module->editorTheme()),
      parameterState (*this, nullptr, "PARAMETERS", createParameterLayout (parameterDescriptors)),
      engine (module->createEngine())
{
    auto identity = module->channelIdentity();
    platformServices = std::make_unique<PlatformServices> (productDescriptor, std::move (identity));

    createPresetManager();
    // Created after the preset manager, because it holds a reference to it and registers as its
    // change listener.
    hostProgram = std::make_unique<HostProgram> (*this, *presetManager, hostProgramCount);

    // The audio thread reads the raw values through these pointers and never searches by ID.
    parameterValues.reserve (parameterDescriptors.size());

    // Entries line up index by index with parameterDescriptors; pushParameters skips any that came
    // back null.
    for (const auto& descriptor : parameterDescriptors)
        parameterValues.push_back (parameterState.getRawParameterValue (fromUtf8 (descriptor.id)));

    // Hosts may ask for the latency before the first prepare.
    setLatencySamples (std::max (0, static_cast<int> (engine->getLatencySamples())));
}

OrvanePluginProcessor::~OrvanePluginProcessor()
{
    // Block buffers go first, then the program tracker before the preset manager it listens to,
    // then the services and the engine.
    dryDelayBuffer.setSize (0, 0);
    dryBuffer.setSize (0, 0);
    hostProgram.reset();
    presetManager.reset();
    platformServices.reset();
    engine.reset();
}

const juce::String OrvanePluginProcessor::getName() const
{
    return fromUtf8 (productDescriptor.displayName);
}

double OrvanePluginProcessor::getTailLengthSeconds() const
{
    return module->tailLengthSeconds();
}

bool OrvanePluginProcessor::acceptsMidi() const { return false; }
bool OrvanePluginProcessor::producesMidi() const { return false; }
bool OrvanePluginProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* OrvanePluginProcessor::createEditor()
{
    return new OrvanePluginEditor (*this);
}

bool OrvanePluginProcessor::hasEditor() const { return true; }

bool OrvanePluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A missing bus counts as disabled, which never matches mono or stereo.
    const auto mainOutput = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                          : layouts.outputBuses.getReference (0);
    const auto mainInput = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                        : layouts.inputBuses.getReference (0);

    const bool outputSupported = mainOutput == juce::AudioChannelSet::mono()
        || mainOutput == juce::AudioChannelSet::stereo();

    // Input must match output, mono/mono or stereo/stereo; for example, mono in with stereo out is
    // rejected.
    return outputSupported && mainInput == mainOutput;
}

AnalysisSnapshot OrvanePluginProcessor::getAnalysisSnapshot() const noexcept
{
    return engine->getSnapshot();
}

PlatformServices& OrvanePluginProcessor::getPlatformServices() noexcept
{
    return *platformServices;
}

OrvaneSessionLog& OrvanePluginProcessor::getSessionLog() noexcept
{
    return platformServices->getSessionLog();
}

AssetLibrary& OrvanePluginProcessor::getAssetLibrary() noexcept
{
    return platformServices->getAssetLibrary();
}

OrvanePresetManager& OrvanePluginProcessor::getPresetManager() noexcept
{
    return *presetManager;
}

juce::AudioProcessorValueTreeState::ParameterLayout
OrvanePluginProcessor::createParameterLayout (const std::vector<ParameterDescriptor>& descriptors)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Parameters are added in descriptor order.
    for (const auto& descriptor : descriptors)
        layout.add (createParameter (descriptor));

    return layout;
}

} // namespace orvane::dsp
