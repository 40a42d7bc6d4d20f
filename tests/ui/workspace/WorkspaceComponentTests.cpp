// The workspace in-process, in the plug-in's editor on a shown window: software and forced GPU
// painting checked by property, the display's edits reaching the host parameters, the snapshot
// feed with bad values, extreme sizes, and repeated opening and closing.
#include "GlTestWindow.h"
#include "GlowingPanel.h"
#include "LightingPathChoice.h"
#include "MessageLoop.h"
#include "OrvaneParameterControl.h"
#include "OrvanePluginEditor.h"
#include "OrvanePluginProcessor.h"
#include "OrvaneWorkspaceComponent.h"
#include "PanelGeometry.h"
#include "ScriptedModule.h"
#include "SharedImageCache.h"
#include "TarnFilmstripLookAndFeel.h"
#include "TarnModule.h"
#include "TarnSceneLighting.h"
#include "TarnSpectralDisplay.h"
#include "TarnSpectralDisplayTestAccess.h"
#include "ThemeTestSupport.h"
#include "XvfbWindows.h"

#include <gtest/gtest.h>

#include <cstring>

#include <limits>
#include <map>
#include <optional>

namespace orvane::dsp
{
struct OrvaneWorkspaceTestAccess
{
    // Resamples the glow's pictures for the present size now, rather than a moment after the
    // last layout.
    static void prepareArt (OrvaneWorkspaceComponent& w)
    {
        w.artPreparation.stopTimer();
        w.prepareScaledArt();
    }
};
} // namespace orvane::dsp

using namespace orvane::dsp;

namespace
{
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<float>::infinity();

std::unique_ptr<OrvanePluginProcessor> tarnProcessor()
{
    auto processor = std::make_unique<OrvanePluginProcessor> (std::make_unique<products::tarn::TarnModule>());
    processor->setPlayConfigDetails (2, 2, 48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    return processor;
}

void pump (int milliseconds)
{
    tarn::test::runMessageLoopFor (milliseconds);
}

// A snapshot as the engine publishes it for a busy mix: a falling spectrum, both channels.
AnalysisSnapshot musicSnapshot (std::uint64_t blockCount)
{
    AnalysisSnapshot s;
    s.outputPeakLeft = 0.7f;
    s.outputPeakRight = 0.6f;
    s.analyserValid = true;
    for (int i = 0; i < 256; ++i)
    {
        const auto wobble = 0.08f * std::sin ((float) (i + (int) blockCount * 3) * 0.21f);
        s.analyserLeft[i] = std::clamp (0.9f - (float) i / 330.0f + wobble, 0.0f, 1.0f);
        s.analyserRight[i] = std::clamp (0.85f - (float) i / 300.0f - wobble, 0.0f, 1.0f);
    }
    s.blockCount = blockCount;
    return s;
}

// Counts the gestures and changes a host sees.
struct HostRecorder : juce::AudioProcessorListener
{
    explicit HostRecorder (int index) : parameterIndex (index) {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changes += index == parameterIndex ? 1 : 0; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { gestures.push_back (index == parameterIndex); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gestures.push_back (! (index == parameterIndex)); }

    int parameterIndex;
    int changes = 0;
    std::vector<bool> gestures; // true for a begin of the watched parameter, false for its end
};

juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> down, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, down, now, 1, position != down);
}

double meanDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    return tarn::test::meanByteDifference (a, area, b, area);
}

class ShownWorkspace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tarn::test::tolerateMissingWindowManager();
        processor = tarnProcessor();
        editor = std::make_unique<OrvanePluginEditor> (*processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ui::TarnSpectralDisplayTestAccess::takeClocks (display());

        // Where the display server offers GLX the workspace first paints through OpenGL, finds a
        // software rasteriser and lets the context go: waited for, with a generous deadline,
        // since the GL thread runs in its own time.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        while (display().glContext.isAttached() && juce::Time::getMillisecondCounterHiRes() < deadline)
            pump (5);
        OrvaneWorkspaceTestAccess::prepareArt (workspace());
        paintPendingRepaints();
    }

    void TearDown() override
    {
        ui::LightingPathChoice::setLightingPassForced (false);
        editor.reset();
        processor.reset();
    }

    OrvaneWorkspaceComponent& workspace() { return editor->getWorkspace(); }
    ui::TarnSpectralDisplay& display() { return *workspace().getDisplay(); }
    juce::RangedAudioParameter& parameter (const char* id) { return *processor->getValueTreeState().getParameter (id); }

    juce::Image snapshot() { return workspace().createComponentSnapshot (workspace().getLocalBounds(), true, 1.0f); }

    // Paints on the window what has been repainted so far, as its next repaint would.
    void paintPendingRepaints() { ASSERT_TRUE (tarn::test::paintPendingRepaints (*editor)); }

    // A vertical blank: the display's frame, painted.
    void blank()
    {
        ui::TarnSpectralDisplayTestAccess::vblank (display());
        paintPendingRepaints();
    }

    // Feeds frames at the editor timer's pace, two vertical blanks of 60 Hz apart.
    void play (int frames, std::uint64_t& block)
    {
        for (int i = 0; i < frames; ++i)
        {
            workspace().updateFromSnapshot (musicSnapshot (++block));
            blank();
            blank();
        }
    }

    juce::Rectangle<int> panelPixels (float x, float y, float w, float h)
    {
        return panel::toScreen (workspace().getPanelBounds(), { x, y, w, h }).toNearestInt();
    }

    // The workspace before and after the glow lights up at 0.8 with these bands, its pictures
    // resampled for the size, and a pixel of the panel the glow changes.
    struct LitPanel
    {
        juce::Image dark, lit;
        std::optional<juce::Point<int>> glowing;
    };
    LitPanel lightThePanel (const std::array<float, 5>& bands)
    {
        OrvaneWorkspaceTestAccess::prepareArt (workspace());
        paintPendingRepaints();
        LitPanel result;
        result.dark = snapshot();
        display().onSpectrumGlow (0.8f, bands);
        paintPendingRepaints();
        result.lit = snapshot();
        result.glowing = panelPixelTheGlowChanges (result.dark, result.lit);
        return result;
    }

    // A pixel of the panel the glow changes, away from the display and the controls.
    std::optional<juce::Point<int>> panelPixelTheGlowChanges (const juce::Image& dark, const juce::Image& lit)
    {
        juce::RectangleList<int> apart (workspace().getPanelBounds().toNearestInt());
        apart.subtract (display().getBounds().expanded (4));
        for (auto* child : workspace().getChildren())
            apart.subtract (child->getBounds().expanded (4));
        for (const auto& area : apart)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (dark.getPixelAt (x, y) != lit.getPixelAt (x, y))
                        return juce::Point<int> (x, y);
        return std::nullopt;
    }

    std::unique_ptr<OrvanePluginProcessor> processor;
    std::unique_ptr<OrvanePluginEditor> editor;
};

TEST_F (ShownWorkspace, BuildsThePanelWithItsChildrenInPlace)
{
    EXPECT_EQ (editor->getWidth(), 450);
    EXPECT_EQ (editor->getHeight(), 360);
    EXPECT_EQ (workspace().getTitle(), juce::String (processor->getEditorTheme().title));

    juce::StringArray ids;
    for (const auto& control : workspace().getParameterControls())
        ids.add (control->getDescriptor().id);
    EXPECT_EQ (ids.joinIntoString (","), "outputTrim,body,bodyFrequency,bodyDecay,flavourMode,flavourAmount");
    EXPECT_EQ (workspace().getMainDial()->getName(), "Tarn stereo field");

    for (const auto size : { juce::Point<int> (450, 360), { 451, 361 }, { 900, 540 }, { 1440, 980 } })
    {
        editor->setSize (size.x, size.y);
        const auto layout = panel::layOutPanel (workspace().getPanelBounds());
        EXPECT_EQ (display().getBounds(), layout.display) << size.toString();
        EXPECT_EQ (workspace().getMainDial()->getBounds(), layout.mainDial);
        // The display lies behind every other child.
        EXPECT_EQ (workspace().getIndexOfChildComponent (&display()), 0);
    }
}

TEST_F (ShownWorkspace, SoftwarePaintShowsPanelDisplayCaptionsAndHandle)
{
    editor->setSize (900, 600 + OrvanePluginEditor::headerHeight); // a 900 x 600 workspace
    std::uint64_t block = 0;
    play (40, block);
    const auto image = snapshot();
    tarn::test::saveSnapshot (image, "workspace-900x600");

    // The panel art alone, where the workspace draws it.
    juce::Image bare (juce::Image::ARGB, image.getWidth(), image.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (bare);
        const auto art = ui::SharedImageCache::decode (processor->getEditorTheme().panelImage);
        const auto target = panel::wholePixels (workspace().getPanelBounds());
        g.drawImage (art, target.getX(), target.getY(), target.getWidth(), target.getHeight(), 0, 0, art.getWidth(), art.getHeight());
    }

    // Panel drawn: the chassis fills its rectangle, nothing is drawn in the bands above and below.
    const auto p = workspace().getPanelBounds().toNearestInt();
    EXPECT_EQ (image.getPixelAt (p.getCentreX(), p.getY() / 2).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (p.getCentreX(), p.getBottom() + 5).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (p.getX() + 12, p.getCentreY()).getAlpha(), 255);
    EXPECT_LT (meanDifference (image, bare, panelPixels (20, 1000, 150, 60)), 3.0); // plain chassis corner

    // Captions, readout and wordmarks are drawn over the chassis.
    for (const auto& [name, area] : { std::pair { "wordmark", panelPixels (92, 35, 450, 106) },
                                      std::pair { "caption", panelPixels (96, 139, 520, 24) },
                                      std::pair { "BODY", panelPixels (270, 626, 160, 44) },
                                      std::pair { "OUTPUT", panelPixels (1335.92f, 606, 200, 44) },
                                      std::pair { "readout", panelPixels (825, 612, 150, 30) },
                                      std::pair { "badge", panelPixels (790, 934, 220, 40) } })
        EXPECT_GT (meanDifference (image, bare, area), 2.0) << name;

    // The display window shows the moving spectra.
    const auto& windowUnits = products::tarn::panel::displayWindow;
    const auto window = panelPixels ((float) windowUnits.x, (float) windowUnits.y, (float) windowUnits.w, (float) windowUnits.h);
    EXPECT_LE (std::abs (display().getX() - window.getX()), 1);
    EXPECT_LE (std::abs (display().getWidth() - window.getWidth()), 1);
    EXPECT_GT (meanDifference (image, bare, window), 1.5);

    // The handle sits at the centre of the display's baseline and shows the low cut.
    const auto d = display().getBounds();
    const juce::Rectangle<int> handleText (d.getCentreX() - 29, d.getY() + juce::roundToInt ((float) d.getHeight() * 0.555f) + 8, 58, 14);
    parameter ("lowCut").setValueNotifyingHost (parameter ("lowCut").convertTo0to1 (250.0f));
    workspace().updateFromSnapshot (musicSnapshot (block));
    blank();
    EXPECT_EQ (display().getLowCutHz(), 250.0f);
    EXPECT_GT (meanDifference (image, snapshot(), handleText), 3.0);
}

TEST_F (ShownWorkspace, ForcedGpuPassDrawsThePanelAndReadsBack)
{
    if (! ui::canAttachOpenGLContext())
        GTEST_SKIP() << "no GLX";

    ui::LightingPathChoice::setLightingPassForced (true);
    tarn::test::GlWindow gl (450, 270);
    // The pass maps its frame buffer's pixels onto the panel, so the panel fills the buffer.
    const int w = 450, h = 270;
    workspace().setSize (w, h);
    // Read right after the pass: the window's own software paint may run before the test looks.
    auto* mainLook = dynamic_cast<ui::TarnFilmstripLookAndFeel*> (&workspace().getMainDial()->getLookAndFeel());
    ASSERT_NE (mainLook, nullptr);
    bool drew = false, displayTold = false, knobsLit = false, displayOpaque = true;
    const auto paintWorkspace = [&] (juce::Graphics& g) {
        const juce::MessageManagerLock lock;
        workspace().paintEntireComponent (g, true);
        drew = workspace().getLighting()->renderedThisFrame;
        displayTold = display().gpuLightingActive;
        knobsLit = mainLook->isLiveLightingActive();
        displayOpaque = display().isOpaque();
    };
    const auto result = gl.render (w, h, paintWorkspace);
    EXPECT_TRUE (drew);
    EXPECT_TRUE (displayTold);
    ASSERT_TRUE (result.isValid());
    tarn::test::saveSnapshot (result, "workspace-gpu-450x270");

    // Not blank: many colours, none covering nearly all of it.
    std::map<juce::uint32, int> counts;
    for (int y = 0; y < result.getHeight(); y += 2)
        for (int x = 0; x < result.getWidth(); x += 2)
            ++counts[result.getPixelAt (x, y).getARGB()];
    int mostCommon = 0;
    for (const auto& entry : counts)
        mostCommon = std::max (mostCommon, entry.second);
    EXPECT_GT (counts.size(), 200u);
    EXPECT_LT (mostCommon, (w / 2) * (h / 2) / 4);

    // The look-and-feels hear that the knobs were lit by the pass.
    EXPECT_TRUE (knobsLit);

    // Under the pass the display lets the panel show through; the next frame paints through it.
    EXPECT_FALSE (displayOpaque);
    EXPECT_TRUE (gl.render (w, h, paintWorkspace).isValid());
    EXPECT_TRUE (drew);

    // Another finish is not the built-in artwork: the pass stands aside, and the display,
    // painting the panel art itself, is opaque again.
    workspace().applyFinish (1, juce::Colours::red);
    EXPECT_TRUE (gl.render (w, h, paintWorkspace).isValid());
    EXPECT_FALSE (drew);
    EXPECT_FALSE (displayTold);
    EXPECT_TRUE (displayOpaque);
}

TEST_F (ShownWorkspace, DisplayFramesRepaintOnlyTheDisplayInSoftware)
{
    // The display paints the panel art under its spectra itself: it is opaque, and its frames
    // leave the rest of the panel alone while no glow shows. Counted by a child over the dials,
    // and the frames themselves by one over the display.
    EXPECT_TRUE (display().isOpaque());
    struct FrameCounter : juce::Component
    {
        void paint (juce::Graphics&) override { ++frames; }
        int frames = 0;
    } counter, overDisplay;
    for (auto* c : { &counter, &overDisplay })
    {
        c->setInterceptsMouseClicks (false, false);
        workspace().addAndMakeVisible (*c);
    }
    counter.setBounds (panelPixels (100, 700, 1600, 350));
    overDisplay.setBounds (display().getBounds().withSizeKeepingCentre (2, 2).translated (0, -display().getHeight() / 4));
    ASSERT_FALSE (counter.getBounds().intersects (display().getBounds()));
    paintPendingRepaints();

    std::uint64_t block = 0;
    play (5, block);
    counter.frames = overDisplay.frames = 0;
    play (20, block);
    EXPECT_EQ (counter.frames, 0);
    EXPECT_EQ (overDisplay.frames, 40) << "the display painted a frame at each blank";

    // A glow lights the whole panel: then every frame repaints it.
    display().onSpectrumGlow (0.6f, { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f });
    paintPendingRepaints();
    EXPECT_GT (counter.frames, 0);
    workspace().removeChildComponent (&counter);
    workspace().removeChildComponent (&overDisplay);
}

TEST_F (ShownWorkspace, ASteadyGlowRepaintsTheDialsButLeavesThePanel)
{
    const std::array<float, 5> bands { 0.0f, 0.2f, 0.7f, 0.2f, 0.0f };
    const auto glowing = lightThePanel (bands).glowing;
    ASSERT_TRUE (glowing.has_value());

    // Counted over the workspace, so only a repaint of the panel there paints it.
    struct FrameCounter : juce::Component
    {
        void paint (juce::Graphics&) override { ++frames; }
        int frames = 0;
    } overPanel, overDial;
    for (auto* counter : { &overPanel, &overDial })
    {
        counter->setInterceptsMouseClicks (false, false);
        editor->addAndMakeVisible (*counter);
    }
    const auto inEditor = [&] (juce::Rectangle<int> area) { return editor->getLocalArea (&workspace(), area); };
    overPanel.setBounds (inEditor ({ glowing->x, glowing->y, 1, 1 }));
    overDial.setBounds (inEditor (workspace().getMainDial()->getBounds().withSizeKeepingCentre (2, 2)));
    paintPendingRepaints();

    const auto glowFrames = [&] (float level, int frames) {
        overPanel.frames = overDial.frames = 0;
        for (int i = 0; i < frames; ++i)
        {
            display().onSpectrumGlow (level, bands);
            paintPendingRepaints();
        }
    };
    glowFrames (0.8f, 10);
    EXPECT_EQ (overPanel.frames, 0);
    EXPECT_EQ (overDial.frames, 10);

    glowFrames (0.5f, 1);
    EXPECT_EQ (overPanel.frames, 1);
    EXPECT_EQ (overDial.frames, 1);
}

TEST_F (ShownWorkspace, AGlowChangeThatWouldCrowdTheDisplaysFrameWaitsForABlankOfItsOwn)
{
    const std::array<float, 5> bands { 0.0f, 0.2f, 0.7f, 0.2f, 0.0f };
    const auto [dark, lit, glowing] = lightThePanel (bands);
    ASSERT_TRUE (glowing.has_value());
    display().onSpectrumGlow (0.0f, bands);
    paintPendingRepaints();
    ASSERT_EQ (snapshot().getPixelAt (glowing->x, glowing->y), dark.getPixelAt (glowing->x, glowing->y));

    // The display's last frame took most of a refresh period: the panel keeps its light until the
    // next blank, which the change takes for itself.
    ui::TarnSpectralDisplayTestAccess::crowd (display());
    display().onSpectrumGlow (0.8f, bands);
    EXPECT_EQ (snapshot().getPixelAt (glowing->x, glowing->y), dark.getPixelAt (glowing->x, glowing->y));
    ASSERT_TRUE (display().onBlank());
    EXPECT_EQ (snapshot().getPixelAt (glowing->x, glowing->y), lit.getPixelAt (glowing->x, glowing->y));
    EXPECT_FALSE (display().onBlank()) << "nothing held any more";
}

namespace
{
juce::Image gradientImage (int w, int h, juce::Colour from, juce::Colour to, bool transparentCorner)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (from, 0.0f, 0.0f, to, (float) w, (float) h, false));
    g.fillAll();
    if (transparentCorner)
        image.clear ({ 0, 0, 6, 5 });
    return image;
}

int largestByteDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int largest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y).getPixelARGB(), q = b.getPixelAt (x, y).getPixelARGB();
            for (const auto& [u, v] : { std::pair { p.getRed(), q.getRed() }, { p.getGreen(), q.getGreen() }, { p.getBlue(), q.getBlue() }, { p.getAlpha(), q.getAlpha() } })
                largest = std::max (largest, std::abs ((int) u - (int) v));
        }
    return largest;
}
} // namespace

TEST (GlowingPanel, ComposedAsTheChassisAndLightResponsesDrawnOverEachOtherAroundTheChildren)
{
    constexpr int w = 90, h = 54;
    const auto chassis = gradientImage (w, h, juce::Colour (0xff404a38), juce::Colour (0xffa09070), true);
    // Light responses: partly transparent, partly not, like the theme's.
    std::array<juce::Image, 3> lights { gradientImage (w, h, juce::Colour (0x00ffffff), juce::Colour (0x90ffe0b0), false),
                                        gradientImage (w, h, juce::Colour (0x40ff8040), juce::Colour (0x00000000), false),
                                        gradientImage (w, h, juce::Colour (0x2060a0ff), juce::Colour (0x70ffffff), false) };
    lights[1].clear ({ 30, 0, 30, h }); // nothing over the covered child but at its edges
    const std::array<juce::uint32, 3> alphas { 180, 0, 97 }; // the middle one is out
    std::vector<GlowingPanel::Layer> layers;
    for (size_t i = 0; i < 3; ++i)
        layers.push_back ({ &lights[i], alphas[i] });

    juce::RectangleList<int> children;
    children.add ({ 5, 35, 20, 15 });
    const juce::Rectangle<int> covered { 30, 4, 30, 26 };
    GlowingPanel panel;
    panel.compose (chassis, layers, children, covered);

    // What the framework draws: chassis, then each light response at its opacity over it.
    juce::Image expected (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    {
        juce::Graphics g (expected);
        g.drawImageAt (chassis, 0, 0);
        for (size_t i = 0; i < 3; ++i)
            if (alphas[i] != 0)
            {
                g.setOpacity ((float) (alphas[i] - 1) / 255.0f);
                g.drawImageAt (lights[i], 0, 0);
            }
    }

    // Drawn onto a window: where no child lies, the same pixels to a step or two of rounding (the
    // framework rounds an opacity slightly differently on different spans), the chassis's
    // transparent corner included.
    juce::Image drawn (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    {
        juce::Graphics g (drawn);
        panel.drawPanel (g, {});
    }
    EXPECT_LE (largestByteDifference (drawn, expected, { 60, 0, 30, h }), 2);
    EXPECT_LE (largestByteDifference (drawn, expected, { 0, 0, 30, 30 }), 2);
    EXPECT_LT (drawn.getPixelAt (2, 2).getAlpha(), 255);

    // Under a child the plain chassis; the glow alone over the child (here: nothing) gives the same.
    EXPECT_EQ (largestByteDifference (drawn, chassis, { 5, 35, 20, 15 }), 0);
    {
        juce::Graphics g (drawn);
        auto areas = panel.getGlowAreas();
        g.reduceClipRegion (areas);
        g.drawImageAt (panel.getGlow(), 0, 0);
    }
    EXPECT_LE (largestByteDifference (drawn, expected, { 5, 35, 20, 15 }), 3);

    // The glow alone goes over the covered child only where a light response shows there.
    EXPECT_TRUE (panel.getGlowAreas().containsRectangle ({ 5, 35, 20, 15 }));
    EXPECT_FALSE (panel.getGlowAreas().intersectsRectangle ({ 40, 10, 10, 10 }) && lights[0].getPixelAt (45, 15).getAlpha() == 0
                  && lights[2].getPixelAt (45, 15).getAlpha() == 0);
}

TEST (GlowingPanel, NewOpacitiesGiveWhatComposingAfreshGives)
{
    // Composed unlit, then at one set of opacities, then at another: only where a light response
    // shows is composed again, and the panel, its opaque copy and the glow alone are what a
    // panel composed once at the last opacities holds; the lit areas hold every lit pixel.
    constexpr int w = 150, h = 60;
    auto chassis = gradientImage (w, h, juce::Colour (0xff404a38), juce::Colour (0xffa09070), true);
    chassis.clear ({ 130, 40, 6, 6 }); // a see-through part where light responses show
    std::array<juce::Image, 3> lights { gradientImage (w, h, juce::Colour (0x30ffffff), juce::Colour (0x90ffe0b0), false),
                                        gradientImage (w, h, juce::Colour (0x40ff8040), juce::Colour (0x10000000), false),
                                        gradientImage (w, h, juce::Colour (0x2060a0ff), juce::Colour (0x70ffffff), false) };
    for (auto& light : lights)
    {
        light.clear ({ 0, 0, w, 12 }); // unlit rows
        light.clear ({ 40, 20, 70, 30 }); // unlit inside the covered child
    }
    lights[2].clear ({ 120, 0, 30, h }); // lit by fewer layers on the right
    juce::RectangleList<int> children;
    children.add ({ 5, 35, 20, 15 });
    const juce::Rectangle<int> covered { 30, 14, 90, 40 };
    std::vector<const juce::Image*> images;
    for (auto& light : lights)
        images.push_back (&light);
    const auto layersAt = [&] (std::array<juce::uint32, 3> alphas) {
        std::vector<GlowingPanel::Layer> layers;
        for (size_t i = 0; i < 3; ++i)
            layers.push_back ({ &lights[i], alphas[i] });
        return layers;
    };

    GlowingPanel stepped, fresh;
    stepped.composeUnlit (chassis, images, children, covered);
    stepped.compose (chassis, layersAt ({ 200, 0, 120 }), children, covered);
    stepped.compose (chassis, layersAt ({ 90, 256, 33 }), children, covered);
    fresh.compose (chassis, layersAt ({ 90, 256, 33 }), children, covered);

    const auto sameBytes = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area) {
        const juce::Image::BitmapData p (a, juce::Image::BitmapData::readOnly), q (b, juce::Image::BitmapData::readOnly);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (std::memcmp (p.getPixelPointer (area.getX(), y), q.getPixelPointer (area.getX(), y), (size_t) (area.getWidth() * p.pixelStride)) != 0)
                return false;
        return true;
    };
    // The panel is never seen under the covered child; elsewhere every byte agrees (the panel with
    // alpha where it is drawn: where the chassis is not opaque).
    ASSERT_FALSE (stepped.getTranslucentAreas().isEmpty());
    for (const auto& area : { juce::Rectangle<int> (0, 0, w, covered.getY()), juce::Rectangle<int> (0, covered.getBottom(), w, h - covered.getBottom()),
                              juce::Rectangle<int> (0, 0, covered.getX(), h), juce::Rectangle<int> (covered.getRight(), 0, w - covered.getRight(), h) })
    {
        EXPECT_TRUE (sameBytes (stepped.getOpaquePanel(), fresh.getOpaquePanel(), area)) << area.toString();
        for (const auto& translucent : stepped.getTranslucentAreas())
            EXPECT_TRUE (sameBytes (stepped.getPanel(), fresh.getPanel(), translucent.getIntersection (area))) << area.toString();
    }
    for (const auto& area : stepped.getGlowAreas())
        EXPECT_TRUE (sameBytes (stepped.getGlow(), fresh.getGlow(), area)) << area.toString();

    // The lit areas hold every pixel where a light response shows, and not the unlit rows.
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const auto lit = lights[0].getPixelAt (x, y).getAlpha() != 0 || lights[1].getPixelAt (x, y).getAlpha() != 0
                || lights[2].getPixelAt (x, y).getAlpha() != 0;
            if (lit)
            {
                ASSERT_TRUE (stepped.getLitAreas().containsPoint ({ x, y })) << x << "," << y;
            }
        }
    }
    EXPECT_FALSE (stepped.getLitAreas().intersectsRectangle ({ 0, 0, w, 12 }));
}

TEST_F (ShownWorkspace, DisplayEditsReachTheHostInOneGesture)
{
    const auto lowCutIndex = parameter ("lowCut").getParameterIndex();
    HostRecorder host (lowCutIndex);
    processor->addListener (&host);

    parameter ("lowCut").setValueNotifyingHost (parameter ("lowCut").convertTo0to1 (100.0f));
    workspace().updateFromSnapshot (musicSnapshot (1));
    host.changes = 0;

    const auto centre = juce::Point<float> ((float) display().getWidth() * 0.5f, (float) display().getHeight() * 0.555f);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    display().mouseDown (mouseEvent (display(), centre, centre, left));
    display().mouseDrag (mouseEvent (display(), centre + juce::Point<float> (4, 0), centre, left));
    display().mouseDrag (mouseEvent (display(), centre + juce::Point<float> (10, -5), centre, left));
    display().mouseUp (mouseEvent (display(), centre + juce::Point<float> (10, -5), centre, {}));
    EXPECT_EQ (host.gestures, (std::vector<bool> { true, false }));
    EXPECT_EQ (host.changes, 2);
    EXPECT_NEAR (parameter ("lowCut").convertFrom0to1 (parameter ("lowCut").getValue()), 112.0f, 0.5f);

    for (const auto key : { juce::KeyPress::upKey, juce::KeyPress::pageDownKey, juce::KeyPress::homeKey })
    {
        host.gestures.clear();
        const auto before = parameter ("lowCut").getValue();
        EXPECT_TRUE (display().keyPressed (juce::KeyPress (key)));
        EXPECT_EQ (host.gestures, (std::vector<bool> { true, false })) << key;
        EXPECT_NE (parameter ("lowCut").getValue(), before) << key;
    }
    EXPECT_EQ (parameter ("lowCut").getValue(), 0.0f); // Home turns it off

    processor->removeListener (&host);
}

TEST_F (ShownWorkspace, ClosingDuringALowCutDragEndsTheGesture)
{
    HostRecorder host (parameter ("lowCut").getParameterIndex());
    processor->addListener (&host);
    const auto centre = juce::Point<float> ((float) display().getWidth() * 0.5f, (float) display().getHeight() * 0.555f);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    display().mouseDown (mouseEvent (display(), centre, centre, left));
    display().mouseDrag (mouseEvent (display(), centre + juce::Point<float> (6, 0), centre, left));
    editor.reset();
    EXPECT_EQ (host.gestures, (std::vector<bool> { true, false }));
    processor->removeListener (&host);
}

TEST_F (ShownWorkspace, PressesOnTheSpectrumSetTheStereoField)
{
    auto& tarn = parameter ("tarn");
    HostRecorder host (tarn.getParameterIndex());
    processor->addListener (&host);
    const auto area = panel::spectrumArea (workspace().getPanelBounds());
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    struct Case
    {
        const char* where;
        juce::Point<float> position;
        float expected;
    };
    const Case cases[] {
        { "left edge", { area.getX(), area.getCentreY() }, 0.0f },
        { "middle", area.getCentre(), 0.5f },
        { "right quarter", { area.getX() + area.getWidth() * 0.75f, area.getY() + 1.0f }, 0.75f },
        { "above the area", { area.getCentreX() + 30.0f, area.getY() - 1.0f }, 0.75f },
        { "below the area", { area.getX() + 2.0f, area.getBottom() }, 0.75f },
    };
    for (const auto& c : cases)
    {
        host.gestures.clear();
        workspace().mouseDown (mouseEvent (workspace(), c.position, c.position, left));
        EXPECT_NEAR (tarn.getValue(), c.expected, 0.002f) << c.where;
        const auto inside = c.expected != 0.75f || std::string (c.where) == "right quarter";
        EXPECT_EQ (host.gestures, inside ? (std::vector<bool> { true, false }) : std::vector<bool> {}) << c.where;
    }
    processor->removeListener (&host);
}

TEST_F (ShownWorkspace, SceneLightsAndGlowGoWhereTheyBelong)
{
    ui::TarnSceneLights lights {};
    lights[3] = { 400.0f, 300.0f, 0.8f, 0.2f };
    display().onSceneLights (lights);
    EXPECT_EQ (workspace().getLighting()->lights[3].x, 400.0f);
    EXPECT_EQ (workspace().getLighting()->lights[3].power, 0.8f);

    auto* mainLook = dynamic_cast<ui::TarnFilmstripLookAndFeel*> (&workspace().getMainDial()->getLookAndFeel());
    ASSERT_NE (mainLook, nullptr);

    struct Case
    {
        int finish;
        float level;
        std::array<float, 5> bands;
        float expectedGlow, knobGlow;
        std::array<float, 3> weights;
    };
    const Case cases[] {
        { 0, 0.5f, { 0.2f, 0.4f, 0.1f, 0.2f, 0.1f }, 0.5f, 0.5f, { 0.4f, 0.4f, 0.2f } },
        { 0, 1.7f, { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f }, 1.7f, 1.0f, { 0.0f, 1.0f, 0.0f } },
        { 0, nan, { nan, infinity, -1.0f, 0.5f, 2.0f }, 0.0f, 0.0f, { 0.0f, 0.25f, 1.25f } },
        { 2, 0.5f, { 0.2f, 0.4f, 0.1f, 0.2f, 0.1f }, 0.5f, 0.0f, { 0.4f, 0.4f, 0.2f } },
    };
    for (const auto& c : cases)
    {
        workspace().applyFinish (c.finish, juce::Colour (0xffe87868));
        display().onSpectrumGlow (c.level, c.bands);
        EXPECT_FLOAT_EQ (workspace().getGlowLevel(), c.expectedGlow) << c.level;
        EXPECT_FLOAT_EQ (mainLook->glowLevel, c.knobGlow) << c.level;
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ (workspace().getBandWeights()[i], c.weights[i]) << c.level << " " << i;
            EXPECT_FLOAT_EQ (mainLook->glowWeights[i], c.weights[i]);
        }
        EXPECT_EQ (workspace().isBuiltInArtwork(), c.finish == 0);
    }

    // Finishes out of range are clamped; the first finish restores the built-in panel.
    workspace().applyFinish (-4, juce::Colours::red);
    EXPECT_TRUE (workspace().isBuiltInPanel());
    EXPECT_EQ (mainLook->finishTint, juce::Colours::transparentBlack);
    workspace().applyFinish (9, juce::Colours::red);
    EXPECT_FALSE (workspace().isBuiltInPanel());
    EXPECT_EQ (mainLook->finishTint, juce::Colours::red);

    // A glowing panel draws its light responses over the chassis.
    workspace().applyFinish (0, juce::Colour (0xffe87868));
    display().onSpectrumGlow (0.0f, { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f });
    const auto dark = snapshot();
    display().onSpectrumGlow (0.8f, { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f });
    EXPECT_GT (meanDifference (dark, snapshot(), workspace().getPanelBounds().toNearestInt()), 0.3);
}

TEST_F (ShownWorkspace, BadSnapshotValuesNeverReachTheDrawing)
{
    AnalysisSnapshot bad;
    bad.outputPeakLeft = nan;
    bad.outputPeakRight = infinity;
    bad.clipCount = 5;
    bad.clipPeak = nan;
    for (int i = 0; i < 256; ++i)
    {
        bad.analyserLeft[i] = i % 3 == 0 ? nan : (i % 3 == 1 ? infinity : -infinity);
        bad.analyserRight[i] = i % 2 == 0 ? 1.0e30f : -5.0f;
    }
    for (std::uint64_t block = 1; block < 20; ++block)
    {
        bad.blockCount = block;
        workspace().updateFromSnapshot (bad);
        blank();
    }
    processor->getValueTreeState().getParameter ("lowCut")->setValueNotifyingHost (1.0f);
    workspace().updateFromSnapshot (bad);
    EXPECT_TRUE (std::isfinite (display().getLowCutHz()));

    const auto image = snapshot();
    const auto p = workspace().getPanelBounds().toNearestInt();
    EXPECT_EQ (image.getPixelAt (p.getX() + 12, p.getCentreY()).getAlpha(), 255);
    EXPECT_TRUE (std::isfinite (workspace().getGlowLevel()));
}

TEST_F (ShownWorkspace, ExtremeSizesDrawNothingOutsideThePanel)
{
    // The workspace's sizes in an editor between its limits (450 x 360 ... 1440 x 980, less the
    // 86-pixel header), odd ones among them; and degenerate ones, which only have to paint safely.
    std::uint64_t block = 0;
    play (10, block);
    for (const auto size : { juce::Point<int> (450, 274), { 451, 275 }, { 451, 361 }, { 1439, 893 }, { 1440, 894 }, { 1440, 980 }, { 997, 301 }, { 450, 0 } })
    {
        SCOPED_TRACE (size.toString());
        workspace().setSize (size.x, size.y);
        workspace().updateFromSnapshot (musicSnapshot (++block));
        blank();
        if (size.y == 0)
        {
            EXPECT_TRUE (workspace().getPanelBounds().isEmpty());
            continue;
        }

        const auto image = snapshot();
        const auto p = workspace().getPanelBounds();
        int outside = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (! p.expanded (1.0f).contains ((float) x + 0.5f, (float) y + 0.5f))
                    outside += image.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
        EXPECT_EQ (outside, 0);
    }

    for (const auto size : { juce::Point<int> (1, 1), { 7, 3 }, { 90, 1200 }, { 3000, 40 } })
    {
        workspace().setSize (size.x, size.y);
        workspace().updateFromSnapshot (musicSnapshot (++block));
        blank();
        EXPECT_TRUE (snapshot().isValid()) << size.toString();
    }
}

TEST_F (ShownWorkspace, ASettledPanelInSilenceDrawsNoFrames)
{
    // Counts the frames that reach the screen: every repaint of the workspace paints this child.
    struct FrameCounter : juce::Component
    {
        void paint (juce::Graphics&) override { ++frames; }
        int frames = 0;
    } counter;
    counter.setInterceptsMouseClicks (false, false);
    workspace().addAndMakeVisible (counter);
    counter.setBounds (workspace().getLocalBounds());

    const auto editorTick = [this] (std::uint64_t block) {
        AnalysisSnapshot silence;
        silence.blockCount = block;
        workspace().refreshPanelValues();
        workspace().updateFromSnapshot (silence);
        blank();
        blank();
    };

    std::uint64_t block = 0;
    play (20, block);
    for (int i = 0; i < 150; ++i) // five seconds for the display and glow to settle
        editorTick (++block);

    counter.frames = 0;
    for (int i = 0; i < 30; ++i)
        editorTick (++block);
    EXPECT_EQ (counter.frames, 0);

    // A parameter the panel paints itself still brings a frame.
    parameter ("tarn").setValueNotifyingHost (0.8f);
    for (int i = 0; i < 3; ++i)
        editorTick (++block);
    EXPECT_GT (counter.frames, 0);
    workspace().removeChildComponent (&counter);
}

// Whether the face draws serifs: a capital I with slabs is much wider at its foot than at its
// waist, a sans-serif I is as wide at both.
bool drawsSerifs (const juce::Font& font)
{
    juce::Image image (juce::Image::ARGB, 400, 400, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font.withHeight (200.0f));
        g.drawText ("I", image.getBounds(), juce::Justification::centred, false);
    }
    const auto inkWidth = [&image] (int y) {
        int first = -1, last = -1;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
                last = (first < 0 ? (first = x) : x);
        return first < 0 ? 0 : last - first + 1;
    };
    int top = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        if (inkWidth (y) > 0)
            bottom = (top < 0 ? (top = y) : y);
    if (top < 0)
        return false;
    const auto waist = inkWidth ((top + bottom) / 2);
    const auto foot = inkWidth (bottom - (bottom - top) / 40);
    return waist > 0 && foot > waist * 3 / 2;
}

// Linux has no Georgia: the two wordmarks are cut in the nearest installed serif.
TEST_F (ShownWorkspace, WordmarksAreEngravedInASerif)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    ASSERT_TRUE (installed.contains ("DejaVu Serif")) << "fonts-dejavu-core is part of the build's packages";
    ASSERT_FALSE (drawsSerifs (juce::Font (juce::Font::getDefaultSansSerifFontName(), 20.0f, juce::Font::plain)));

    for (const auto size : { juce::Point<int> (450, 274), { 1440, 894 } })
    {
        workspace().setSize (size.x, size.y);
        snapshot(); // paints the overlay, which cuts both wordmarks
        for (const auto* lettering : { &workspace().getWordmarkLettering(), &workspace().getBadgeLettering() })
        {
            const auto& font = lettering->getFont();
            EXPECT_TRUE (drawsSerifs (font)) << font.getTypefaceName();
            if (! installed.contains ("Georgia"))
            {
                EXPECT_EQ (font.getTypefacePtr()->getName(), "DejaVu Serif");
            }
            EXPECT_TRUE (lettering->getTinted().isValid());
        }
    }
}

TEST (WorkspaceOverload, AnEditorOpenedAfterAClipFlashesItOnce)
{
    tarn::test::tolerateMissingWindowManager();
    auto processor = tarnProcessor();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block) // the engine's first blocks fade in
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 1.6f * std::sin ((float) i * 0.05f));
        processor->processBlock (buffer, midi);
    }
    const auto clipped = processor->getAnalysisSnapshot();
    ASSERT_GT (clipped.clipCount, 0u);
    ASSERT_GE (clipped.clipPeak, 1.0f);

    OrvanePluginEditor editor (*processor);
    auto& workspace = editor.getWorkspace();
    auto& display = *workspace.getDisplay();
    const auto clipArea = [&display] {
        const auto k = (float) display.getWidth() / (float) products::tarn::panel::displayWindow.w;
        return juce::Rectangle<float> ((float) display.getWidth() / 2.0f - 28.0f, 9.0f * k + 17.0f, 56.0f, 14.0f).toNearestInt();
    }();
    const auto orangePixels = [&display, clipArea] {
        const auto image = display.createComponentSnapshot (clipArea, true, 1.0f);
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                count += c.getRed() > 150 && (int) c.getRed() > (int) c.getBlue() + 70 ? 1 : 0;
            }
        return count;
    };

    // The first tick after opening sees the clips: "CLIP" flashes.
    workspace.updateFromSnapshot (clipped);
    EXPECT_FLOAT_EQ (display.clipFlashSeconds, 0.35f);
    const auto flashing = orangePixels();
    display.clipFlashSeconds = 0.0f;
    EXPECT_GT (flashing, orangePixels() + 5);

    // Once: the same count on the next ticks starts no new flash.
    workspace.updateFromSnapshot (clipped);
    EXPECT_EQ (display.clipFlashSeconds, 0.0f);
}

TEST (WorkspaceLifetime, OpeningAndClosingFiftyTimesLeavesNothingBehind)
{
    tarn::test::tolerateMissingWindowManager();
    auto processor = tarnProcessor();
    ui::SharedImageCache::releaseUnused();
    const auto cachedBefore = ui::SharedImageCache::cachedImageCount();

    for (int i = 0; i < 50; ++i)
    {
        auto editor = std::make_unique<OrvanePluginEditor> (*processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->getWorkspace().updateFromSnapshot (musicSnapshot ((std::uint64_t) i + 1));
        pump (i % 10 == 0 ? 60 : 5);
        editor.reset();
        EXPECT_EQ (ui::SharedImageCache::cachedImageCount(), cachedBefore) << i;
    }
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}

TEST (WorkspaceWithoutHardwarePanel, HasNoChildrenAndIgnoresTheFeed)
{
    // A module with the default, plain theme.
    OrvanePluginProcessor processor (std::make_unique<tarn::test::ScriptedModule> (std::make_shared<tarn::test::EngineScript>(),
                                                                                   tarn::test::ScriptedModule::smallParameterSet()));
    ASSERT_FALSE (processor.getEditorTheme().hardwareMode);
    OrvaneWorkspaceComponent workspace (processor);
    workspace.setSize (450, 270);
    EXPECT_EQ (workspace.getNumChildComponents(), 0);
    EXPECT_EQ (workspace.getDisplay(), nullptr);
    const auto before = workspace.createComponentSnapshot (workspace.getLocalBounds(), true, 1.0f);
    workspace.updateFromSnapshot (musicSnapshot (1));
    workspace.refreshPanelValues();
    const auto image = workspace.createComponentSnapshot (workspace.getLocalBounds(), true, 1.0f);
    // The plain presentation paints the whole workspace, and the feed changes none of it.
    EXPECT_EQ (image.getPixelAt (225, 135).getAlpha(), 255);
    EXPECT_EQ (tarn::test::meanByteDifference (before, before.getBounds(), image, image.getBounds()), 0.0);
}

} // namespace

namespace
{
// The window as the platform's repaints leave it: every area the editor asks to repaint is
// noted, and paint() draws the noted areas as the Linux peer does, into an image the size of
// their bounds (whose origin the drawing is offset by) clipped to them, and copies them onto what
// the window showed before. The framework's drawing of paths and lines depends on that origin,
// so a part repainted after some change shows what a whole repaint would only if the repaint
// starts where the whole one did.
class RepaintedWindow : public juce::CachedComponentImage
{
public:
    explicit RepaintedWindow (juce::Component& c) : component (c), shown (juce::Image::RGB, c.getWidth(), c.getHeight(), true)
    {
        pending.add (component.getLocalBounds());
    }

    // Draws what is pending; returns a copy of the window's pixels.
    juce::Image paint()
    {
        const auto total = pending.getBounds().getIntersection (component.getLocalBounds());
        if (! total.isEmpty())
        {
            juce::Image part (juce::Image::RGB, total.getWidth(), total.getHeight(), true);
            auto regions = pending;
            regions.clipTo (total);
            regions.offsetAll (-total.getPosition());
            {
                juce::LowLevelGraphicsSoftwareRenderer context (part, -total.getPosition(), regions);
                juce::Graphics g (context);
                component.paintEntireComponent (g, true);
            }
            juce::Graphics onto (shown);
            for (const auto& area : pending)
                onto.drawImage (part, area.getX(), area.getY(), area.getWidth(), area.getHeight(), area.getX() - total.getX(),
                                area.getY() - total.getY(), area.getWidth(), area.getHeight());
        }
        pending.clear();
        return shown.createCopy();
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        pending.add (component.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        pending.add (area);
        return true;
    }
    void releaseResources() override {}

private:
    juce::Component& component;
    juce::Image shown;
    juce::RectangleList<int> pending;
};
} // namespace

// Once the glow has gone out again, the window shows what it showed before the glow lit: the
// panel, the controls and the editor's resize corner over it, pixel for pixel. Not only what a
// whole repaint draws (that never changed) but what the repaints the glow asked for leave.
TEST_F (ShownWorkspace, AfterTheGlowHasGoneOutTheWindowShowsWhatItShowedBefore)
{
    editor->setSize (450, 360);
    pump (400);
    auto* window = new RepaintedWindow (*editor);
    editor->setCachedComponentImage (window);
    const auto before = window->paint();
    const auto shownArea = editor->getLocalArea (&workspace(), display().getBounds());

    const std::array<float, 5> bands { 0.0f, 0.2f, 0.7f, 0.2f, 0.0f };
    for (const auto level : { 0.8f, 0.6f, 0.3f, 0.1f, 0.0f })
    {
        display().onSpectrumGlow (level, bands);
        (void) display().onBlank(); // a change held for a blank of its own is shown in it
        const auto now = window->paint();
        if (level == 0.8f)
        {
            // The glow did light the window's panel.
            int lit = 0;
            for (int y = 0; y < now.getHeight(); ++y)
                for (int x = 0; x < now.getWidth(); ++x)
                    lit += ! shownArea.contains (x, y) && now.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
            EXPECT_GT (lit, 1000);
        }
    }

    // The display's own frames move on by themselves: its window is left out.
    const auto after = window->paint();
    std::vector<juce::Point<int>> differing;
    for (int y = 0; y < after.getHeight(); ++y)
        for (int x = 0; x < after.getWidth(); ++x)
            if (! shownArea.contains (x, y) && after.getPixelAt (x, y) != before.getPixelAt (x, y))
                differing.emplace_back (x, y);
    EXPECT_TRUE (differing.empty()) << differing.size() << " pixels differ, the first at " << differing.front().toString();
    editor->setCachedComponentImage (nullptr);
}

namespace
{
// Where two pictures of the same size differ: how many pixels, and the area they cover.
struct Differences
{
    int count = 0;
    juce::Rectangle<int> area;
};

Differences differences (const juce::Image& a, const juce::Image& b)
{
    Differences found;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
            {
                ++found.count;
                found.area = found.count == 1 ? juce::Rectangle<int> (x, y, 1, 1) : found.area.getUnion ({ x, y, 1, 1 });
            }
    return found;
}

AnalysisSnapshot silentSnapshot (std::uint64_t blockCount, std::uint64_t clipCount)
{
    AnalysisSnapshot s;
    s.analyserValid = true;
    s.blockCount = blockCount;
    s.clipCount = clipCount;
    return s;
}
} // namespace

// Output that clips lights the panel, and silence puts the glow out again as the display reports
// it frame by frame. Once the display has settled, the window shows, as the X server has it from
// the window's own repaints, exactly what it showed before anything lit it: the panel, the dials
// and the editor's resize corner, at every size.
TEST_F (ShownWorkspace, OnceTheGlowHasGoneOutTheWindowShowsWhatItShowsUnlit)
{
    const tarn::test::ShownPixels window (*editor);
    std::uint64_t block = 0, clips = 0;
    const auto tick = [&] (const AnalysisSnapshot& s) {
        workspace().updateFromSnapshot (s);
        blank();
        blank();
    };
    // Silence until the display stops its frames, within a minute of its time.
    const auto settle = [&] {
        tick (silentSnapshot (++block, clips));
        for (int i = 0; i < 60 * 30 && display().isAnimating(); ++i)
            tick (silentSnapshot (++block, clips));
        return ! display().isAnimating();
    };

    for (const auto size : { juce::Point<int> (450, 360), { 900, 720 }, { 1440, 980 } })
    {
        SCOPED_TRACE (size.toString());
        editor->setSize (size.x, size.y);
        OrvaneWorkspaceTestAccess::prepareArt (workspace());
        ASSERT_TRUE (settle());
        editor->repaint();
        paintPendingRepaints();
        const auto unlit = window.read();
        ASSERT_TRUE (unlit.isValid());
        ASSERT_EQ (unlit.getBounds(), editor->getLocalBounds());

        // A second of a bass line whose every block clips: the light gathers at the centre.
        for (int i = 0; i < 30; ++i)
        {
            auto clipping = silentSnapshot (++block, ++clips);
            clipping.outputPeakLeft = clipping.outputPeakRight = 1.0f;
            clipping.clipPeak = 1.6f;
            for (size_t n = 0; n < 256; ++n)
                clipping.analyserLeft[n] = clipping.analyserRight[n] = n < 12 ? 0.9f : 0.02f;
            tick (clipping);
        }
        EXPECT_GT (workspace().getGlowLevel(), 0.4f);
        EXPECT_GT (differences (unlit, window.read()).count, 1000) << "the glow lit the window";

        ASSERT_TRUE (settle());
        const auto out = differences (unlit, window.read());
        EXPECT_EQ (out.count, 0) << "within " << out.area.toString() << "; glow " << workspace().getGlowLevel();
    }
}
