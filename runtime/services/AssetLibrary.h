#pragma once

#include "ProductRecords.h"

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <map>
#include <mutex>

namespace orvane::dsp
{

// Optional asset packs (images and data files a product may ship beside the plug-in). The scan
// step searches nothing, so no pack becomes active and lookups resolve nothing: the editor
// draws everything itself and the status label reads "Vector fallback". The pieces a real scan
// would use, the candidate folders and the manifest reader, are here.
class AssetLibrary
{
public:
    explicit AssetLibrary (ProductDescriptor descriptor);

    juce::String getStatusLabel();
    bool hasAssetPack();
    juce::String getPackVersion();
    juce::File getRoot();

    // Lookups remember misses too (an empty block or a null image).
    juce::MemoryBlock getData (const juce::String& name);
    juce::Image getImage (const juce::String& name);

    // The file of a named asset inside the active pack, or an empty File.
    juce::File getAssetFile (const juce::String& name);

    void clear();

    // Reads a pack manifest and, only when every rule holds, adopts its version and asset paths.
    bool loadManifest (const juce::File& manifestFile);

    // Candidate pack folders in the order a scan would try them; they need not exist.
    static juce::Array<juce::File> findAssetRoot (const char* key);

    // A manifest larger than this is refused unread.
    static constexpr std::size_t maximumManifestBytes = 1 << 20;

private:
    void ensureScanned();
    bool hasActiveRoot() const;
    juce::File resolveAssetFile (const juce::String& name) const;

    ProductDescriptor productDescriptor;

    // Guards everything below.
    std::mutex mutex;
    bool scanned = false;
    juce::File root;
    juce::String packVersion;
    std::map<juce::String, juce::String> assetPaths;
    std::map<juce::String, juce::MemoryBlock> dataCache;
    std::map<juce::String, juce::Image> imageCache;

    JUCE_DECLARE_NON_COPYABLE (AssetLibrary)
};

} // namespace orvane::dsp
