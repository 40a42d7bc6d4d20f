#pragma once

namespace tarn::test
{

// Under a bare Xvfb there is no window manager, so the _NET_WM atoms the framework looks up
// (for example _NET_WM_PID) do not exist, and setting them on a new window is an X error that
// Xlib's default handler turns into an exit. Installs a handler that ignores X errors, as the
// framework does for standalone applications; call before the first window is shown.
void tolerateMissingWindowManager();

} // namespace tarn::test
