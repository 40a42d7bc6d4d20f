#pragma once

namespace tarn::test
{

// Under a bare Xvfb there is no window manager, so the _NET_WM atoms the framework looks up
// (for example _NET_WM_PID) do not exist, and setting them on a new window is an X error that
// Xlib's default handler turns into an exit. Installs a handler that ignores X errors, as the
// framework does for standalone applications; call before the first window is shown.
void tolerateMissingWindowManager();

} // namespace tarn::test

namespace juce
{
class Component;
} // namespace juce

namespace tarn::test
{

// Paints, now and in one pass, every area of this desktop window repainted so far, as the
// window's own repaint timer would; false when it has no window. The display server must have
// taken the window's earlier paints first: that (another process) is waited for, up to a generous
// deadline. Runs no timers or other messages, so nothing else paints in between.
bool paintPendingRepaints (juce::Component& window);

} // namespace tarn::test
