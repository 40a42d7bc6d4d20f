#pragma once

#include <juce_core/juce_core.h>

namespace orvane::dsp
{

// The file a preset export writes for the name chosen in the save dialog: preset files end in
// ".ovn", so any other extension is replaced and a missing one added. ".OVN" and other letter
// cases are kept.
struct ExportTarget
{
    static juce::File forChosenFile (const juce::File& chosen);

    // True when the extension had to change and the resulting file exists already: the save
    // dialog asked about the chosen name only, so the editor asks before replacing this one.
    static bool needsOverwriteQuestion (const juce::File& chosen, const juce::File& target);
};

} // namespace orvane::dsp
