/*
 * Reads PNG data embedded in the program for the tests. readPngHeader parses the IHDR fields
 * straight from the bytes without libpng, while decodeResource finds a resource by name and
 * decodes all of it with libpng's simplified API into 3 or 4 channels. Both return an empty
 * optional when anything fails.
 */
#include "PngTestImage.h"

#include <png.h>

#include <cstring>

namespace tarn::test
{

std::optional<PngHeader> readPngHeader (const orvane::resources::EmbeddedResource& resource)
{
    static constexpr unsigned char signature[] { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // 33 bytes is the 8-byte signature plus the first chunk's 4-byte length, 4-byte type, 13 data
    // bytes and 4-byte CRC, so every offset read below lies in range.
    if (resource.empty() || resource.size < 33 || std::memcmp (resource.data, signature, sizeof (signature)) != 0)
        return std::nullopt;

    const unsigned char* chunk = resource.data + 8;
    const auto be32 = [] (const unsigned char* p) {
        return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8) | std::uint32_t (p[3]);
    };
    // IHDR must be the first chunk and must declare exactly 13 data bytes.
    if (be32 (chunk) != 13 || std::memcmp (chunk + 4, "IHDR", 4) != 0)
        return std::nullopt;
    // Inside the chunk, the width is at offset 8, the height at 12, the bit depth at 16 and the
    // colour type at 17.
    return PngHeader { be32 (chunk + 8), be32 (chunk + 12), chunk[16], chunk[17] };
}

std::optional<DecodedImage> decodeResource (std::string_view name, int channels)
{
    const auto resource = orvane::resources::findResource (name);
    if (resource.empty())
        return std::nullopt;

    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&image, resource.data, resource.size) == 0)
        return std::nullopt;

    // Any channel count other than 4 yields RGB.
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    DecodedImage decoded { static_cast<int> (image.width), static_cast<int> (image.height), channels, {} };
    // The format must be set first, because PNG_IMAGE_SIZE depends on it to size the buffer.
    decoded.pixels.resize (PNG_IMAGE_SIZE (image));
    if (png_image_finish_read (&image, nullptr, decoded.pixels.data(), 0, nullptr) == 0)
    {
        png_image_free (&image);
        return std::nullopt;
    }
    return decoded;
}

} // namespace tarn::test
