#pragma once

#include <juce_core/juce_core.h>

namespace orvane::dsp
{

// Where the runtime keeps its files on this platform, and who this process is.
struct PlatformPaths
{
    // The user's application-data folder (~/.config on Linux).
    static juce::File applicationDataDirectory();

    // <application data>/Orvane DSP: everything the vendor's products share.
    static juce::File vendorDirectory();

    // <vendor>/<product name>/Diagnostics: session files of one product.
    static juce::File diagnosticsDirectory (const juce::String& productName);

    // <vendor>/<product name>/Presets: the user's presets of one product.
    static juce::File userPresetDirectory (const juce::String& productName);

    // <vendor>/Platform/privacy.json: the consent flags every product shares.
    static juce::File privacyFile();

    // <vendor>/Hub: the folder shared with the companion application.
    static juce::File hubDirectory();

    // <vendor>/<key>/Assets: the user-installed asset pack of one product.
    static juce::File userAssetsDirectory (const juce::String& key);

    // The binary that holds this code (the plug-in module when loaded by a host).
    static juce::File moduleFile();

    static int currentProcessId() noexcept;
};

} // namespace orvane::dsp
