/*
 * Answers the host's queries about the Tarn product by building each record fresh on every call:
 * identity strings, the parameter list, an engine, five factory presets, the editor theme, a zero
 * tail and payload defaults. createEngine hands the engine the list from describeParameters, so
 * the engine and the host's parameter records come from the same source.
 */
#include "TarnModule.h"

#include "TarnEngine.h"
#include "TarnParameters.h"
#include "TarnTheme.h"

namespace orvane::dsp::products::tarn
{

namespace
{
// Builds a preset that sets the main field control and pins trim, body and low cut to 0. Those
// three zeros equal their parameters' defaults. Body frequency, body damping and both flavour
// parameters are not listed in the preset's map.
FactoryPreset fieldPreset (std::string name, std::string description, std::vector<std::string> tags, float tarn)
{
    FactoryPreset preset;
    preset.name = std::move (name);
    preset.description = std::move (description);
    preset.tags = std::move (tags);
    preset.parameters = { { "tarn", tarn }, { "outputTrim", 0.0f }, { "body", 0.0f }, { "lowCut", 0.0f } };
    return preset;
}
} // namespace

ProductDescriptor TarnModule::describeProduct() const
{
    ProductDescriptor descriptor;
    descriptor.name = "Tarn";
    descriptor.displayName = "Tarn";
    descriptor.description = "Frequency-shaped stereo field with resonant and selectable flavour stages.";
    descriptor.version = TARN_VERSION;
    descriptor.bundleIdentifier = "example.orvane-dsp.tarn";
    descriptor.pluginCode = TARN_PLUGIN_CODE;
    descriptor.productId = "tarn";
    descriptor.wordmark = "TARN";
    descriptor.productKey = "orvane.tarn";
    descriptor.productFlag = true;
    descriptor.categories = { "Fx Spatial", "Fx Spectral" };
    return descriptor;
}

std::vector<ParameterDescriptor> TarnModule::describeParameters() const
{
    return describeTarnParameters();
}

std::unique_ptr<AudioEngine> TarnModule::createEngine() const
{
    // Each call makes a new engine and a new parameter vector, which is moved into the engine's
    // constructor.
    return std::make_unique<TarnEngine> (describeParameters());
}

ChannelIdentity TarnModule::channelIdentity() const
{
    return { "tarn", TARN_VERSION, "1.1.1" };
}

std::vector<FactoryPreset> TarnModule::factoryPresets() const
{
    // The presets differ only in the tarn value and their texts. "Neutral Reference" uses 0.5,
    // which is also the tarn parameter's default.
    return {
        fieldPreset ("Neutral Reference", "Original stereo field with matched 1024-sample latency.", { "utility", "reference" }, 0.5f),
        fieldPreset ("Open Highs", "Centred bass with broader upper-frequency side content.", { "stereo", "wide" }, 0.82f),
        fieldPreset ("Subtle Focus", "Gently centres the lows and opens the upper field.", { "stereo", "subtle" }, 0.64f),
        fieldPreset ("Inverse Field", "Broadens bass side content and narrows the highs.", { "stereo", "inverse" }, 0.22f),
        fieldPreset ("Full Contour", "Strong low-centre/high-width contour; existing mono content stays centred.", { "stereo", "creative" }, 1.0f),
    };
}

EditorTheme TarnModule::editorTheme() const
{
    return buildTarnTheme();
}

double TarnModule::tailLengthSeconds() const
{
    // Zero seconds: the host is told the effect leaves no tail after the input stops.
    return 0.0;
}

std::map<std::string, std::string> TarnModule::payloadDefaults() const
{
    return { { "dspTopology", "frequency-ms-field-v2" },
             { "spectrumView", "final-output-lr-shared-reference" } };
}

} // namespace orvane::dsp::products::tarn
