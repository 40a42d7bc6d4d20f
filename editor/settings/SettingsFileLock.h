#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace orvane::dsp
{

// The lock every Tarn process of one user takes before it re-reads and replaces the editor
// settings file: an exclusive flock on a file of that user beside the settings. Anything else
// at the lock path (a symbolic link, a directory, a FIFO, another user's file) is never opened
// as the lock and never passed by: the lock is then not available.
class SettingsFileLock
{
public:
    explicit SettingsFileLock (const juce::File& lockFile);
    ~SettingsFileLock();

    // Takes the lock, creating its file when missing. While another process holds it, tries
    // again for at most the given time. False when it could not be had.
    bool acquire (int maximumWaitMilliseconds);

    bool isHeld() const noexcept { return descriptor >= 0; }

private:
    enum class Attempt
    {
        taken,
        heldElsewhere,
        unusable
    };

    Attempt tryOnce();

    std::string path;
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
};

} // namespace orvane::dsp
