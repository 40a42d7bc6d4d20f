/*
 * Runs test code on an OpenGL context's own thread and reads its frame buffers back as software
 * images. The constructor puts a bare component on the desktop and attaches the context to it. run
 * hands a job to the GL thread and spins the message loop until the job finishes. render builds on
 * run: it paints into a frame buffer through the framework's GL renderer and copies the rows out
 * bottom-up. renderPass is render with a lighting pass as the paint.
 */
#include "GlTestWindow.h"
#include "MessageLoop.h"

#include "XvfbWindows.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace tarn::test
{

GlWindow::GlWindow (int width, int height)
{
    // This has to come before addToDesktop, which creates the X window whose property setting
    // would otherwise end the process.
    tolerateMissingWindowManager();
    window.setSize (width, height);
    window.addToDesktop (0);
    window.setVisible (true);
    // The context only runs the jobs it is given: it neither paints the component nor redraws on
    // its own.
    context.setComponentPaintingEnabled (false);
    context.setContinuousRepainting (false);
    context.attachTo (window);
}

GlWindow::~GlWindow()
{
    context.detach();
    window.removeFromDesktop();
}

bool GlWindow::run (std::function<void()> job)
{
    std::atomic<bool> done { false };
    // false means the call does not block; the message loop below does the waiting and stops once
    // done is set.
    context.executeOnGLThread ([&] (juce::OpenGLContext&) { job(); done = true; }, false);
    // The GL thread runs in its own time: waited for, with a generous deadline.
    return tarn::test::runMessageLoopUntil ([&done] { return done.load(); });
}

juce::Image GlWindow::renderPass (orvane::dsp::ui::TarnSceneLighting& lighting, int width, int height, bool& drew)
{
    return render (width, height, [&] (juce::Graphics& g) { drew = lighting.render (g, { 0.0f, 0.0f, (float) width, (float) height }); });
}

juce::Image GlWindow::render (int width, int height, std::function<void (juce::Graphics&)> paint)
{
    juce::Image result (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    auto rendered = false;
    run ([&] {
        juce::OpenGLFrameBuffer frameBuffer;
        if (! frameBuffer.initialise (context, width, height))
            return;
        frameBuffer.makeCurrentAndClear();
        {
            // The graphics context is scoped so it is destroyed, and its drawing flushed, before
            // the pixels are read.
            auto glGraphics = juce::createOpenGLGraphicsContext (context, frameBuffer);
            juce::Graphics g (*glGraphics);
            paint (g);
        }
        std::vector<juce::PixelARGB> pixels ((size_t) (width * height));
        frameBuffer.readPixels (pixels.data(), { 0, 0, width, height });
        frameBuffer.release();

        // OpenGL rows run bottom to top.
        juce::Image::BitmapData data (result, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            std::memcpy (data.getLinePointer (y), pixels.data() + (size_t) ((height - 1 - y) * width), (size_t) width * 4);
        rendered = true;
    });
    // A null image both when the frame buffer cannot be made and when the job never ran.
    return rendered ? result : juce::Image();
}

} // namespace tarn::test
