#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace orvane::dsp
{

// The editor's per-user settings: the finish and the user's artwork of the hardware panel.
// One file object serves every editor of the process; on Linux the file is
// ~/OrvaneDSP/OrvaneDSP-Tarn.settings. Message thread only.
namespace EditorSettingsFile
{
// Stored finish: integer text, 0 to 2.
inline constexpr const char* finishKey = "finish";
// Full path of the last appearance-pack manifest loaded. The single artwork files are stored
// under the keys of UserArtwork::settingsKeys.
inline constexpr const char* manifestPathKey = "manifestPath";

void makeSettingsOptions (juce::PropertiesFile::Options& options);

// The process-wide file object, created on first use and kept until the process ends.
juce::PropertiesFile& get();

// Reads the file again, keeping what is already known when it cannot be read (missing,
// corrupted, a directory), so values a host in another process wrote since are picked up.
void reload (juce::PropertiesFile& settings);

// Re-reads the file, sets or removes one key and writes the file at once, all under a lock
// shared by every process of this user, so two hosts do not drop each other's keys. Write
// failures are not reported.
void store (juce::PropertiesFile& settings, const juce::String& key, const juce::var& value);
void remove (juce::PropertiesFile& settings, const juce::String& key);
// Several changes in one re-read and write.
void update (juce::PropertiesFile& settings, const std::function<void (juce::PropertiesFile&)>& edit);
} // namespace EditorSettingsFile

} // namespace orvane::dsp
