// The editor window on a real Tarn processor, opened through createEditor and shown in a window
// (run under xvfb-run): its size and limits, its layout, its meters and text lines following
// the runtime, its renderer preference and its tooltip window.
#include "EditorReadouts.h"
#include "EditorStage.h"
#include "MessageLoop.h"
#include "OrvaneHubClient.h"
#include "OrvanePresetManager.h"
#include "OrvanePrivacySettings.h"
#include "PlatformServices.h"
#include "RendererPreference.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using orvane::dsp::EditorReadouts;
using orvane::dsp::OrvanePluginEditor;
using tarn::test::EditorStage;
using tarn::test::pumpMessages;

TEST (EditorWindow, CreateEditorOpensThisEditorAtThemeSizeWithItsLimits)
{
    EditorStage stage;
    ASSERT_TRUE (stage.isOpen());
    auto& editor = stage.editor();

    EXPECT_EQ (editor.getLocalBounds(), juce::Rectangle<int> (450, 360));
    EXPECT_TRUE (editor.isResizable());
    ASSERT_NE (editor.getConstrainer(), nullptr);
    EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 450);
    EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 360);
    EXPECT_EQ (editor.getConstrainer()->getMaximumWidth(), 1440);
    EXPECT_EQ (editor.getConstrainer()->getMaximumHeight(), 980);

    bool hasCorner = false;
    for (auto* child : editor.getChildren())
        hasCorner = hasCorner || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr;
    EXPECT_TRUE (hasCorner);

    const std::pair<juce::Rectangle<int>, juce::Rectangle<int>> sizes[] = {
        { { 0, 0, 2000, 1500 }, { 0, 0, 1440, 980 } },
        { { 0, 0, 100, 50 }, { 0, 0, 450, 360 } },
        { { 0, 0, 900, 540 }, { 0, 0, 900, 540 } },
    };
    for (const auto& [asked, expected] : sizes)
    {
        editor.setBoundsConstrained (asked);
        EXPECT_EQ (editor.getLocalBounds(), expected);
    }
}

TEST (EditorWindow, HeaderOnTopAndWorkspaceBelowAtEverySize)
{
    EditorStage stage;
    auto& editor = stage.editor();

    const std::pair<int, int> sizes[] = { { 450, 360 }, { 600, 400 }, { 930, 560 }, { 1440, 980 }, { 450, 86 }, { 450, 60 }, { 450, 1 } };
    for (const auto& [width, height] : sizes)
    {
        SCOPED_TRACE (juce::String (width) + "x" + juce::String (height));
        editor.setSize (width, height);
        const auto headerHeight = std::min (86, height);
        EXPECT_EQ (editor.getHeader().getBounds(), juce::Rectangle<int> (0, 0, width, headerHeight));
        EXPECT_EQ (editor.getWorkspace().getBounds(), juce::Rectangle<int> (0, headerHeight, width, height - headerHeight));
        EXPECT_TRUE (editor.getStatusLabel().getBounds().isEmpty());
        EXPECT_TRUE (editor.getProductLabel().getBounds().isEmpty());
        EXPECT_TRUE (editor.getMeterLabel().getBounds().isEmpty());
        EXPECT_TRUE (editor.getWorkspace().isVisible());
    }

    // The header stays in front of the workspace.
    EXPECT_GT (editor.getIndexOfChildComponent (&editor.getHeader()), editor.getIndexOfChildComponent (&editor.getWorkspace()));
}

TEST (EditorWindow, PlainThemeStacksHeaderWorkspaceControlsAndLines)
{
    EditorStage stage (tarn::test::makePlainThemeModule());
    auto& editor = stage.editor();
    auto* viewport = tarn::test::findDescendant<juce::Viewport> (editor);
    ASSERT_NE (viewport, nullptr);
    EXPECT_TRUE (viewport->isVisible());

    struct Case
    {
        int width, height;
        juce::Rectangle<int> workspace, viewport, status, meter, product;
    };
    const Case cases[] = {
        // 372 pixels between header and strip: 56 % is 208, raised to 230.
        { 600, 500, { 0, 86, 600, 230 }, { 0, 316, 600, 142 }, { 12, 458, 576, 18 }, { 308, 476, 280, 24 }, { 12, 476, 296, 24 } },
        // 852 pixels: 56 % is 477, lowered to 440.
        { 1000, 980, { 0, 86, 1000, 440 }, { 0, 526, 1000, 412 }, { 12, 938, 976, 18 }, { 708, 956, 280, 24 }, { 12, 956, 696, 24 } },
        // 600 pixels: 56 % is 336.
        { 800, 728, { 0, 86, 800, 336 }, { 0, 422, 800, 264 }, { 12, 686, 776, 18 }, { 508, 704, 280, 24 }, { 12, 704, 496, 24 } },
        // Less than 230 pixels left: the workspace takes them all.
        { 450, 200, { 0, 86, 450, 72 }, { 0, 158, 450, 0 }, { 12, 158, 426, 18 }, { 158, 176, 280, 24 }, { 12, 176, 146, 24 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        editor.setSize (c.width, c.height);
        EXPECT_EQ (editor.getHeader().getBounds(), juce::Rectangle<int> (0, 0, c.width, 86));
        EXPECT_EQ (editor.getWorkspace().getBounds(), c.workspace);
        EXPECT_EQ (viewport->getBounds(), c.viewport);
        EXPECT_EQ (editor.getStatusLabel().getBounds(), c.status);
        EXPECT_EQ (editor.getMeterLabel().getBounds(), c.meter);
        EXPECT_EQ (editor.getProductLabel().getBounds(), c.product);
    }
}

TEST (EditorWindow, MetersFollowTheSnapshotAtThirtyHertz)
{
    EditorStage stage;
    auto& editor = stage.editor();

    // The meters follow on the editor's 30 Hz timer: wait for its next ticks, however slow the build.
    const auto waitForMeters = [&] (const juce::String& start) {
        tarn::test::runMessageLoopUntil ([&] { return editor.getMeterLabel().getText().startsWith (start); });
    };

    stage.processBlock (0.5f);
    waitForMeters ("IN 0.50");

    const auto snapshot = stage.processor().getAnalysisSnapshot();
    EXPECT_EQ (editor.getMeterLabel().getText(), EditorReadouts::meterLine (snapshot));
    EXPECT_TRUE (editor.getMeterLabel().getText().startsWith ("IN 0.50   OUT ")) << editor.getMeterLabel().getText();

    stage.processBlock (0.25f);
    for (int i = 0; i < 3; ++i)
        stage.processBlock (0.25f);
    waitForMeters ("IN 0.25");
    EXPECT_EQ (editor.getMeterLabel().getText(), EditorReadouts::meterLine (stage.processor().getAnalysisSnapshot()));
    EXPECT_TRUE (editor.getMeterLabel().getText().startsWith ("IN 0.25   OUT ")) << editor.getMeterLabel().getText();
}

TEST (EditorWindow, LinesFollowThePresetManager)
{
    EditorStage stage;
    auto& editor = stage.editor();
    auto& presets = stage.processor().getPresetManager();
    EXPECT_EQ (editor.getProductLabel().getText(), juce::String (stage.processor().getProductDescriptor().version) + "  |  Vector fallback  |  OVN presets");

    auto* presetBox = tarn::test::findDescendant<juce::ComboBox> (editor.getHeader());
    ASSERT_NE (presetBox, nullptr);

    juce::String error;
    ASSERT_TRUE (presets.loadPreset (2, error)) << error;
    pumpMessages (80);
    EXPECT_EQ (presetBox->getSelectedItemIndex(), 2);
    EXPECT_EQ (presetBox->getText(), presets.getCurrentPresetName());
    EXPECT_EQ (presetBox->getNumItems(), presets.getNumPresets());

    // A preset-relevant change marks the preset as edited.
    auto* body = stage.processor().getValueTreeState().getParameter ("body");
    ASSERT_NE (body, nullptr);
    body->setValueNotifyingHost (body->getValue() > 0.5f ? 0.1f : 0.9f);
    tarn::test::runMessageLoopUntil ([&] { return presetBox->getText() == "Edited"; });
    EXPECT_EQ (presets.getCurrentPresetIndex(), -1);
    EXPECT_EQ (presetBox->getText(), "Edited");
}

// A hub that is up (fresh heartbeat) and has news for this product.
void startHub (const orvane::dsp::OrvaneHubClient& hub, const juce::String& latestVersion, const juce::String& announcement)
{
    const auto folder = hub.getHubDirectory();
    ASSERT_TRUE (folder.getChildFile ("Status").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("hub-heartbeat.json").replaceWithText ("{}"));
    juce::DynamicObject::Ptr status (new juce::DynamicObject());
    status->setProperty ("latestVersion", latestVersion);
    status->setProperty ("updateAvailable", true);
    status->setProperty ("announcement", announcement);
    ASSERT_TRUE (hub.getStatusFile().replaceWithText (juce::JSON::toString (juce::var (status.get()))));
}

// The change messages are delivered here by hand, before any timer can run, so each step shows
// what the change message itself refreshed, not the line's periodic refresh.
TEST (EditorWindow, StatusLineFollowsTheHubAndThePrivacyFlagsAtOnce)
{
    EditorStage stage;
    auto& editor = stage.editor();
    auto& services = stage.processor().getPlatformServices();
    auto& privacy = services.getPrivacySettings();
    auto& hub = services.getHubClient();
    const auto runtime = "Runtime " + juce::String (services.getChannelIdentity().platformRuntime);
    const auto statusLine = [&editor] { return editor.getStatusLabel().getText(); };
    const auto store = [&privacy, &hub] (orvane::dsp::PrivacyFlags flags) {
        privacy.setFlags (flags);
        privacy.dispatchPendingMessages(); // the hub client applies them and polls
        hub.dispatchPendingMessages();
    };

    EXPECT_EQ (statusLine(), runtime + "  |  Offline ready");
    auto flags = privacy.getFlags();
    flags.localHubCommunication = true;
    flags.announcements = true;
    store (flags);
    EXPECT_EQ (statusLine(), runtime + "  |  Offline ready");

    // The hub comes up: its next poll's change message brings the news.
    startHub (hub, "9.1.0", "Spring notes");
    hub.poll();
    hub.dispatchPendingMessages();
    EXPECT_EQ (statusLine(), runtime + "  |  Hub connected  |  9.1.0 available  |  Spring notes");

    // Each flag the user turns off in the privacy menu shows at once.
    flags.announcements = false;
    store (flags);
    EXPECT_EQ (statusLine(), runtime + "  |  Hub connected  |  9.1.0 available");

    flags.localHubCommunication = false;
    store (flags);
    EXPECT_EQ (statusLine(), runtime + "  |  Offline ready");

    flags.localHubCommunication = true;
    flags.announcements = true;
    store (flags);
    EXPECT_EQ (statusLine(), runtime + "  |  Hub connected  |  9.1.0 available  |  Spring notes");
}

TEST (EditorWindow, StatusLineCatchesUpEverySecondWithoutChangeMessages)
{
    EditorStage stage;
    auto& editor = stage.editor();
    auto& services = stage.processor().getPlatformServices();
    auto& hub = services.getHubClient();
    const auto runtime = "Runtime " + juce::String (services.getChannelIdentity().platformRuntime);
    pumpMessages (80);
    ASSERT_EQ (editor.getStatusLabel().getText(), runtime + "  |  Offline ready");

    // A hub status that changes without a word to the editor: only the periodic refresh shows it.
    hub.removeAllChangeListeners();
    startHub (hub, "9.2.0", {});
    hub.poll();
    const auto expected = runtime + "  |  Hub connected  |  9.2.0 available";
    tarn::test::runMessageLoopUntil ([&] { return editor.getStatusLabel().getText() == expected; });
    EXPECT_EQ (editor.getStatusLabel().getText(), expected);
}

// A theme without the hardware panel: the editor's timer repaints the workspace on every tick and
// the views read the snapshot when they paint, so what is shown follows the engine.
TEST (EditorWindow, PlainThemeViewsFollowTheSnapshot)
{
    EditorStage stage (tarn::test::makePlainThemeModule());
    auto& workspace = stage.editor().getWorkspace();

    // Sits over the workspace and is painted with it: notes the block the engine had then done.
    struct FrameProbe : juce::Component
    {
        explicit FrameProbe (orvane::dsp::OrvanePluginProcessor& p) : processor (p) {}
        void paint (juce::Graphics&) override { paintedBlocks.push_back (processor.getAnalysisSnapshot().blockCount); }
        orvane::dsp::OrvanePluginProcessor& processor;
        std::vector<std::uint64_t> paintedBlocks;
    } probe (stage.processor());
    probe.setInterceptsMouseClicks (false, false);
    workspace.addAndMakeVisible (probe);
    probe.setBounds (workspace.getLocalBounds());

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        stage.processBlock (0.3f + 0.2f * (float) round);
        const auto block = stage.processor().getAnalysisSnapshot().blockCount;
        tarn::test::runMessageLoopUntil ([&] { return ! probe.paintedBlocks.empty() && probe.paintedBlocks.back() == block; });
        ASSERT_FALSE (probe.paintedBlocks.empty());
        EXPECT_EQ (probe.paintedBlocks.back(), block);
    }
    workspace.removeChildComponent (&probe);
}

TEST (EditorWindow, KeepsTheRenderingEngineWhenNoGdiIsOffered)
{
    EditorStage stage;
    auto* peer = stage.editor().getPeer();
    ASSERT_NE (peer, nullptr);

    const auto engines = peer->getAvailableRenderingEngines();
    EXPECT_FALSE (engines.contains ("GDI"));
    const auto before = peer->getCurrentRenderingEngine();
    orvane::dsp::preferGdiRenderer (stage.editor());
    EXPECT_EQ (peer->getCurrentRenderingEngine(), before);

    // Without a peer nothing happens.
    juce::Component loose;
    orvane::dsp::preferGdiRenderer (loose);
}

TEST (EditorWindow, OwnsATooltipWindow)
{
    EditorStage stage;
    bool found = false;
    for (auto* child : stage.editor().getChildren())
        found = found || dynamic_cast<juce::TooltipWindow*> (child) != nullptr;
    EXPECT_TRUE (found);
}

TEST (EditorWindow, PaintsTheHeaderOverTheBackground)
{
    EditorStage stage;
    const auto image = stage.editor().createComponentSnapshot (stage.editor().getLocalBounds());
    std::set<juce::uint32> headerColours;
    for (int x = 0; x < 450; x += 2)
        for (int y = 0; y < 80; y += 2)
            headerColours.insert (image.getPixelAt (x, y).getARGB());
    EXPECT_GT (headerColours.size(), 20u);
}

} // namespace
