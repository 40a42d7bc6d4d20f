// The plug-in's entry, compiled into the plug-in itself: the one place that sees every layer. It
// makes the processor with the product's module and hands it the editor.
#include "OrvanePluginEditor.h"
#include "OrvanePluginProcessor.h"
#include "TarnModule.h"

// Called by the VST3 wrapper once per plug-in instance; the wrapper owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new orvane::dsp::OrvanePluginProcessor (std::make_unique<orvane::dsp::products::tarn::TarnModule>(),
                                                   orvane::dsp::OrvanePluginEditor::create);
}
