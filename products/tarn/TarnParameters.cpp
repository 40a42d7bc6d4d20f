/*
 * Builds Tarn's eight parameter records in a fixed order through one helper. That helper fills
 * every field of a continuous, automatable, preset-relevant parameter. The flavour selector reuses
 * the helper and then turns its record into a choice.
 */
#include "TarnParameters.h"

#include <utility>

namespace orvane::dsp::products::tarn
{

namespace
{
// Every record made here is automatable and preset-relevant. Its kind is continuous unless the
// caller changes it afterwards, as flavourModeParameter does.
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
    // A range of 0 to 4 with an interval of 1 gives five whole values, one per entry in choices.
    // The default 0 lines up with the first entry.
    auto descriptor = continuousParameter ("flavourMode", "Flavour", "Flavour", "",
                                           ControlStyle::selector, ParameterSection::tone,
                                           0.0f, 4.0f, 1.0f, 1.0f, 0.0f);
    // This overrides the continuous kind the helper just set, so the kind must be assigned after
    // the call.
    descriptor.kind = ParameterKind::choice;
    descriptor.choices = { "Off", "Saturation", "Broad Tone", "Stereo Field", "Phase Shift" };
    return descriptor;
}
} // namespace

std::vector<ParameterDescriptor> describeTarnParameters()
{
    std::vector<ParameterDescriptor> parameters;
    // Matches the eight push_back calls below, so the vector allocates once.
    parameters.reserve (8);
    // With an interval of 0.001 the tarn control has 1001 steps from 0 to 1. Its default, 0.5, is
    // the middle step.
    parameters.push_back (continuousParameter ("tarn", "Tarn", "Tarn", "", mainDial, character, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f));
    parameters.push_back (continuousParameter ("outputTrim", "Output Trim", "Trim", "dB", smallDial, output, -12.0f, 12.0f, 0.1f, 1.0f, 0.0f));
    parameters.push_back (continuousParameter ("body", "Body", "Body", "%", smallDial, character, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f));
    // This and lowCut are the only parameters with a skew other than 1.
    parameters.push_back (continuousParameter ("bodyFrequency", "Body Frequency", "Freq", "Hz", smallDial, tone, 50.0f, 800.0f, 1.0f, 0.35f, 180.0f));
    parameters.push_back (continuousParameter ("bodyDecay", "Body Damping", "Damp", "", smallDial, tone, 0.05f, 0.95f, 0.01f, 1.0f, 0.25f));
    parameters.push_back (flavourModeParameter());
    parameters.push_back (continuousParameter ("flavourAmount", "Flavour Amount", "Amount", "%", smallDial, tone, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f));
    // The default 0 is also this range's minimum.
    parameters.push_back (continuousParameter ("lowCut", "Low Cut", "Low Cut", "Hz", verticalSlider, tone, 0.0f, 300.0f, 1.0f, 0.4f, 0.0f));
    return parameters;
}

} // namespace orvane::dsp::products::tarn
