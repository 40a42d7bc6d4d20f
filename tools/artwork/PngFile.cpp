/*
 * Writes a Raster as an 8-bit PNG. writePng opens the file and creates the libpng write and info
 * structures, and encode writes the header and rows in the raster's layout. writePng then destroys
 * the structures and checks the stream. Failures come back as a message string; an empty string
 * means success.
 */
#include "PngFile.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace orvane::artwork
{
namespace
{
int colourTypeOf (PixelLayout layout)
{
    switch (layout)
    {
        case PixelLayout::grey: return PNG_COLOR_TYPE_GRAY;
        case PixelLayout::rgb: return PNG_COLOR_TYPE_RGB;
        case PixelLayout::rgba: return PNG_COLOR_TYPE_RGBA;
    }
    // Reached only for a value outside the enum's three cases.
    return PNG_COLOR_TYPE_RGBA;
}

struct FileCloser
{
    void operator() (std::FILE* f) const { std::fclose (f); }
};

// Runs the libpng calls; libpng reports errors by longjmp, so nothing with a destructor may
// live in this frame.
bool encode (std::FILE* file, const Raster& raster, png_structp png, png_infop info)
{
    // setjmp returns nonzero when libpng jumps back on an error, which makes encode return false.
    if (setjmp (png_jmpbuf (png)))
        return false;

    png_init_io (png, file);
    png_set_IHDR (png, info,
                  static_cast<png_uint_32> (raster.width), static_cast<png_uint_32> (raster.height), 8,
                  colourTypeOf (raster.layout), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Adaptive row filters suit the smooth gradients; level 6 is the knee of size against time.
    png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_compression_level (png, 6);
    png_write_info (png, info);

    // Rows are read as tightly packed, width × channels bytes apart.
    const auto stride = static_cast<std::size_t> (raster.width) * static_cast<std::size_t> (channelsOf (raster.layout));
    for (int y = 0; y < raster.height; ++y)
        png_write_row (png, raster.pixels.data() + static_cast<std::size_t> (y) * stride);

    png_write_end (png, nullptr);
    return true;
}
} // namespace

std::string writePng (const std::string& path, const Raster& raster)
{
    std::unique_ptr<std::FILE, FileCloser> file (std::fopen (path.c_str(), "wb"));
    if (file == nullptr)
        return "cannot open " + path + " for writing";

    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // If the write struct failed, info stays null, so one check covers both allocations.
    png_infop info = png == nullptr ? nullptr : png_create_info_struct (png);
    if (info == nullptr)
    {
        png_destroy_write_struct (&png, nullptr);
        return "out of memory encoding " + path;
    }

    const bool encoded = encode (file.get(), raster, png, info);
    // The structures are freed before the result is examined, so success and failure release them
    // alike.
    png_destroy_write_struct (&png, &info);

    if (! encoded)
        return "libpng failed to encode " + path;
    // Flushing surfaces buffered write errors here; the FileCloser still closes the file on every
    // return.
    if (std::fflush (file.get()) != 0 || std::ferror (file.get()) != 0)
        return "cannot write " + path;
    return {};
}

} // namespace orvane::artwork
