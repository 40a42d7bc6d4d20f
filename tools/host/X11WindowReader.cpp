/*
 * Reads window pixels and keeps windows redirected off-screen through Xlib, each on a connection
 * of its own. Every X call that may fail runs with noteXError installed, then XSync, then the
 * previous handler put back. The shared xErrorSeen flag tells whether anything failed in between.
 * Pixels come back in the image's own layout and are turned into opaque 0xAARRGGBB through the
 * red, green and blue masks.
 */
#include "X11WindowReader.h"

// Xlib stays in this file: its macros (None, Bool, Status...) clash with JUCE's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <memory>

namespace tarn::host
{

namespace
{
// Cleared before each guarded section and read after its XSync.
bool xErrorSeen = false;

int noteXError (Display*, XErrorEvent*)
{
    xErrorSeen = true;
    return 0;
}

int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

// Position and width of a colour mask, to pull an 8-bit channel out of a pixel value.
struct MaskShape
{
    int shift = 0;
    int bits = 0;

    // For a 5-6-5 red mask 0xf800 this gives shift 11 and bits 5; a zero mask leaves bits at 0, so
    // every channel reads 0.
    explicit MaskShape (unsigned long mask)
    {
        if (mask == 0)
            return;

        while ((mask & 1ul) == 0)
        {
            mask >>= 1;
            ++shift;
        }

        while ((mask & 1ul) != 0)
        {
            mask >>= 1;
            ++bits;
        }
    }

    std::uint32_t channel (unsigned long pixel) const
    {
        if (bits == 0)
            return 0;

        const auto value = static_cast<std::uint32_t> ((pixel >> shift) & ((1ul << bits) - 1ul));
        // Channels of 8 bits or more keep their top 8 bits; narrower ones scale to 0..255, so a
        // 5-bit 31 gives 255 and 16 gives 131.
        return bits >= 8 ? value >> (bits - 8) : (value * 255u) / ((1u << bits) - 1u);
    }
};
} // namespace

X11WindowPixels readX11WindowPixels (unsigned long window, int x, int y, int width, int height)
{
    X11WindowPixels result;

    // XCloseDisplay closes the connection on every return below.
    const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (display == nullptr)
    {
        result.failure = "no X display";
        return result;
    }

    if (width <= 0 || height <= 0)
    {
        result.failure = "the window is empty";
        return result;
    }

    // An error (a window that vanished, an area off the screen) must not end the process, which
    // Xlib's default handler would do. The handler is process-wide: put the previous one back.
    xErrorSeen = false;
    const auto previousHandler = XSetErrorHandler (noteXError);

    XWindowAttributes attributes {};
    // A failed call and an error noted during it both count as an unknown window.
    const bool known = XGetWindowAttributes (display.get(), window, &attributes) != 0 && ! xErrorSeen;
    ::Window child = 0;
    int rootX = 0, rootY = 0;

    // The rectangle's origin in root coordinates is what the on-screen test below compares with
    // the screen size.
    if (known)
        XTranslateCoordinates (display.get(), window, attributes.root, x, y, &rootX, &rootY, &child);

    const int screenWidth = known ? WidthOfScreen (attributes.screen) : 0;
    const int screenHeight = known ? HeightOfScreen (attributes.screen) : 0;
    XImage* image = nullptr;

    // On a 1920x1080 screen, an area at root x 1800 with width 200 ends at 2000, so it is refused
    // before XGetImage.
    if (! known)
        result.failure = "the window is unknown to the X server";
    else if (attributes.map_state != IsViewable)
        result.failure = "the window is not shown";
    else if (rootX < 0 || rootY < 0 || rootX + width > screenWidth || rootY + height > screenHeight)
        result.failure = "the window is not entirely on the screen ("
            + std::to_string (screenWidth) + "x" + std::to_string (screenHeight) + ")";
    else
        image = XGetImage (display.get(), window, x, y, static_cast<unsigned int> (width),
                           static_cast<unsigned int> (height), AllPlanes, ZPixmap);

    // XSync waits for the server to answer every request so far, so any error reaches noteXError
    // before the previous handler returns.
    XSync (display.get(), False);
    XSetErrorHandler (previousHandler);

    // Even when every check passed, a null image or an error noted during XGetImage means there
    // are no pixels.
    if (result.failure.empty() && (image == nullptr || xErrorSeen))
        result.failure = "the X server did not return the window's pixels";

    if (! result.failure.empty())
    {
        if (image != nullptr)
            XDestroyImage (image);

        return result;
    }

    const MaskShape red (image->red_mask), green (image->green_mask), blue (image->blue_mask);
    result.width = width;
    result.height = height;
    result.argb.resize (static_cast<size_t> (width) * static_cast<size_t> (height));

    for (int row = 0; row < height; ++row)
    {
        for (int column = 0; column < width; ++column)
        {
            // XGetPixel handles the image's depth and byte order, giving one pixel value for the
            // masks to split.
            const auto pixel = XGetPixel (image, column, row);
            result.argb[static_cast<size_t> (row) * static_cast<size_t> (width) + static_cast<size_t> (column)] = 0xff000000u | (red.channel (pixel) << 16) | (green.channel (pixel) << 8) | blue.channel (pixel);
        }
    }

    XDestroyImage (image);
    return result;
}

X11OffscreenWindow::X11OffscreenWindow (unsigned long windowToKeep)
    : window (windowToKeep)
{
    auto* connection = XOpenDisplay (nullptr);

    if (connection == nullptr)
        return;

    // major and minor go in as the version asked for and come back as the server's.
    int eventBase = 0, errorBase = 0, major = 0, minor = 2;

    if (! XCompositeQueryExtension (connection, &eventBase, &errorBase)
        || XCompositeQueryVersion (connection, &major, &minor) == 0)
    {
        XCloseDisplay (connection);
        return;
    }

    xErrorSeen = false;
    const auto previousHandler = XSetErrorHandler (noteXError);
    // Automatic redirection keeps the window drawn on screen as before, while the server also
    // keeps its contents off-screen.
    XCompositeRedirectWindow (connection, window, CompositeRedirectAutomatic);
    XSync (connection, False);
    XSetErrorHandler (previousHandler);

    if (xErrorSeen)
    {
        XCloseDisplay (connection);
        return;
    }

    // Set only once redirection succeeded, so isActive and the destructor both see whether there
    // is anything to undo.
    display = connection;
}

X11OffscreenWindow::~X11OffscreenWindow()
{
    if (display == nullptr)
        return;

    auto* connection = static_cast<Display*> (display);
    // Errors are ignored here because the window may already be gone.
    const auto previousHandler = XSetErrorHandler (ignoreXError);
    XCompositeUnredirectWindow (connection, window, CompositeRedirectAutomatic);
    XSync (connection, False);
    XSetErrorHandler (previousHandler);
    XCloseDisplay (connection);
}

void ignoreX11Errors()
{
    // Installed for good; the guarded sections above put back whatever handler was installed
    // before them, which is this one once it is set.
    XSetErrorHandler (ignoreXError);
}

} // namespace tarn::host
