#pragma once

#include <memory>

namespace juce
{
class Component;
class Image;
} // namespace juce

namespace tarn::host
{
class X11OffscreenWindow;
} // namespace tarn::host

namespace tarn::test
{

// Under a bare Xvfb there is no window manager, so the _NET_WM atoms the framework looks up
// (for example _NET_WM_PID) do not exist, and setting them on a new window is an X error that
// Xlib's default handler turns into an exit. Installs a handler that ignores X errors, as the
// framework does for standalone applications; call before the first window is shown.
void tolerateMissingWindowManager();

// Paints, now and in one pass, every area of this desktop window repainted so far, as the
// window's own repaint timer would; false when it has no window. The display server must have
// taken the window's earlier paints first: that (another process) is waited for, up to a generous
// deadline. Runs no timers or other messages, so nothing else paints in between.
bool paintPendingRepaints (juce::Component& window);

// What the X server shows of a desktop window, read back from it (XGetImage). The tests share one
// X server, whose other windows may lie over this one: from construction on the window's pixels
// are kept off screen, so they read back whole; repaint the window after that.
class ShownPixels
{
public:
    explicit ShownPixels (juce::Component& window);
    ~ShownPixels();

    // The window's pixels once its paints so far have reached the server; null when they cannot
    // be read (no window, or not entirely on the screen).
    juce::Image read() const;

private:
    juce::Component& window;
    std::unique_ptr<tarn::host::X11OffscreenWindow> offscreen;
};

} // namespace tarn::test
