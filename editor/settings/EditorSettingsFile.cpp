#include "EditorSettingsFile.h"

#include "SafeFileReader.h"
#include "SafeFileWriter.h"
#include "UserLockFile.h"
#include "XmlTreeReader.h"

#include <string>
#include <string_view>

namespace orvane::dsp
{

namespace
{
// The names JUCE's PropertiesFile uses in its XML.
constexpr const char* fileTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";

// Reads the file as JUCE's PropertiesFile reads its XML.
bool readSettingsFile (const juce::File& file, juce::StringPairArray& values)
{
    juce::String text;

    if (SafeFileReader::readText (file, EditorSettingsFile::maximumFileBytes, text) != SafeFileReader::Status::ok)
        return false;

    // JUCE's parser recurses once per level of nesting: the bounded reader vets the text first.
    juce::ValueTree bounded;

    if (! XmlTreeReader::read (text.toRawUTF8(), text.getNumBytesAsUTF8(), bounded))
        return false;

    const auto document = juce::parseXMLIfTagMatches (text, fileTag);

    if (document == nullptr)
        return false;

    values.clear();

    for (auto* element : document->getChildWithTagNameIterator (valueTag))
    {
        const auto name = element->getStringAttribute (nameAttribute);

        if (name.isNotEmpty())
            values.set (name, element->getFirstChildElement() != nullptr ? element->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : element->getStringAttribute (valueAttribute));
    }

    return true;
}

// The text JUCE's PropertiesFile writes for these values.
juce::String settingsText (const juce::StringPairArray& values)
{
    juce::XmlElement document (fileTag);

    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = document.createNewChildElement (valueTag);
        element->setAttribute (nameAttribute, values.getAllKeys()[i]);

        // A value that reads as XML is stored as such.
        if (auto child = juce::parseXML (values.getAllValues()[i]))
            element->addChildElement (child.release());
        else
            element->setAttribute (valueAttribute, values.getAllValues()[i]);
    }

    return document.toString();
}

// JUCE's PropertiesFile, used by earlier versions, wrote through <stem>_temp<hex>.<suffix>.
bool isFrameworkTemporaryName (std::string_view entry, const juce::File& file)
{
    const auto prefix = (file.getFileNameWithoutExtension() + "_temp").toStdString();
    const auto extension = file.getFileExtension().toStdString();

    if (entry.size() <= prefix.size() + extension.size() || ! entry.starts_with (prefix) || ! entry.ends_with (extension))
        return false;

    const auto hex = entry.substr (prefix.size(), entry.size() - prefix.size() - extension.size());
    return hex.size() <= 8 && hex.find_first_not_of ("0123456789abcdef") == std::string_view::npos;
}

// Removes what writes killed midway left beside the settings, once a minute old (a write still
// going on is younger): SafeFileWriter's hidden temporary files and those of earlier versions.
void removeStaleTemporaries (const juce::File& file)
{
    removeStaleFiles (file.getParentDirectory().getFullPathName().toStdString(),
                      [&file, name = file.getFileName().toStdString()] (std::string_view entry) {
                          return nameOfTemporaryFile (entry) == name || isFrameworkTemporaryName (entry, file);
                      });
}
} // namespace

// A timer that JUCE deletes when it shuts down, so a retry never outlives the message loop that
// runs it; the settings forget it then.
class EditorSettingsFile::RetryTimer final : public juce::Timer,
                                             private juce::DeletedAtShutdown
{
public:
    explicit RetryTimer (EditorSettingsFile& owner)
        : settings (owner)
    {
    }

    ~RetryTimer() override
    {
        stopTimer();
        settings.retryTimer = nullptr;
    }

private:
    void timerCallback() override { settings.retry(); }

    EditorSettingsFile& settings;
};

void EditorSettingsFile::Changes::setValue (const juce::String& key, const juce::var& value)
{
    list.push_back ({ key, value.toString() });
}

void EditorSettingsFile::Changes::removeValue (const juce::String& key)
{
    list.push_back ({ key, std::nullopt });
}

void EditorSettingsFile::makeSettingsOptions (juce::PropertiesFile::Options& options)
{
    options.applicationName = "OrvaneDSP-Tarn";
    options.filenameSuffix = "settings";
    options.folderName = "OrvaneDSP";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
}

EditorSettingsFile& EditorSettingsFile::get()
{
    static EditorSettingsFile settings ([] {
        juce::PropertiesFile::Options options;
        makeSettingsOptions (options);
        return options.getDefaultFile();
    }());
    return settings;
}

EditorSettingsFile::EditorSettingsFile (const juce::File& settingsFile)
    : file (settingsFile)
{
}

EditorSettingsFile::~EditorSettingsFile()
{
    delete retryTimer;

    if (hasUnwrittenChanges())
        writeUnderLock (exitLockWaitMilliseconds);
}

juce::File EditorSettingsFile::getLockFile() const
{
    return file.getSiblingFile (file.getFileName() + ".lock");
}

juce::String EditorSettingsFile::getValue (const juce::String& key, const juce::String& defaultValue) const
{
    return values.getValue (key, defaultValue);
}

int EditorSettingsFile::getIntValue (const juce::String& key, int defaultValue) const
{
    return values.getIntValue (key, defaultValue);
}

void EditorSettingsFile::reload()
{
    readKeepingKnownValues();

    // An opening is a chance to write what is waiting, though not to wait for it.
    if (hasUnwrittenChanges())
        retryWhenLockNotAvailable (writeUnderLock (0));
}

void EditorSettingsFile::update (const std::function<void (Changes&)>& edit)
{
    Changes changes;
    edit (changes);

    // When changes are already waiting, the lock was not to be had a moment ago: this one
    // joins them without waiting again.
    const auto wait = hasUnwrittenChanges() ? 0 : lockWaitMilliseconds;

    for (auto& change : changes.list)
    {
        // Only the latest change of a key matters, however long the lock stays out of reach.
        std::erase_if (unwritten, [&change] (const auto& earlier) { return earlier.key == change.key; });
        unwritten.push_back (std::move (change));
    }

    applyUnwritten();
    retryWhenLockNotAvailable (writeUnderLock (wait));
}

void EditorSettingsFile::store (const juce::String& key, const juce::var& value)
{
    update ([&] (Changes& changes) { changes.setValue (key, value); });
}

void EditorSettingsFile::remove (const juce::String& key)
{
    update ([&] (Changes& changes) { changes.removeValue (key); });
}

bool EditorSettingsFile::writeUnwrittenChanges (int maximumLockWaitMilliseconds)
{
    if (hasUnwrittenChanges())
        retryWhenLockNotAvailable (writeUnderLock (maximumLockWaitMilliseconds));

    return ! hasUnwrittenChanges();
}

void EditorSettingsFile::retry()
{
    if (! hasUnwrittenChanges() || writeUnderLock (0) != Outcome::lockNotAvailable)
        stopRetrying();
}

void EditorSettingsFile::stopRetrying()
{
    if (retryTimer != nullptr)
        retryTimer->stopTimer();
}

EditorSettingsFile::Outcome EditorSettingsFile::writeUnderLock (int maximumLockWaitMilliseconds)
{
    // The lock file lives in the settings folder.
    file.getParentDirectory().createDirectory();
    UserLockFile lock;

    // Also true without the lock when a folder or another user's file sits at its path: the
    // file is replaced whole all the same, and the change is not lost waiting for a lock no
    // process can take.
    if (! lock.lock (getLockFile(), maximumLockWaitMilliseconds))
        return Outcome::lockNotAvailable;

    removeStaleTemporaries (file);
    readKeepingKnownValues();

    const auto text = settingsText (values.getAllProperties());

    // A failed write (full disk, read-only folder, a directory in the way) leaves the old file
    // whole; the changes stay unwritten for the next change or the end of the process.
    if (! SafeFileWriter::write (file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return Outcome::notWritten;

    unwritten.clear();
    return Outcome::written;
}

void EditorSettingsFile::readKeepingKnownValues()
{
    juce::StringPairArray read (false); // keys compared as JUCE's PropertiesFile compares them

    if (! readSettingsFile (file, read))
        return;

    values.getAllProperties() = read;
    applyUnwritten();
}

void EditorSettingsFile::applyUnwritten()
{
    for (const auto& change : unwritten)
    {
        if (change.value.has_value())
            values.setValue (change.key, *change.value);
        else
            values.removeValue (change.key);
    }
}

void EditorSettingsFile::retryWhenLockNotAvailable (Outcome outcome)
{
    if (outcome == Outcome::lockNotAvailable)
    {
        if (retryTimer == nullptr)
            retryTimer = new RetryTimer (*this);

        if (! retryTimer->isTimerRunning())
            retryTimer->startTimer (retryMilliseconds);
    }
    else if (outcome == Outcome::written)
    {
        stopRetrying();
    }
}

} // namespace orvane::dsp
