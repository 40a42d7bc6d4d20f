#pragma once

#include <juce_core/juce_core.h>

namespace tarn::test
{

// JUCE installs its X error handler only in a JUCE application; a test program has none, so
// Xlib's default handler ends the process on the first error. Under Xvfb without a window
// manager JUCE asks for the WM_STATE property of its windows through an atom that does not
// exist, so every window would end the test. Install a handler that ignores errors, as JUCE's
// own does in release builds.
inline void tolerateXErrors()
{
    static juce::DynamicLibrary x11;
    if (x11.getNativeHandle() == nullptr && ! x11.open ("libX11.so.6"))
        return;

    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    if (auto* setErrorHandler = reinterpret_cast<SetErrorHandler> (x11.getFunction ("XSetErrorHandler")))
        setErrorHandler ([] (void*, void*) { return 0; });
}

} // namespace tarn::test
