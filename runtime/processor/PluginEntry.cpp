#include "OrvanePluginProcessor.h"
#include "TarnModule.h"

// Called by the VST3 wrapper once per plug-in instance; the wrapper owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new orvane::dsp::OrvanePluginProcessor (std::make_unique<orvane::dsp::products::tarn::TarnModule>());
}
