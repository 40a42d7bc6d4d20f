#include "EditorSettingsFile.h"

#include <functional>

namespace orvane::dsp::EditorSettingsFile
{

namespace
{
// Held around every re-read and write; reentrant within the process. JUCE keeps its file in
// /var/tmp (or /tmp).
juce::InterProcessLock& writeLock()
{
    static juce::InterProcessLock lock ("OrvaneDSP-Tarn.settings.lock");
    return lock;
}

void reloadKeepingKnownValues (juce::PropertiesFile& settings)
{
    const juce::ScopedLock valueLock (settings.getLock());
    const auto known = settings.getAllProperties();
    const auto file = settings.getFile();

    // reload only adds what it reads: clear first so keys removed elsewhere go.
    settings.getAllProperties().clear();

    if (! file.existsAsFile() || ! settings.reload())
        settings.getAllProperties() = known;
}

void change (juce::PropertiesFile& settings, const std::function<void()>& edit)
{
    const juce::InterProcessLock::ScopedLockType processLock (writeLock());
    const juce::ScopedLock valueLock (settings.getLock());
    reloadKeepingKnownValues (settings);
    edit();
    // Written even when the value did not change, so a damaged file is replaced by a sound one.
    settings.save();
}
} // namespace

void makeSettingsOptions (juce::PropertiesFile::Options& options)
{
    options.applicationName = "OrvaneDSP-Tarn";
    options.filenameSuffix = "settings";
    options.folderName = "OrvaneDSP";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
}

juce::PropertiesFile& get()
{
    static const juce::PropertiesFile::Options options = [] {
        juce::PropertiesFile::Options o;
        makeSettingsOptions (o);
        return o;
    }();
    // Destroyed before the options (reverse order of creation), writing anything still pending.
    static juce::PropertiesFile settings (options);
    return settings;
}

void reload (juce::PropertiesFile& settings)
{
    const juce::InterProcessLock::ScopedLockType processLock (writeLock());
    reloadKeepingKnownValues (settings);
}

void store (juce::PropertiesFile& settings, const juce::String& key, const juce::var& value)
{
    change (settings, [&] { settings.setValue (key, value); });
}

void remove (juce::PropertiesFile& settings, const juce::String& key)
{
    change (settings, [&] { settings.removeValue (key); });
}

void update (juce::PropertiesFile& settings, const std::function<void (juce::PropertiesFile&)>& edit)
{
    change (settings, [&] { edit (settings); });
}

} // namespace orvane::dsp::EditorSettingsFile
