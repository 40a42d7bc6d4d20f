#include "SharedImageCache.h"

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
    return { bytes.size(), std::hash<std::string_view> {} (std::string_view (bytes.data(), bytes.size())) };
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
} // namespace

PngHeaderInfo readPngHeaderInfo (const void* data, std::size_t size) noexcept
{
    static const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    PngHeaderInfo info;
    const auto* bytes = static_cast<const unsigned char*> (data);

    if (bytes == nullptr || size < 33 || std::memcmp (bytes, signature, 8) != 0 || std::memcmp (bytes + 12, "IHDR", 4) != 0)
        return info;

    const auto width = bigEndian32 (bytes + 16);
    const auto height = bigEndian32 (bytes + 20);
    const int colourType = bytes[25];

    if (width == 0 || height == 0 || width > (uint32_t) SharedImageCache::maximumSide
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
    auto image = juce::ImageFileFormat::loadFrom (bytes.data(), bytes.size());
    if (image.isValid())
        image = juce::SoftwareImageType().convert (image);

    const std::lock_guard<std::mutex> lock (state.mutex);
    ++state.decodes;

    if (! image.isValid())
        return {};

    return state.images.emplace (key, image).first->second;
}

void SharedImageCache::releaseUnused()
{
    auto& state = cacheState();
    const std::lock_guard<std::mutex> lock (state.mutex);

    for (auto it = state.images.begin(); it != state.images.end();)
    {
        if (it->second.getReferenceCount() <= 1)
            it = state.images.erase (it);
        else
            ++it;
    }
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
