#pragma once

#include "AnalysisSnapshot.h"
#include "OrvaneHubClient.h"
#include "ProductRecords.h"

#include <juce_core/juce_core.h>

namespace orvane::dsp
{

// The editor's text lines and header levels, made from what the runtime reports.
struct EditorReadouts
{
    // "IN 0.50   OUT 0.25   CPU 0.12 ms": linear peaks (the larger channel; the left one on
    // ties) and the engine's block time, each with two decimals.
    static juce::String meterLine (const AnalysisSnapshot& snapshot);

    // The level handed to the header's meter: the peak, never below 0 (NaN gives 0).
    static float headerLevel (float peak) noexcept;

    // "Runtime <platform runtime>  |  Hub connected" or "  |  Offline ready", then the update
    // notice and the announcement when there are any.
    static juce::String statusLine (const HubStatus& status, const ChannelIdentity& identity);

    // "<version>  |  <asset status>  |  OVN presets".
    static juce::String productLine (const juce::String& version, const juce::String& assetStatus);

    // What the header shows as the current preset: "Edited" when no preset is current.
    static juce::String presetText (int currentIndex, const juce::String& currentName);
};

} // namespace orvane::dsp
