/*
 * Answers whether the X display offers GLX by loading Xlib at run time, opening the default
 * display, asking for the extension and closing the display again. A missing library, function or
 * display counts as no GLX.
 */
#include "DisplayGlxProbe.h"

#include <juce_core/juce_core.h>

namespace orvane::dsp::ui
{

namespace
{
// Xlib is loaded at run time, as the framework itself does, so the plug-in gains no link-time
// dependency on it.
bool queryGlx()
{
    juce::DynamicLibrary xlib;
    if (! xlib.open ("libX11.so.6"))
        return false;

    using OpenDisplay = void* (*) (const char*);
    using QueryExtension = int (*) (void*, const char*, int*, int*, int*);
    using CloseDisplay = int (*) (void*);

    auto* openDisplay = reinterpret_cast<OpenDisplay> (xlib.getFunction ("XOpenDisplay"));
    auto* queryExtension = reinterpret_cast<QueryExtension> (xlib.getFunction ("XQueryExtension"));
    auto* closeDisplay = reinterpret_cast<CloseDisplay> (xlib.getFunction ("XCloseDisplay"));
    if (openDisplay == nullptr || queryExtension == nullptr || closeDisplay == nullptr)
        return false;

    // A null name makes Xlib use the display named by the DISPLAY environment variable.
    auto* display = openDisplay (nullptr);
    if (display == nullptr)
        return false;

    int opcode = 0, firstEvent = 0, firstError = 0;
    const auto found = queryExtension (display, "GLX", &opcode, &firstEvent, &firstError) != 0;
    closeDisplay (display);
    return found;
}
} // namespace

bool displayServerOffersGlx()
{
    // A function-local static is initialised once, thread-safely, so every later call reuses the
    // first answer.
    static const bool offered = queryGlx();
    return offered;
}

} // namespace orvane::dsp::ui
