/*
 * Keeps the preset list: factory presets first, then the user's .ovn files from the user preset
 * folder in natural name order. It applies preset documents to the plug-in's parameter state and
 * saves documents built from that state. operationMutex serialises whole operations and is taken
 * again by nested calls, such as loadPreset into applyDocument or stepPreset into loadPreset.
 * stateMutex guards the list, name, payload and last error for short spans. currentPresetIndex
 * drops to -1 when a listened parameter changes outside a document apply, while sourcePresetIndex
 * keeps the preset the state came from. Change messages go out directly on the message thread and
 * through DeferredChangeMessage's timer otherwise.
 */
#include "OrvanePresetManager.h"

#include "OrvaneSessionLog.h"
#include "PlatformPaths.h"
#include "PresetCodec.h"
#include "SafeFileWriter.h"
#include "Sanitise.h"
#include "SessionEventType.h"
#include "Utf8String.h"

#include <algorithm>
#include <filesystem>

namespace orvane::dsp
{

namespace
{
// DEL (0x7f) counts as a control character along with the C0 range.
bool isControlCharacter (juce::juce_wchar c) noexcept
{
    return c < 0x20 || c == 0x7f;
}

// Marks the calling thread as the one applying a document for the lifetime of the object.
class ScopedApplyingThread
{
public:
    // exchange returns the previous marker, so a nested scope restores the outer thread id on exit
    // instead of clearing it.
    explicit ScopedApplyingThread (std::atomic<std::thread::id>& marker) noexcept
        : applyingThread (marker), previous (marker.exchange (std::this_thread::get_id()))
    {
    }

    ~ScopedApplyingThread() { applyingThread.store (previous); }

    ScopedApplyingThread (const ScopedApplyingThread&) = delete;
    ScopedApplyingThread& operator= (const ScopedApplyingThread&) = delete;

private:
    std::atomic<std::thread::id>& applyingThread;
    std::thread::id previous;
};
} // namespace

OrvanePresetManager::OrvanePresetManager (juce::AudioProcessorValueTreeState& state,
                                          ProductDescriptor productDescriptor,
                                          std::vector<ParameterDescriptor> descriptors,
                                          std::vector<FactoryPreset> presets,
                                          std::map<std::string, std::string> defaults,
                                          OrvaneSessionLog* log)
    : parameterState (state),
      descriptor (std::move (productDescriptor)),
      parameterDescriptors (std::move (descriptors)),
      factoryPresets (std::move (presets)),
      payloadDefaults (std::move (defaults)),
      sessionLog (log),
      currentPayload (payloadDefaults)
{
    // Only preset-relevant parameters are listened to; the destructor removes exactly the same
    // set.
    for (const auto& parameter : parameterDescriptors)
        if (parameter.presetRelevant)
            parameterState.addParameterListener (fromUtf8 (parameter.id), this);

    // Fills the user list at once, so index queries work straight after construction.
    rescanUserPresets();
}

OrvanePresetManager::~OrvanePresetManager()
{
    for (const auto& parameter : parameterDescriptors)
        if (parameter.presetRelevant)
            parameterState.removeParameterListener (fromUtf8 (parameter.id), this);
}

int OrvanePresetManager::getNumPresets() const
{
    const std::lock_guard lock (stateMutex);
    // The user count is read under stateMutex because a rescan replaces the list; the factory
    // count is fixed after construction.
    return getNumFactoryPresets() + userPresetNames.size();
}

int OrvanePresetManager::getNumFactoryPresets() const
{
    return static_cast<int> (factoryPresets.size());
}

int OrvanePresetManager::getCurrentPresetIndex() const noexcept
{
    return currentPresetIndex.load();
}

int OrvanePresetManager::getSourcePresetIndex() const noexcept
{
    return sourcePresetIndex.load();
}

juce::String OrvanePresetManager::getCurrentPresetName() const
{
    // A negative index returns an empty name even though a name may still be stored.
    if (currentPresetIndex.load() < 0)
        return {};

    const std::lock_guard lock (stateMutex);
    return currentPresetName;
}

juce::StringArray OrvanePresetManager::getPresetNames() const
{
    juce::StringArray names;

    for (const auto& preset : factoryPresets)
        names.add (fromUtf8 (preset.name));

    const std::lock_guard lock (stateMutex);
    names.addArray (userPresetNames);
    return names;
}

bool OrvanePresetManager::loadPreset (int index, juce::String& error)
{
    const std::lock_guard operation (operationMutex);
    const auto factoryCount = getNumFactoryPresets();

    // The count is taken under operationMutex, which rescanUserPresets also takes, so the user
    // list cannot change before the lookup below.
    if (index < 0 || index >= getNumPresets())
    {
        error = "Preset index is out of range";
        return false;
    }

    PresetDocument document;

    if (index < factoryCount)
    {
        document = createFactoryDocument (index);
    }
    else
    {
        juce::File file;

        {
            const std::lock_guard lock (stateMutex);
            file = userPresetFiles[index - factoryCount];
        }

        // A status of 0 means the file could not be loaded, and error carries the reason.
        auto result = loadPresetFile (file, descriptor.productId);

        if (result.status == 0)
        {
            error = result.error;
            return false;
        }

        document = std::move (result.document);
    }

    // The name and both indices change only after the document has applied.
    if (! applyDocument (document, error))
        return false;

    {
        const std::lock_guard lock (stateMutex);
        currentPresetName = fromUtf8 (document.presetName);
    }

    sourcePresetIndex.store (index);
    currentPresetIndex.store (index);
    sendChangeMessage();
    return true;
}

bool OrvanePresetManager::applyDocument (const PresetDocument& document, juce::String& error)
{
    const std::lock_guard operation (operationMutex);
    error.clear();

    // Checked before any parameter is touched, so a document for another product leaves the state
    // as it was.
    if (document.productId != descriptor.productId)
    {
        error = "Preset belongs to another Orvane DSP product";
        return false;
    }

    {
        // While this object lives, parameterChanged callbacks on this thread do not reset
        // currentPresetIndex.
        const ScopedApplyingThread applying (applyingThread);

        for (const auto& parameter : parameterDescriptors)
        {
            if (! parameter.presetRelevant)
                continue;

            const auto stored = document.parameters.find (parameter.id);
            // Parameters missing from the document fall back to their default value, so every
            // preset-relevant parameter is set.
            const auto value = stored != document.parameters.end() ? stored->second : parameter.defaultValue;
            const auto clamped = clampToRange (value, parameter.minimum, parameter.maximum);

            if (auto* hostParameter = parameterState.getParameter (fromUtf8 (parameter.id)))
                hostParameter->setValueNotifyingHost (hostParameter->convertTo0to1 (clamped));
        }
    }

    // The payload is built outside stateMutex and only swapped in under it.
    auto payload = payloadOver (document.payload);

    {
        const std::lock_guard lock (stateMutex);
        currentPayload = std::move (payload);
    }

    logPresetEvent ("load " + fromUtf8 (document.presetName));
    sendChangeMessage();
    return true;
}

void OrvanePresetManager::loadNextPreset()
{
    stepPreset (1);
}

void OrvanePresetManager::loadPreviousPreset()
{
    stepPreset (-1);
}

// Steps past presets that fail to load, so one broken file cannot pin the user in place; the
// failures stay readable through getLastError.
void OrvanePresetManager::stepPreset (int direction)
{
    const std::lock_guard operation (operationMutex);
    const auto count = getNumPresets();

    if (count == 0)
        return;

    const auto current = currentPresetIndex.load();
    // For example, with count 5 and current -1, stepping forward gives (-1+5+1)%5 = 0, the first
    // preset. Stepping back gives max(-1,0) = 0, then (0+5-1)%5 = 4, the last preset. From 4
    // forward, (4+6)%5 = 0 wraps around.
    const auto first = direction > 0 ? (current + count + 1) % count
                                     : (std::max (current, 0) + count - 1) % count;
    const auto names = getPresetNames();
    juce::StringArray failures;

    for (int attempt = 0; attempt < count; ++attempt)
    {
        // The double modulo keeps the index non-negative when stepping back: first 0 at attempt 1
        // gives (-1%5+5)%5 = 4.
        const auto index = ((first + direction * attempt) % count + count) % count;
        juce::String error;

        // The first successful load ends the search; after count failures, every preset has been
        // tried once.
        if (loadPreset (index, error))
            break;

        failures.add ("Could not load preset \"" + names[index] + "\": " + error);
    }

    {
        const std::lock_guard lock (stateMutex);
        // An empty join clears any earlier error when the first attempt succeeds.
        lastError = failures.joinIntoString ("\n");
    }

    if (! failures.isEmpty())
        sendChangeMessage();
}

juce::String OrvanePresetManager::getLastError() const
{
    const std::lock_guard lock (stateMutex);
    return lastError;
}

bool OrvanePresetManager::saveUserPreset (const juce::String& name, juce::String& error)
{
    const std::lock_guard operation (operationMutex);
    // Can be empty for a name made only of dots, spaces or control characters.
    const auto fileName = makePresetFileName (name);

    if (fileName.isEmpty())
    {
        error = "Preset name is empty";
        return false;
    }

    const auto directory = getUserPresetDirectory();

    if (directory.createDirectory().failed() || ! directory.isDirectory())
    {
        error = "Could not create the user preset directory";
        return false;
    }

    // What saves killed midway left.
    SafeFileWriter::removeStaleTemporaryFiles (directory, [] (std::string_view candidate) { return candidate.ends_with (".ovn"); });

    const auto file = directory.getChildFile (fileName + ".ovn");

    // Refuses any name that getChildFile resolved to something other than a direct child of the
    // folder.
    if (file.getParentDirectory() != directory)
    {
        error = "Preset name is not a valid file name";
        return false;
    }

    if (! savePresetFile (file, createDocumentFromState (fileName), error))
        return false;

    // Rescanning first lets findSavedPreset see the new file in the list.
    rescanUserPresets();

    const auto index = findSavedPreset (fileName, file);

    {
        const std::lock_guard lock (stateMutex);
        // When the file is found, its listed name is used so the letter case matches the file on
        // disk; otherwise the requested name is used.
        currentPresetName = index >= 0 ? userPresetNames[index - getNumFactoryPresets()] : fileName;
    }

    // If the saved file is not in the list, sourcePresetIndex keeps its old value while
    // currentPresetIndex becomes -1.
    if (index >= 0)
        sourcePresetIndex.store (index);

    currentPresetIndex.store (index);
    sendChangeMessage();
    logPresetEvent ("save " + fileName);
    return true;
}

// The list position of a file just saved: by name, or else by file identity, which finds it on
// a file system that ignores case when an existing file kept its old letter case.
int OrvanePresetManager::findSavedPreset (const juce::String& fileName, const juce::File& file) const
{
    const auto factoryCount = getNumFactoryPresets();
    const std::lock_guard lock (stateMutex);
    const auto byName = userPresetNames.indexOf (fileName);

    if (byName >= 0)
        return factoryCount + byName;

    const std::filesystem::path savedPath (file.getFullPathName().toStdString());

    for (int i = 0; i < userPresetFiles.size(); ++i)
    {
        std::error_code failure;
        const std::filesystem::path listedPath (userPresetFiles.getReference (i).getFullPathName().toStdString());

        // A comparison that fails with an error counts as no match, so an unreadable entry is
        // skipped.
        if (std::filesystem::equivalent (savedPath, listedPath, failure) && ! failure)
            return factoryCount + i;
    }

    return -1;
}

bool OrvanePresetManager::deleteUserPreset (int index, juce::String& error)
{
    const std::lock_guard operation (operationMutex);
    juce::File file;

    {
        const std::lock_guard lock (stateMutex);
        const auto userIndex = index - getNumFactoryPresets();

        // Factory indices give a negative userIndex and are refused. For example, with 3 factory
        // presets, index 1 gives -2. Indices past the list's end get the same message.
        if (userIndex < 0 || userIndex >= userPresetFiles.size())
        {
            error = "Factory presets cannot be deleted";
            return false;
        }

        file = userPresetFiles[userIndex];
    }

    if (! file.deleteFile())
    {
        error = "Could not delete the preset";
        return false;
    }

    rescanUserPresets();

    // The presets after the deleted one moved up by one.
    if (const auto source = sourcePresetIndex.load(); source >= index)
        sourcePresetIndex.store (source == index ? -1 : source - 1);

    {
        const std::lock_guard lock (stateMutex);
        currentPresetName.clear();
    }

    // After a delete, the state no longer matches any listed preset.
    currentPresetIndex.store (-1);
    sendChangeMessage();
    return true;
}

bool OrvanePresetManager::importPreset (const juce::File& file, juce::String& error)
{
    const std::lock_guard operation (operationMutex);
    const auto result = loadPresetFile (file, descriptor.productId);

    if (result.status == 0)
    {
        error = result.error;
        return false;
    }

    if (! applyDocument (result.document, error))
        return false;

    {
        const std::lock_guard lock (stateMutex);
        currentPresetName = fromUtf8 (result.document.presetName);
    }

    // An imported file is not added to the list, so no index matches it.
    currentPresetIndex.store (-1);
    sendChangeMessage();
    return true;
}

bool OrvanePresetManager::exportPreset (const juce::File& file, juce::String& error)
{
    const std::lock_guard operation (operationMutex);
    juce::String name;

    {
        const std::lock_guard lock (stateMutex);
        // Falls back to "Untitled" when no name is stored.
        name = currentPresetName.isNotEmpty() ? currentPresetName : juce::String ("Untitled");
    }

    return savePresetFile (file, createDocumentFromState (name), error);
}

void OrvanePresetManager::rescanUserPresets()
{
    const std::lock_guard operation (operationMutex);
    // Only the folder itself is searched, not its subfolders; entries reached through symbolic
    // links are included.
    auto files = getUserPresetDirectory().findChildFiles (juce::File::findFiles, false, "*.ovn",
                                                          juce::File::FollowSymlinks::yes);

    // A merge sort stays within bounds even if natural order is not a strict weak order for
    // some odd names; the full file name breaks ties so the order is the same on every scan.
    std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        const auto order = a.getFileNameWithoutExtension().compareNatural (b.getFileNameWithoutExtension(), false);
        // Ties occur only for names that compare equal ignoring case, such as "Pad" and "pad", and
        // are then ordered by the full file name.
        return order != 0 ? order < 0 : a.getFileName() < b.getFileName();
    });

    juce::StringArray names;

    for (const auto& file : files)
        names.add (file.getFileNameWithoutExtension());

    {
        const std::lock_guard lock (stateMutex);
        userPresetFiles = std::move (files);
        userPresetNames = std::move (names);
    }

    // Sent on every rescan, whether or not the list changed.
    sendChangeMessage();
}

PresetDocument OrvanePresetManager::createDocumentFromState (const juce::String& name) const
{
    PresetDocument document;
    document.productId = descriptor.productId;
    document.productVersion = descriptor.version;
    document.presetName = name.toStdString();
    document.payload = copyCurrentPayload();

    // A parameter with no raw value is left out of the document.
    for (const auto& parameter : parameterDescriptors)
        if (parameter.presetRelevant)
            if (const auto* value = parameterState.getRawParameterValue (fromUtf8 (parameter.id)))
                document.parameters[parameter.id] = value->load();

    return document;
}

PresetDocument OrvanePresetManager::createFactoryDocument (int factoryIndex) const
{
    PresetDocument document;
    document.productId = descriptor.productId;
    document.productVersion = descriptor.version;

    // An out-of-range index yields a document with only product fields and no parameters or
    // payload.
    if (factoryIndex < 0 || factoryIndex >= getNumFactoryPresets())
        return document;

    const auto& preset = factoryPresets[static_cast<std::size_t> (factoryIndex)];
    document.presetName = preset.name;
    document.tags = preset.tags;
    document.parameters = preset.parameters;
    // Starts from the payload defaults, then lays the preset's own entries over them.
    document.payload = payloadDefaults;

    for (const auto& [key, value] : preset.payload)
        document.payload[key] = value;

    return document;
}

void OrvanePresetManager::setCurrentPresetInfo (const juce::String& name, std::map<std::string, std::string> payload, int index,
                                                int sourceIndex)
{
    const std::lock_guard operation (operationMutex);
    const auto names = getPresetNames();
    // The stored index is kept only when the name at that position still matches, since the list
    // may have changed since it was saved. Otherwise a valid sourceIndex is restored.
    const auto keepIndex = index >= 0 && index < names.size() && names[index] == name;

    if (keepIndex)
        sourcePresetIndex.store (index);
    else if (juce::isPositiveAndBelow (sourceIndex, names.size()))
        sourcePresetIndex.store (sourceIndex);
    // Keys that fail isValidPayloadKey are dropped, and the defaults fill the rest.
    auto restoredPayload = payloadOver (payload);

    {
        const std::lock_guard lock (stateMutex);
        currentPayload = std::move (restoredPayload);
        currentPresetName = name;
    }

    currentPresetIndex.store (keepIndex ? index : -1);
    sendChangeMessage();
}

const std::map<std::string, std::string>& OrvanePresetManager::getCurrentPayload() const noexcept
{
    return currentPayload;
}

std::map<std::string, std::string> OrvanePresetManager::copyCurrentPayload() const
{
    const std::lock_guard lock (stateMutex);
    return currentPayload;
}

juce::File OrvanePresetManager::getUserPresetDirectory() const
{
    return PlatformPaths::userPresetDirectory (fromUtf8 (descriptor.name));
}

// Takes neither operationMutex nor touches sourcePresetIndex; only the name and the current index
// change.
void OrvanePresetManager::setCurrentPreset (int index, const juce::String& name)
{
    {
        const std::lock_guard lock (stateMutex);
        currentPresetName = name;
    }

    currentPresetIndex.store (index);
    sendChangeMessage();
}

// The name trimmed and made a legal file name, with no control characters, no leading dots
// (no hidden files, no "." or ".."), at most 64 characters and a length any file system takes.
juce::String OrvanePresetManager::makePresetFileName (const juce::String& name) const
{
    juce::String visible;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (! isControlCharacter (c))
            visible += c;
    }

    auto fileName = juce::File::createLegalFileName (visible.trim());

    // Also removes whitespace uncovered after a dot. For example, ". .x" loses '.', then ' ', then
    // '.', leaving "x".
    while (fileName.startsWithChar ('.') || juce::CharacterFunctions::isWhitespace (fileName[0]))
        fileName = fileName.substring (1);

    // Cut to the character limit first, then characters are dropped from the end until the UTF-8
    // byte count fits, since multi-byte characters can exceed the byte limit within the character
    // limit.
    fileName = fileName.substring (0, maximumFileNameCharacters);

    while (fileName.getNumBytesAsUTF8() > static_cast<std::size_t> (maximumFileNameBytes))
        fileName = fileName.dropLastCharacters (1);

    return fileName;
}

void OrvanePresetManager::parameterChanged (const juce::String&, float)
{
    // Changes that applyDocument makes on this thread keep the current index.
    if (applyingThread.load() == std::this_thread::get_id())
        return;

    currentPresetIndex.store (-1);

    // Off the message thread this only raises a flag, which the timer turns into a message.
    if (juce::MessageManager::existsAndIsCurrentThread())
        sendChangeMessage();
    else
        deferredChange.post();
}

OrvanePresetManager::DeferredChangeMessage::DeferredChangeMessage (juce::ChangeBroadcaster& target)
    : broadcaster (target)
{
    // Polls 30 times a second; several posts between two ticks produce a single change message.
    startTimerHz (30);
}

OrvanePresetManager::DeferredChangeMessage::~DeferredChangeMessage()
{
    stopTimer();
}

void OrvanePresetManager::DeferredChangeMessage::timerCallback()
{
    // exchange reads and clears the flag in one step, so a post that arrives during the callback
    // is not lost.
    if (pending.exchange (false))
        broadcaster.sendChangeMessage();
}

void OrvanePresetManager::logPresetEvent (const juce::String& detail)
{
    // Logging is optional; with no session log, events are dropped.
    if (sessionLog != nullptr)
        sessionLog->log (SessionEventType::preset, detail);
}

// The payload defaults with the given entries laid over them. Keys that the plug-in state
// could not store as attribute names are left out.
std::map<std::string, std::string> OrvanePresetManager::payloadOver (const std::map<std::string, std::string>& entries) const
{
    // Every default key stays present; entries override defaults only for keys that pass the
    // check.
    auto payload = payloadDefaults;

    for (const auto& [key, value] : entries)
        if (isValidPayloadKey (fromUtf8 (key)))
            payload[key] = value;

    return payload;
}

} // namespace orvane::dsp
