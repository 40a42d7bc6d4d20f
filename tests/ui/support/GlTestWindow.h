#pragma once

#include "TarnSceneLighting.h"

#include <juce_opengl/juce_opengl.h>

#include <functional>

namespace tarn::test
{

// A window on the desktop with an OpenGL context whose thread runs test code with the context
// current (run under xvfb-run; needs GLX).
class GlWindow
{
public:
    explicit GlWindow (int width = 450, int height = 270);
    ~GlWindow();

    // Runs the job on the OpenGL thread and waits for it (at most 15 s); false when it did not run.
    bool run (std::function<void()> job);

    // One lighting pass into a frame buffer of the given size, read back top row first.
    juce::Image renderPass (orvane::dsp::ui::TarnSceneLighting& lighting, int width, int height, bool& drew);

    // Whatever paint draws through the framework's OpenGL renderer into a frame buffer of the
    // given size, read back top row first (a null image when the frame buffer fails).
    juce::Image render (int width, int height, std::function<void (juce::Graphics&)> paint);

    juce::Component window;
    juce::OpenGLContext context;
};

} // namespace tarn::test
