/*
 * Builds the editor's text lines and header meter levels from an analysis snapshot, the hub status
 * and the product data. Each function is stateless and only formats what it is given.
 */
#include "EditorReadouts.h"

#include <algorithm>

namespace orvane::dsp
{

namespace
{
// The right value only when strictly larger, so equal peaks read the left one.
float largerPeak (float left, float right) noexcept
{
    // A NaN on the right never compares larger, so the left value is returned. A NaN on the left
    // is returned as it is.
    return right > left ? right : left;
}

juce::String twoDecimals (float value)
{
    // The float is widened to double, then JUCE writes it with two decimals, so 0.5 becomes
    // "0.50".
    return juce::String (static_cast<double> (value), 2);
}
} // namespace

juce::String EditorReadouts::meterLine (const AnalysisSnapshot& snapshot)
{
    return "IN " + twoDecimals (largerPeak (snapshot.inputPeakLeft, snapshot.inputPeakRight))
        + "   OUT " + twoDecimals (largerPeak (snapshot.outputPeakLeft, snapshot.outputPeakRight))
        + "   CPU " + twoDecimals (snapshot.cpuMilliseconds) + " ms";
}

// Peaks above 1 pass through unchanged; the header clamps them when it receives them.
float EditorReadouts::headerLevel (float peak) noexcept
{
    // Written this way round so that NaN gives 0.
    return std::max (0.0f, peak);
}

juce::String EditorReadouts::statusLine (const HubStatus& status, const ChannelIdentity& identity)
{
    // Starts from the runtime name, read as UTF-8. Every later part is appended after a "  |  "
    // separator, so an offline hub with no update and no announcement gives two parts.
    auto text = "Runtime " + juce::String::fromUTF8 (identity.platformRuntime.c_str());
    text << (status.hubConnected ? "  |  Hub connected" : "  |  Offline ready");

    if (status.updateAvailable)
        text << "  |  " << status.latestVersion << " available";

    if (status.announcement.isNotEmpty())
        text << "  |  " << status.announcement;

    return text;
}

juce::String EditorReadouts::productLine (const juce::String& version, const juce::String& assetStatus)
{
    return version + "  |  " + assetStatus + "  |  OVN presets";
}

juce::String EditorReadouts::presetText (int currentIndex, const juce::String& currentName)
{
    // Any negative index means no current preset, and the name is ignored. An index of 0 or more
    // returns the name as given, even an empty one.
    return currentIndex < 0 ? juce::String ("Edited") : currentName;
}

} // namespace orvane::dsp
