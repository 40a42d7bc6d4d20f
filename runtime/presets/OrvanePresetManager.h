#pragma once

#include "PresetDocument.h"
#include "ProductRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::dsp
{

class OrvaneSessionLog;

// The preset list (factory presets, then the user's preset files), the current preset and
// payload, and the operations on them. Failures return false with an English error text.
//
// Host calls, the editor and timers may arrive on different threads, and parameterChanged on
// the audio thread: the index is atomic, the lists, name and payload sit under a short lock
// that is never held while calling out, and operations that change presets run one at a time.
class OrvanePresetManager : public juce::ChangeBroadcaster,
                            public juce::AudioProcessorValueTreeState::Listener
{
public:
    OrvanePresetManager (juce::AudioProcessorValueTreeState& parameterState,
                         ProductDescriptor descriptor,
                         std::vector<ParameterDescriptor> parameterDescriptors,
                         std::vector<FactoryPreset> factoryPresets,
                         std::map<std::string, std::string> payloadDefaults,
                         OrvaneSessionLog* sessionLog);
    ~OrvanePresetManager() override;

    int getNumPresets() const;
    int getNumFactoryPresets() const;
    int getCurrentPresetIndex() const noexcept;
    juce::String getCurrentPresetName() const;
    juce::StringArray getPresetNames() const;

    bool loadPreset (int index, juce::String& error);
    bool applyDocument (const PresetDocument& document, juce::String& error);
    void loadNextPreset();
    void loadPreviousPreset();
    bool saveUserPreset (const juce::String& name, juce::String& error);
    bool deleteUserPreset (int index, juce::String& error);
    bool importPreset (const juce::File& file, juce::String& error);
    bool exportPreset (const juce::File& file, juce::String& error);
    void rescanUserPresets();

    PresetDocument createDocumentFromState (const juce::String& name) const;
    PresetDocument createFactoryDocument (int factoryIndex) const;

    // sourceIndex: the preset the state's settings came from, for a state whose preset is edited;
    // -1 when the state does not say.
    void setCurrentPresetInfo (const juce::String& name, std::map<std::string, std::string> payload, int index,
                               int sourceIndex = -1);

    // The preset the current settings came from: the last one loaded from the list, saved into
    // it or named by a restored state. Edits and imports keep it; -1 before any.
    int getSourcePresetIndex() const noexcept;

    // Only for the thread that changes presets; other threads use copyCurrentPayload.
    const std::map<std::string, std::string>& getCurrentPayload() const noexcept;
    std::map<std::string, std::string> copyCurrentPayload() const;

    // Why the last next/previous step skipped presets that would not load (one line per
    // preset); empty when it loaded the first preset it tried.
    juce::String getLastError() const;

    juce::File getUserPresetDirectory() const;
    void setCurrentPreset (int index, const juce::String& name);
    juce::String makePresetFileName (const juce::String& name) const;

    // May run on the audio thread: stores the index and arranges a change message, nothing
    // else. Off the message thread the message follows from a timer within a few tens of
    // milliseconds, since posting to JUCE's Linux message queue can allocate.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Longest preset file name: 64 characters and, so that any file system takes it with its
    // extension, at most this many bytes of UTF-8.
    static constexpr int maximumFileNameCharacters = 64;
    static constexpr int maximumFileNameBytes = 200;

private:
    void stepPreset (int direction);
    void logPresetEvent (const juce::String& detail);
    std::map<std::string, std::string> payloadOver (const std::map<std::string, std::string>& entries) const;
    int findSavedPreset (const juce::String& fileName, const juce::File& file) const;

    juce::AudioProcessorValueTreeState& parameterState;
    const ProductDescriptor descriptor;
    const std::vector<ParameterDescriptor> parameterDescriptors;
    const std::vector<FactoryPreset> factoryPresets;
    const std::map<std::string, std::string> payloadDefaults;
    OrvaneSessionLog* const sessionLog;

    // Serialises the operations that change presets; held while parameters are set.
    mutable std::recursive_mutex operationMutex;

    // Guards the next five members; held only for copies, never while calling out.
    mutable std::mutex stateMutex;
    std::map<std::string, std::string> currentPayload;
    juce::Array<juce::File> userPresetFiles;
    juce::StringArray userPresetNames;
    juce::String currentPresetName;
    juce::String lastError;

    std::atomic<int> currentPresetIndex { -1 };
    std::atomic<int> sourcePresetIndex { -1 };

    // The thread applying a document: its own parameter changes must not mark the preset edited.
    std::atomic<std::thread::id> applyingThread {};
    static_assert (std::atomic<std::thread::id>::is_always_lock_free);

    // Sends the change message, on the message thread, for edits flagged by other threads.
    class DeferredChangeMessage : private juce::Timer
    {
    public:
        explicit DeferredChangeMessage (juce::ChangeBroadcaster& target);
        ~DeferredChangeMessage() override;

        void post() noexcept { pending.store (true); }

    private:
        void timerCallback() override;

        juce::ChangeBroadcaster& broadcaster;
        std::atomic<bool> pending { false };
    };

    // Last, so its timer stops before anything it could reach is destroyed.
    DeferredChangeMessage deferredChange { *this };

    JUCE_DECLARE_NON_COPYABLE (OrvanePresetManager)
};

} // namespace orvane::dsp
