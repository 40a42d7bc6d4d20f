#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarn::host
{

// A picture of a component on a window, and how it was taken.
struct WindowCapture
{
    juce::Image image;
    juce::String method;
};

// Takes a picture of a component that is shown on a window. It reads the window back from the X
// server when the component lies entirely on the screen: that is what the user sees, including
// child windows such as a hosted plug-in's editor and OpenGL content. Otherwise it paints the
// component into an image, which shows only what this process's components paint (a hosted
// plug-in's editor draws into its own window, so it is missing there).
WindowCapture captureComponent (juce::Component& component);

} // namespace tarn::host
