#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarn::host
{

// Pixels of a window as the X server shows them, as 0xAARRGGBB (opaque), rows top to bottom.
struct X11WindowPixels
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
    std::string failure; // empty on success
};

// Reads a rectangle of a window, in the window's own coordinates, through its own connection
// to the X server named by DISPLAY. What child windows (such as an embedded plug-in window, or
// one an OpenGL context draws into) show there is included. The rectangle must be entirely
// visible on the screen: the X server keeps no pixels for the rest.
X11WindowPixels readX11WindowPixels (unsigned long window, int x, int y, int width, int height);

// Makes X protocol errors non-fatal for the whole process. JUCE does this only for its own
// applications, yet its window code relies on it: without a window manager (as under Xvfb) it
// asks for properties of atoms that do not exist, and Xlib's default handler ends the process.
void ignoreX11Errors();

} // namespace tarn::host
