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

// Keeps a window's pixels, its child windows' included, in the X server's off-screen storage for
// as long as this object lives (Composite extension, automatic redirection), so that reading it
// back gives its own pixels even where other windows cover it. Does nothing without Composite.
class X11OffscreenWindow
{
public:
    explicit X11OffscreenWindow (unsigned long window);
    ~X11OffscreenWindow();

    X11OffscreenWindow (const X11OffscreenWindow&) = delete;
    X11OffscreenWindow& operator= (const X11OffscreenWindow&) = delete;

    bool isActive() const { return display != nullptr; }

private:
    void* display = nullptr; // the redirection lasts as long as this connection
    unsigned long window = 0;
};

// Makes X protocol errors non-fatal for the whole process. JUCE does this only for its own
// applications, yet its window code relies on it: without a window manager (as under Xvfb) it
// asks for properties of atoms that do not exist, and Xlib's default handler ends the process.
void ignoreX11Errors();

} // namespace tarn::host
