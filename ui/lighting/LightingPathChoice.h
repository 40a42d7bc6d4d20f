#pragma once

#include <juce_core/juce_core.h>

namespace orvane::dsp::ui
{

// Whether an OpenGL context may be attached at all. On X11 the server must offer GLX: without
// it the framework's OpenGL thread crashes, so the editor then keeps to software painting.
bool canAttachOpenGLContext();

// Whether the workspace runs the GPU lighting pass. On a software rasteriser (Mesa's llvmpipe
// and the like) the pass costs many times the software panel path per frame, so the software
// path is chosen there; on a real GPU the pass runs. Tests force the pass on.
class LightingPathChoice
{
public:
    // Call while an OpenGL context is current (the workspace's paint).
    static bool shouldRunLightingPass();

    // True for renderer names of software rasterisers.
    static bool isSoftwareRenderer (const juce::String& rendererName);

    // Runs the pass even on a software rasteriser (tests and measurements).
    static void setLightingPassForced (bool forced) noexcept;
    static bool isLightingPassForced() noexcept;
};

} // namespace orvane::dsp::ui
