#include "PluginWindow.h"

namespace tarn::host
{

PluginWindow::PluginWindow (const juce::String& title, std::unique_ptr<juce::AudioProcessorEditor> editor,
                            std::function<void()> onCloseRequest)
    : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton),
      closeRequested (std::move (onCloseRequest))
{
    // The native title bar leaves the window's area to the editor alone (and, with no window
    // manager as under Xvfb, the window has no frame at all).
    setUsingNativeTitleBar (true);
    editor->addComponentListener (this);
    setContentOwned (editor.release(), true);
    setResizable (true, false);
    setTopLeftPosition (0, 0);
    setVisible (true);
}

PluginWindow::~PluginWindow()
{
    cancelPendingUpdate();
    editor().removeComponentListener (this);
    clearContentComponent();
}

juce::AudioProcessorEditor& PluginWindow::editor() const
{
    return *static_cast<juce::AudioProcessorEditor*> (getContentComponent());
}

void PluginWindow::requestEditorSize (int width, int height)
{
    editor().setSize (width, height);
}

void PluginWindow::closeButtonPressed()
{
    if (closeRequested != nullptr)
        closeRequested();
}

void PluginWindow::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        triggerAsyncUpdate();
}

void PluginWindow::componentChildrenChanged (juce::Component&)
{
    triggerAsyncUpdate();
}

void PluginWindow::handleAsyncUpdate()
{
    // JUCE's VST3 editor on Linux holds one child, the embedded window the plug-in draws into.
    // A plug-in that resizes follows the editor's size (constrained to its limits); one that
    // does not keeps its own size there. Follow it, so the window never shows a margin that
    // belongs to no editor.
    auto& content = editor();

    if (content.getNumChildComponents() != 1)
        return;

    const auto pluginSize = content.getChildComponent (0)->getBounds();

    if (pluginSize.getWidth() > 0 && pluginSize.getHeight() > 0 && pluginSize.getPosition().isOrigin()
        && pluginSize.getBottomRight() != content.getLocalBounds().getBottomRight())
        content.setSize (pluginSize.getWidth(), pluginSize.getHeight());
}

} // namespace tarn::host
