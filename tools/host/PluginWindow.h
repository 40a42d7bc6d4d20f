#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace tarn::host
{

// A desktop window holding a plug-in's editor at the editor's size, at the top left of the
// screen. The user may resize it; the plug-in keeps the editor within its own limits and the
// window follows. Deleting the window deletes the editor.
class PluginWindow final : public juce::DocumentWindow,
                           private juce::ComponentListener,
                           private juce::AsyncUpdater
{
public:
    PluginWindow (const juce::String& title, std::unique_ptr<juce::AudioProcessorEditor> editor,
                  std::function<void()> onCloseRequest);
    ~PluginWindow() override;

    juce::AudioProcessorEditor& editor() const;

    // Asks the editor for a size; the plug-in may constrain or refuse it.
    void requestEditorSize (int width, int height);

private:
    void closeButtonPressed() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentChildrenChanged (juce::Component&) override;
    void handleAsyncUpdate() override;

    std::function<void()> closeRequested;
};

} // namespace tarn::host
