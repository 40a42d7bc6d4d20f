// One frame of the workspace (the hardware panel with its display running, fed with the spectra
// the engine publishes for music): painted in software at three editor sizes, and through
// OpenGL on the machine's renderer (llvmpipe here) with and without the lighting pass.
#include "GlTestWindow.h"
#include "LightingPathChoice.h"
#include "OrvanePluginProcessor.h"
#include "OrvaneWorkspaceComponent.h"
#include "TarnModule.h"
#include "TarnSpectralDisplay.h"

#include "DisplayTestSupport.h"
#include "TarnSpectralDisplayTestAccess.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using namespace orvane::dsp;
namespace support = orvane::dsp::ui::displaytests;

struct FedWorkspace
{
    FedWorkspace (int width, int height)
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        workspace.setSize (width, height);
        // The trails and bloom fill up within 24 frames.
        for (int i = 0; i < 60; ++i)
            step();
    }

    // One display frame at Xvfb's 100 Hz, with a feed from the editor's 30 Hz timer every third.
    void step()
    {
        const auto& frames = support::realisticFeed().frames;
        if (index % 3 == 0)
        {
            auto snapshot = frames[(index / 3) % frames.size()];
            snapshot.blockCount = index + 1;
            workspace.updateFromSnapshot (snapshot);
        }
        now += 0.01;
        ui::TarnSpectralDisplayTestAccess::frameWithDataAt (*workspace.getDisplay(), now, 0.01);
        ++index;
    }

    OrvanePluginProcessor processor { std::make_unique<products::tarn::TarnModule>() };
    OrvaneWorkspaceComponent workspace { processor };
    double now = 1000.0;
    size_t index = 0;
};

void BM_WorkspaceSoftwareFrame (benchmark::State& state)
{
    FedWorkspace fed ((int) state.range (0), (int) state.range (1));
    juce::Image target (juce::Image::RGB, fed.workspace.getWidth(), fed.workspace.getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        fed.step();
        juce::Graphics g (target);
        fed.workspace.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_WorkspaceSoftwareFrame)->Args ({ 450, 360 })->Args ({ 900, 540 })->Args ({ 1800, 1080 })->Unit (benchmark::kMillisecond);

// The whole workspace painted by the framework's OpenGL renderer, timed on the OpenGL thread up
// to glFinish: with the lighting pass forced (range 1 = 1) or as the editor paints on a software
// rasteriser, the chassis image without the pass (range 1 = 0).
void BM_WorkspaceOpenGLFrame (benchmark::State& state)
{
    if (! ui::canAttachOpenGLContext())
    {
        state.SkipWithError ("no display with GLX");
        return;
    }

    const auto width = (int) state.range (0), height = width * 3 / 5;
    ui::LightingPathChoice::setLightingPassForced (state.range (1) != 0);
    FedWorkspace fed (width, height);
    tarn::test::GlWindow gl (width, height);
    juce::OpenGLFrameBuffer* frameBuffer = nullptr;
    juce::String renderer;

    const auto paint = [&] {
        const juce::MessageManagerLock lock;
        auto glGraphics = juce::createOpenGLGraphicsContext (gl.context, *frameBuffer);
        juce::Graphics g (*glGraphics);
        fed.workspace.paintEntireComponent (g, false);
    };

    // The first frame uploads the textures; it is not part of the per-frame cost.
    gl.run ([&] {
        frameBuffer = new juce::OpenGLFrameBuffer();
        frameBuffer->initialise (gl.context, width, height);
        renderer = reinterpret_cast<const char*> (juce::gl::glGetString (juce::gl::GL_RENDERER));
        paint();
        juce::gl::glFinish();
    });

    for (auto _ : state)
    {
        fed.step();
        double seconds = 0.0;
        gl.run ([&] {
            const auto start = std::chrono::steady_clock::now();
            paint();
            juce::gl::glFinish();
            seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        });
        state.SetIterationTime (seconds);
    }

    gl.run ([&] { delete frameBuffer; });
    ui::LightingPathChoice::setLightingPassForced (false);
    state.SetLabel (renderer.toStdString());
}
BENCHMARK (BM_WorkspaceOpenGLFrame)
    ->Args ({ 450, 0 })
    ->Args ({ 450, 1 })
    ->Args ({ 900, 0 })
    ->Args ({ 900, 1 })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (20);
} // namespace
