/*
 * Hosts the workspace as a resizable editor window whose size limits come from the processor's
 * theme. A 30 Hz timer pushes panel values and then the latest analysis snapshot into the
 * workspace.
 */
#include "WorkspaceStandInEditor.h"

#include "OrvanePluginProcessor.h"
#include "OrvaneWorkspaceComponent.h"
#include "SharedImageCache.h"

namespace orvane::dsp
{

WorkspaceStandInEditor::WorkspaceStandInEditor (OrvanePluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      pluginProcessor (p),
      workspace (std::make_unique<OrvaneWorkspaceComponent> (p))
{
    addAndMakeVisible (*workspace);

    const auto& theme = p.getEditorTheme();
    setResizable (true, true);
    setResizeLimits (theme.minimumWidth, theme.minimumHeight, maximumWidth, maximumHeight);
    setSize (theme.defaultWidth, theme.defaultHeight);
    // Started only after the workspace exists, so timerCallback always has one to update.
    startTimerHz (30);
}

WorkspaceStandInEditor::~WorkspaceStandInEditor()
{
    // The timer is stopped before the workspace is destroyed, so a callback never dereferences an
    // empty pointer.
    stopTimer();
    workspace.reset();
    // A closed editor gives the decoded theme images back.
    ui::SharedImageCache::releaseUnused();
}

void WorkspaceStandInEditor::paint (juce::Graphics& g)
{
    // Fills behind the workspace, which covers the editor's whole bounds.
    g.fillAll (juce::Colour (0xff111714));
}

void WorkspaceStandInEditor::resized()
{
    workspace->setBounds (getLocalBounds());
}

void WorkspaceStandInEditor::timerCallback()
{
    workspace->refreshPanelValues();
    workspace->updateFromSnapshot (pluginProcessor.getAnalysisSnapshot());
}

} // namespace orvane::dsp
