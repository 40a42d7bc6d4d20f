#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "XvfbWindows.h"

#include "X11WindowReader.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarn::test
{

namespace
{
int ignoreXError (::Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

void tolerateMissingWindowManager()
{
    // The window system loads Xlib's symbols; before that the handler call does nothing.
    juce::XWindowSystem::getInstance();
    juce::X11Symbols::getInstance()->xSetErrorHandler (ignoreXError);
}

bool paintPendingRepaints (juce::Component& window)
{
    auto* peer = window.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstance();
    if (peer == nullptr || windowSystem == nullptr)
        return false;

    // The peer paints nothing while the server has not yet taken its last shared-memory paint.
    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    for (;;)
    {
        windowSystem->processPendingPaintsForWindow (handle);
        if (windowSystem->getNumPaintsPendingForWindow (handle) == 0)
            break;
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::Thread::sleep (1);
    }

    peer->performAnyPendingRepaintsNow();
    return true;
}

namespace
{
unsigned long windowHandle (juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0ul;
}
} // namespace

ShownPixels::ShownPixels (juce::Component& w) : window (w)
{
    if (const auto handle = windowHandle (window); handle != 0)
        offscreen = std::make_unique<tarn::host::X11OffscreenWindow> (handle);
}

ShownPixels::~ShownPixels() = default;

juce::Image ShownPixels::read() const
{
    const auto handle = windowHandle (window);
    auto* windowSystem = juce::XWindowSystem::getInstance();
    if (handle == 0 || windowSystem == nullptr)
        return {};

    // The reader has a connection of its own: the window's paints, sent on the framework's, are
    // taken by the server first.
    juce::X11Symbols::getInstance()->xSync (windowSystem->getDisplay(), False);
    const auto pixels = tarn::host::readX11WindowPixels (handle, 0, 0, window.getWidth(), window.getHeight());
    if (! pixels.failure.empty())
        return {};

    juce::Image image (juce::Image::RGB, pixels.width, pixels.height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            bitmap.setPixelColour (x, y, juce::Colour (pixels.argb[(size_t) (y * pixels.width + x)]));
    return image;
}

} // namespace tarn::test
