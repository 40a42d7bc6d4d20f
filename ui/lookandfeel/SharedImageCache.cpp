#include "SharedImageCache.h"

#include <png.h>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

#include <csetjmp>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

namespace orvane::dsp::ui
{

namespace
{
uint32_t bigEndian32 (const unsigned char* p) noexcept
{
    return (uint32_t { p[0] } << 24) | (uint32_t { p[1] } << 16) | (uint32_t { p[2] } << 8) | uint32_t { p[3] };
}

// Content key: length and a 64-bit hash of the bytes. Theme copies hold the same bytes at
// different addresses, so the address cannot serve.
using ContentKey = std::pair<std::size_t, std::size_t>;

ContentKey contentKey (const ImageBytes& bytes)
{
    return { bytes.size(), std::hash<std::string_view> {}(std::string_view (bytes.data(), bytes.size())) };
}

struct CacheState
{
    std::mutex mutex;
    std::map<ContentKey, juce::Image> images;
    int64_t decodes = 0;
};

CacheState& cacheState()
{
    static CacheState state;
    return state;
}

// Decodes PNG bytes with libpng directly. The framework's loader on this platform does not
// recover from a libpng error (a truncated or corrupt file crashes it), and user artwork may
// be either; here every error ends the decode with a null image.
struct PngReadCursor
{
    const unsigned char* data;
    std::size_t size;
    std::size_t offset;
};

void readFromCursor (png_structp png, png_bytep out, png_size_t length)
{
    auto* cursor = static_cast<PngReadCursor*> (png_get_io_ptr (png));
    if (length > cursor->size - cursor->offset)
        png_error (png, "read past the end");

    std::memcpy (out, cursor->data + cursor->offset, length);
    cursor->offset += length;
}

void silentError (png_structp png, png_const_charp)
{
    png_longjmp (png, 1);
}

void silentWarning (png_structp, png_const_charp) {}

// Reads all rows into the given row pointers; false on any libpng error. No object with a
// destructor lives in this frame, so the error jump skips nothing.
bool readRows (png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp (png_jmpbuf (png)))
        return false;

    png_read_image (png, rows);
    png_read_end (png, info);
    return true;
}

// Reads the header and sets the transforms: 8-bit BGR or BGRA rows, the byte order of the
// framework's software pixels. False on a libpng error.
bool readHeader (png_structp png, png_infop info, png_uint_32& width, png_uint_32& height, bool& hasAlpha)
{
    if (setjmp (png_jmpbuf (png)))
        return false;

    png_set_user_limits (png, (png_uint_32) SharedImageCache::maximumSide, (png_uint_32) SharedImageCache::maximumSide);
    png_read_info (png, info);

    int bitDepth = 0, colourType = 0;
    png_get_IHDR (png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    if ((int64_t) width * (int64_t) height > SharedImageCache::maximumPixels)
        return false;

    hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid (png, info, PNG_INFO_tRNS) != 0;

    if (bitDepth == 16)
        png_set_strip_16 (png);
    if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8)
        png_set_expand (png);
    if (png_get_valid (png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha (png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (png);
    png_set_bgr (png);
    png_set_interlace_handling (png);
    png_read_update_info (png, info);

    return png_get_rowbytes (png, info) == (png_size_t) width * (hasAlpha ? 4u : 3u);
}

juce::Image decodePng (const void* data, std::size_t size)
{
    auto* png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
    if (png == nullptr)
        return {};

    auto* info = png_create_info_struct (png);
    if (info == nullptr)
    {
        png_destroy_read_struct (&png, nullptr, nullptr);
        return {};
    }

    PngReadCursor cursor { static_cast<const unsigned char*> (data), size, 0 };
    png_set_read_fn (png, &cursor, readFromCursor);

    png_uint_32 width = 0, height = 0;
    bool hasAlpha = false;
    juce::Image image;

    if (readHeader (png, info, width, height, hasAlpha))
    {
        image = juce::Image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int) width, (int) height, false, juce::SoftwareImageType());
        bool complete = false;
        {
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            std::vector<png_bytep> rows ((size_t) height);
            for (png_uint_32 y = 0; y < height; ++y)
                rows[y] = pixels.getLinePointer ((int) y);

            complete = readRows (png, info, rows.data());

            // Straight to premultiplied, as the framework stores ARGB pixels.
            if (complete && hasAlpha)
                for (png_uint_32 y = 0; y < height; ++y)
                {
                    auto* line = reinterpret_cast<juce::PixelARGB*> (rows[y]);
                    for (png_uint_32 x = 0; x < width; ++x)
                        line[x].premultiply();
                }
        }
        if (! complete)
            image = {};
    }

    png_destroy_read_struct (&png, &info, nullptr);
    return image;
}

// The colour types and bit depths a PNG may declare.
bool isValidColourFormat (int colourType, int bitDepth) noexcept
{
    switch (colourType)
    {
        case 0: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
        case 3: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
        case 2:
        case 4:
        case 6: return bitDepth == 8 || bitDepth == 16;
        default: return false;
    }
}
} // namespace

juce::Image decodePngBytes (const void* data, std::size_t size)
{
    const auto header = readPngHeaderInfo (data, size);
    if (! header.valid)
        return {};

    auto image = decodePng (data, size);
    if (! image.isValid() || image.getWidth() != header.width || image.getHeight() != header.height)
        return {};
    return image;
}

PngHeaderInfo readPngHeaderInfo (const void* data, std::size_t size) noexcept
{
    static const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    PngHeaderInfo info;
    const auto* bytes = static_cast<const unsigned char*> (data);

    if (bytes == nullptr || size < 33 || std::memcmp (bytes, signature, 8) != 0 || std::memcmp (bytes + 12, "IHDR", 4) != 0)
        return info;

    const auto width = bigEndian32 (bytes + 16);
    const auto height = bigEndian32 (bytes + 20);
    const int bitDepth = bytes[24];
    const int colourType = bytes[25];

    if (! isValidColourFormat (colourType, bitDepth) || width == 0 || height == 0 || width > (uint32_t) SharedImageCache::maximumSide
        || height > (uint32_t) SharedImageCache::maximumSide
        || int64_t { width } * int64_t { height } > SharedImageCache::maximumPixels)
        return info;

    bool transparencyChunk = false;

    // Chunks after IHDR up to the first IDAT: a tRNS chunk there gives the image alpha.
    for (std::size_t offset = 33; offset + 8 <= size;)
    {
        const auto length = bigEndian32 (bytes + offset);
        const auto* type = bytes + offset + 4;

        if (std::memcmp (type, "IDAT", 4) == 0 || std::memcmp (type, "IEND", 4) == 0)
            break;

        if (std::memcmp (type, "tRNS", 4) == 0)
            transparencyChunk = true;

        if (length > size - offset - 8)
            break;

        offset += std::size_t { length } + 12;
    }

    info.valid = true;
    info.width = (int) width;
    info.height = (int) height;
    info.decodesToArgb = (colourType & 4) != 0 || transparencyChunk;
    return info;
}

PngHeaderInfo readPngHeaderInfo (const ImageBytes& bytes) noexcept
{
    return readPngHeaderInfo (bytes.data(), bytes.size());
}

juce::Image SharedImageCache::decode (const ImageBytes& bytes)
{
    if (bytes.empty() || ! readPngHeaderInfo (bytes).valid)
        return {};

    const auto key = contentKey (bytes);
    auto& state = cacheState();

    {
        const std::lock_guard<std::mutex> lock (state.mutex);
        if (const auto found = state.images.find (key); found != state.images.end())
            return found->second;
    }

    // Decoding takes long: it runs outside the lock; a parallel decode of the same bytes keeps
    // whichever image reached the cache first.
    auto image = decodePng (bytes.data(), bytes.size());

    const std::lock_guard<std::mutex> lock (state.mutex);
    ++state.decodes;

    if (! image.isValid())
        return {};

    return state.images.emplace (key, image).first->second;
}

void SharedImageCache::releaseUnused()
{
    auto& state = cacheState();
    bool released = false;
    {
        const std::lock_guard<std::mutex> lock (state.mutex);

        for (auto it = state.images.begin(); it != state.images.end();)
        {
            if (it->second.getReferenceCount() <= 1)
            {
                it = state.images.erase (it);
                released = true;
            }
            else
            {
                ++it;
            }
        }
    }

#if defined(__GLIBC__)
    // The strips of an editor come to hundreds of megabytes in blocks of ten or so. The allocator
    // keeps blocks of that size in its heap once it has seen them freed, and freed heap memory in
    // the middle stays with the process: hand it back, so a closed editor's memory really goes.
    if (released)
        malloc_trim (0);
#endif
}

int SharedImageCache::cachedImageCount()
{
    auto& state = cacheState();
    const std::lock_guard<std::mutex> lock (state.mutex);
    return (int) state.images.size();
}

int64_t SharedImageCache::decodeCount()
{
    auto& state = cacheState();
    const std::lock_guard<std::mutex> lock (state.mutex);
    return state.decodes;
}

} // namespace orvane::dsp::ui
