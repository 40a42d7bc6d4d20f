// The X11 declarations of the framework are needed here only, to ask the display for GLX.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "LightingPathChoice.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>

namespace orvane::dsp::ui
{

namespace
{
// The flag is process-wide and atomic, so any thread may set and read it.
std::atomic<bool> lightingPassForced { false };
} // namespace

bool canAttachOpenGLContext()
{
#if JUCE_LINUX || JUCE_BSD
    // On X11 the result is false without a display, or when the server lacks the GLX extension,
    // which is queried under the X lock; other platforms always report true.
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    int opcode = 0, firstEvent = 0, firstError = 0;
    return juce::X11Symbols::getInstance()->xQueryExtension (display, "GLX", &opcode, &firstEvent, &firstError) != 0;
#else
    return true;
#endif
}

bool LightingPathChoice::isSoftwareRenderer (const juce::String& rendererName)
{
    // The markers are matched as case-insensitive substrings, so any renderer name that contains
    // one of them counts.
    for (const auto* marker : { "llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe" })
        if (rendererName.containsIgnoreCase (marker))
            return true;

    return false;
}

bool LightingPathChoice::shouldRunLightingPass()
{
    if (lightingPassForced.load())
        return true;

    // glGetString needs a current context, so without one the pass is off unless forced; a null
    // renderer string also turns it off.
    if (juce::OpenGLContext::getCurrentContext() == nullptr)
        return false;

    const auto* renderer = reinterpret_cast<const char*> (juce::gl::glGetString (juce::gl::GL_RENDERER));
    return renderer != nullptr && ! isSoftwareRenderer (renderer);
}

void LightingPathChoice::setLightingPassForced (bool forced) noexcept
{
    lightingPassForced = forced;
}

bool LightingPathChoice::isLightingPassForced() noexcept
{
    return lightingPassForced.load();
}

} // namespace orvane::dsp::ui
