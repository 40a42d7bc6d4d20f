/*
 * Derives every runtime location from JUCE's user application-data folder, placing vendor-wide,
 * per-product and per-key folders under one vendor folder, and reports the running binary and the
 * process id.
 */
#include "PlatformPaths.h"

#include <unistd.h>

namespace orvane::dsp
{

juce::File PlatformPaths::applicationDataDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File PlatformPaths::vendorDirectory()
{
    return applicationDataDirectory().getChildFile ("Orvane DSP");
}

juce::File PlatformPaths::diagnosticsDirectory (const juce::String& productName)
{
    return vendorDirectory().getChildFile (productName).getChildFile ("Diagnostics");
}

juce::File PlatformPaths::userPresetDirectory (const juce::String& productName)
{
    return vendorDirectory().getChildFile (productName).getChildFile ("Presets");
}

juce::File PlatformPaths::privacyFile()
{
    return vendorDirectory().getChildFile ("Platform").getChildFile ("privacy.json");
}

juce::File PlatformPaths::hubDirectory()
{
    return vendorDirectory().getChildFile ("Hub");
}

juce::File PlatformPaths::userAssetsDirectory (const juce::String& key)
{
    return vendorDirectory().getChildFile (key).getChildFile ("Assets");
}

juce::File PlatformPaths::moduleFile()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

int PlatformPaths::currentProcessId() noexcept
{
    // getpid returns a pid_t, which is narrowed to int here.
    return static_cast<int> (::getpid());
}

} // namespace orvane::dsp
