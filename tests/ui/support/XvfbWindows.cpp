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

} // namespace tarn::test
