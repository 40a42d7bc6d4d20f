#pragma once

#include <juce_core/juce_core.h>

namespace orvane::dsp
{

// Shows a folder in the desktop's file browser through xdg-open, started with the path as its
// one argument (no shell in between, so no character of the path is interpreted).
struct DesktopFolderOpener
{
    // The opener found on PATH, or a non-existent file when there is none.
    static juce::File findOpener();

    // Starts the opener on the folder. False, with a text for the user, when there is no opener
    // or it could not be started.
    static bool open (const juce::File& folder, juce::String& error);
};

} // namespace orvane::dsp
