#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "XvfbWindows.h"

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

} // namespace tarn::test
