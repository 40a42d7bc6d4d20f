#include "TarnModule.h"

#include "TarnEngine.h"
#include "TarnTheme.h"

namespace orvane::dsp::products::tarn
{

namespace
{
ParameterDescriptor continuousParameter (std::string id, std::string name, std::string shortName, std::string unit,
                                         int controlStyle, int section,
                                         float minimum, float maximum, float interval, float skew, float defaultValue)
{
    ParameterDescriptor descriptor;
    descriptor.id = std::move (id);
    descriptor.name = std::move (name);
    descriptor.shortName = std::move (shortName);
    descriptor.unit = std::move (unit);
    descriptor.kind = ParameterKind::continuous;
    descriptor.controlStyle = controlStyle;
    descriptor.section = section;
    descriptor.minimum = minimum;
    descriptor.maximum = maximum;
    descriptor.interval = interval;
    descriptor.skew = skew;
    descriptor.defaultValue = defaultValue;
    descriptor.automatable = true;
    descriptor.presetRelevant = true;
    return descriptor;
}

ParameterDescriptor flavourModeParameter()
{
    auto descriptor = continuousParameter ("flavourMode", "Flavour", "Flavour", "",
                                           ControlStyle::selector, ParameterSection::tone,
                                           0.0f, 4.0f, 1.0f, 1.0f, 0.0f);
    descriptor.kind = ParameterKind::choice;
    descriptor.choices = { "Off", "Saturation", "Broad Tone", "Stereo Field", "Phase Shift" };
    return descriptor;
}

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
    descriptor.version = "1.0.0";
    descriptor.bundleIdentifier = "example.orvane-dsp.tarn";
    descriptor.pluginCode = "Trn1";
    descriptor.productId = "tarn";
    descriptor.wordmark = "TARN";
    descriptor.productKey = "orvane.tarn";
    descriptor.productFlag = true;
    descriptor.categories = { "Fx Spatial", "Fx Spectral" };
    return descriptor;
}

std::vector<ParameterDescriptor> TarnModule::describeParameters() const
{
    std::vector<ParameterDescriptor> parameters;
    parameters.reserve (8);
    parameters.push_back (continuousParameter ("tarn", "Tarn", "Tarn", "", mainDial, character, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f));
    parameters.push_back (continuousParameter ("outputTrim", "Output Trim", "Trim", "dB", smallDial, output, -12.0f, 12.0f, 0.1f, 1.0f, 0.0f));
    parameters.push_back (continuousParameter ("body", "Body", "Body", "%", smallDial, character, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f));
    parameters.push_back (continuousParameter ("bodyFrequency", "Body Frequency", "Freq", "Hz", smallDial, tone, 50.0f, 800.0f, 1.0f, 0.35f, 180.0f));
    parameters.push_back (continuousParameter ("bodyDecay", "Body Damping", "Damp", "", smallDial, tone, 0.05f, 0.95f, 0.01f, 1.0f, 0.25f));
    parameters.push_back (flavourModeParameter());
    parameters.push_back (continuousParameter ("flavourAmount", "Flavour Amount", "Amount", "%", smallDial, tone, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f));
    parameters.push_back (continuousParameter ("lowCut", "Low Cut", "Low Cut", "Hz", verticalSlider, tone, 0.0f, 300.0f, 1.0f, 0.4f, 0.0f));
    return parameters;
}

std::unique_ptr<AudioEngine> TarnModule::createEngine() const
{
    return std::make_unique<TarnEngine> (describeParameters());
}

ChannelIdentity TarnModule::channelIdentity() const
{
    return { "tarn", "1.0.0", "1.1.1" };
}

std::vector<FactoryPreset> TarnModule::factoryPresets() const
{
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
    return 0.0;
}

std::map<std::string, std::string> TarnModule::payloadDefaults() const
{
    return { { "dspTopology", "frequency-ms-field-v2" },
             { "spectrumView", "final-output-lr-shared-reference" } };
}

} // namespace orvane::dsp::products::tarn
