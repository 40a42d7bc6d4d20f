// Costs of the hardware panel's graphics: one software frame of each dial with the glow moving,
// the GPU lighting pass on Mesa's llvmpipe against the software panel path, and the decode
// time and resident memory of the theme's images for a first and a second editor.
// Run under xvfb-run for the OpenGL benchmarks (they are skipped without a display with GLX).
#include "GlTestWindow.h"
#include "LightingPathChoice.h"
#include "ResidentMemory.h"
#include "SharedImageCache.h"
#include "TarnFilmstripLookAndFeel.h"
#include "TarnSceneLighting.h"
#include "TarnSmallDialLookAndFeel.h"
#include "ThemeTestSupport.h"

#include <benchmark/benchmark.h>
#include <juce_opengl/juce_opengl.h>

#include <chrono>
#include <cmath>

using namespace orvane::dsp;
using namespace orvane::dsp::ui;

namespace
{
// Dial diameters at the default editor size (a 450 x 270 panel) and at double size.
constexpr int mainDialDefault = 79;
constexpr int smallDialDefault = 47;

double residentMegabytes()
{
    return (double) tarn::test::residentBytes() / (1024.0 * 1024.0);
}

void MainDialSoftwareFrame (benchmark::State& state)
{
    const auto size = (int) state.range (0);
    TarnFilmstripLookAndFeel lookAndFeel (&tarn::test::realTheme());
    juce::Image target (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Slider slider;
    int frame = 0;

    for (auto _ : state)
    {
        lookAndFeel.glowLevel = 0.5f + 0.4f * std::sin ((float) frame * 0.1f);
        lookAndFeel.glowWeights = { 0.3f + 0.2f * std::sin ((float) frame * 0.05f), 0.5f, 0.2f };
        juce::Graphics g (target);
        lookAndFeel.drawRotarySlider (g, 0, 0, size, size, 0.5f, 0.0f, 1.0f, slider);
        ++frame;
    }
}
BENCHMARK (MainDialSoftwareFrame)->Arg (mainDialDefault)->Arg (2 * mainDialDefault)->Unit (benchmark::kMicrosecond);

void SmallDialSoftwareFrame (benchmark::State& state)
{
    const auto size = (int) state.range (0);
    TarnSmallDialLookAndFeel lookAndFeel;
    lookAndFeel.applyTheme (tarn::test::realTheme());
    juce::Image target (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Component parent ("bodyFrequency");
    juce::Slider slider;
    parent.addChildComponent (slider);
    int frame = 0;

    for (auto _ : state)
    {
        const float t = (float) frame * 0.1f;
        lookAndFeel.glowLevel = 0.5f + 0.4f * std::sin (t);
        lookAndFeel.glowBands = { 0.2f + 0.2f * std::sin (t), 0.3f, 0.2f, 0.1f + 0.1f * std::cos (t), 0.2f };
        juce::Graphics g (target);
        lookAndFeel.drawRotarySlider (g, 0, 0, size, size, 0.4f, 0.0f, 1.0f, slider);
        ++frame;
    }
}
BENCHMARK (SmallDialSoftwareFrame)->Arg (smallDialDefault)->Arg (2 * smallDialDefault)->Unit (benchmark::kMicrosecond);

// What the editor draws instead of the lighting pass: the panel art and the three light
// responses stretched over the panel, and the six dials with the glow moving.
void SoftwarePanelFrame (benchmark::State& state)
{
    const auto width = (int) state.range (0);
    const auto height = width * 3 / 5;
    const auto& theme = tarn::test::realTheme();
    const auto panel = SharedImageCache::decode (theme.panelImage);
    const juce::Image responses[] = { SharedImageCache::decode (theme.panelLightLeftImage), SharedImageCache::decode (theme.panelLightImage),
                                      SharedImageCache::decode (theme.panelLightRightImage) };
    TarnFilmstripLookAndFeel main (&theme);
    TarnSmallDialLookAndFeel small;
    small.applyTheme (theme);
    juce::Image target (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Component parents[] = { juce::Component ("body"), juce::Component ("bodyFrequency"), juce::Component ("bodyDecay"),
                                  juce::Component ("outputTrim"), juce::Component ("flavourAmount") };
    juce::Slider sliders[5];
    for (int i = 0; i < 5; ++i)
        parents[i].addChildComponent (sliders[i]);
    juce::Slider mainSlider;
    const float scale = (float) width / 450.0f;
    int frame = 0;

    for (auto _ : state)
    {
        const float glow = 0.5f + 0.4f * std::sin ((float) frame * 0.1f);
        main.glowLevel = small.glowLevel = glow;
        juce::Graphics g (target);
        g.drawImage (panel, target.getBounds().toFloat());
        for (const auto& response : responses)
        {
            g.setOpacity (glow * 0.33f);
            g.drawImage (response, target.getBounds().toFloat());
        }
        g.setOpacity (1.0f);
        const auto mainSize = (int) ((float) mainDialDefault * scale);
        main.drawRotarySlider (g, width / 2 - mainSize / 2, (int) (height * 0.72f) - mainSize / 2, mainSize, mainSize, 0.5f, 0, 1, mainSlider);
        const auto smallSize = (int) ((float) smallDialDefault * scale);
        const float centres[] = { 0.12f, 0.2222f, 0.3239f, 0.7371f, 0.8583f };
        for (int i = 0; i < 5; ++i)
            small.drawRotarySlider (g, (int) (centres[i] * (float) width) - smallSize / 2, (int) (height * 0.785f) - smallSize / 2,
                                    smallSize, smallSize, 0.3f, 0, 1, sliders[i]);
        ++frame;
    }
}
BENCHMARK (SoftwarePanelFrame)->Arg (450)->Arg (900)->Unit (benchmark::kMillisecond);

// The lighting pass per frame on the machine's OpenGL (llvmpipe here), timed on the OpenGL
// thread up to glFinish.
void LightingPassFrame (benchmark::State& state)
{
    const auto width = (int) state.range (0);
    const auto height = width * 3 / 5;

    if (! canAttachOpenGLContext())
    {
        state.SkipWithError ("no display with GLX");
        return;
    }

    tarn::test::GlWindow gl (width, height);
    auto& context = gl.context;

    TarnSceneLighting lighting (tarn::test::realTheme());
    juce::OpenGLFrameBuffer* frameBuffer = nullptr;
    juce::String renderer;
    int frame = 0;

    auto runOnGlThread = [&] (std::function<void()> job) { gl.run (std::move (job)); };

    auto pass = [&] {
        for (size_t i = 0; i < lighting.lights.size(); ++i)
            lighting.lights[i] = { 200.0f + 200.0f * (float) i, 400.0f + 100.0f * std::sin ((float) (frame + (int) i) * 0.2f), 0.8f, 0.3f };
        lighting.knobAngles[0] = std::sin ((float) frame * 0.05f);
        auto glGraphics = juce::createOpenGLGraphicsContext (context, *frameBuffer);
        juce::Graphics g (*glGraphics);
        lighting.render (g, { 0.0f, 0.0f, (float) width, (float) height });
    };

    // The first pass uploads the textures; it is not part of the per-frame cost.
    runOnGlThread ([&] {
        frameBuffer = new juce::OpenGLFrameBuffer();
        frameBuffer->initialise (context, width, height);
        renderer = reinterpret_cast<const char*> (juce::gl::glGetString (juce::gl::GL_RENDERER));
        pass();
        juce::gl::glFinish();
    });

    for (auto _ : state)
    {
        double seconds = 0.0;
        runOnGlThread ([&] {
            const auto start = std::chrono::steady_clock::now();
            pass();
            juce::gl::glFinish();
            seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        });
        state.SetIterationTime (seconds);
        ++frame;
    }

    runOnGlThread ([&] { delete frameBuffer; });
    state.SetLabel (renderer.toStdString());
}
BENCHMARK (LightingPassFrame)->Arg (450)->Arg (900)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (20);

// Decoding every image an editor draws in the software path (dial strips with their light
// strips, panel art, light responses) and the lighting materials, for a first editor and for a
// second one open at the same time. Counters: decode time, resident memory added.
void ThemeImagesFirstAndSecondEditor (benchmark::State& state)
{
    const auto& theme = tarn::test::realTheme();
    const auto secondTheme = theme; // another editor's processor holds its own theme copy

    struct Editor
    {
        std::unique_ptr<TarnFilmstripLookAndFeel> main;
        std::unique_ptr<TarnSmallDialLookAndFeel> small;
        std::vector<juce::Image> panelImages;
    };

    auto open = [] (const EditorTheme& t) {
        Editor editor;
        editor.main = std::make_unique<TarnFilmstripLookAndFeel> (&t);
        editor.small = std::make_unique<TarnSmallDialLookAndFeel>();
        editor.small->applyTheme (t);
        for (const auto* bytes : { &t.panelImage, &t.panelLightImage, &t.panelLightLeftImage, &t.panelLightRightImage,
                                   &t.albedoImage, &t.roughnessImage, &t.heightImage, &t.normalImage })
            editor.panelImages.push_back (SharedImageCache::decode (*bytes));

        // One glowing frame of each dial decodes its light strips.
        juce::Image target (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (target);
        juce::Slider mainSlider;
        editor.main->glowLevel = editor.small->glowLevel = 0.7f;
        editor.main->drawRotarySlider (g, 0, 0, 64, 64, 0.5f, 0, 1, mainSlider);
        for (const auto* id : { "body", "bodyFrequency", "bodyDecay", "outputTrim", "flavourAmount" })
        {
            juce::Component parent (id);
            juce::Slider slider;
            parent.addChildComponent (slider);
            editor.small->drawRotarySlider (g, 0, 0, 64, 64, 0.5f, 0, 1, slider);
        }
        return editor;
    };

    double firstSeconds = 0, secondSeconds = 0, firstMegabytes = 0, secondMegabytes = 0;
    for (auto _ : state)
    {
        SharedImageCache::releaseUnused();
        const auto before = residentMegabytes();
        auto start = std::chrono::steady_clock::now();
        auto first = open (theme);
        firstSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        const auto afterFirst = residentMegabytes();

        start = std::chrono::steady_clock::now();
        auto second = open (secondTheme);
        secondSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        const auto afterSecond = residentMegabytes();

        firstMegabytes = afterFirst - before;
        secondMegabytes = afterSecond - afterFirst;
    }

    state.counters["first_editor_ms"] = firstSeconds * 1000.0;
    state.counters["second_editor_ms"] = secondSeconds * 1000.0;
    state.counters["first_editor_MB"] = firstMegabytes;
    state.counters["second_editor_MB"] = secondMegabytes;
}
BENCHMARK (ThemeImagesFirstAndSecondEditor)->Iterations (2)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
