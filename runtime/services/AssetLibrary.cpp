/*
 * Serves named asset bytes and decoded images from a pack folder, and keeps every answer, hits and
 * misses alike, in caches guarded by one mutex until clear() empties them. Each getter first calls
 * ensureScanned(), which only sets the flag. The root therefore stays an empty File,
 * hasActiveRoot() is false, and every lookup resolves to nothing. loadManifest accepts a manifest
 * only when the schema is 1, the product ID matches, the version is non-empty and every asset path
 * passes isSafeAssetPath; only then does it swap in the version and the paths.
 */
#include "AssetLibrary.h"

#include "PlatformPaths.h"
#include "SafeFileReader.h"

#include <cstring>

namespace orvane::dsp
{

namespace
{

// A manifest path must stay inside the pack: relative in both the Windows and the POSIX sense,
// no parent steps, nothing the file API would expand ("~").
bool isSafeAssetPath (const juce::String& path)
{
    // Rejects a leading slash or backslash, a "~", a drive prefix such as "C:", and any "..", even
    // inside a name such as "a..b".
    if (path.isEmpty()
        || path.startsWithChar ('\\') || path.startsWithChar ('/') || path.startsWithChar ('~')
        || (path.length() >= 2 && path[1] == ':')
        || path.contains (".."))
        return false;

    // Resolving the path against a fixed dummy root and checking that the result is still beneath
    // it catches any form the textual checks above let through.
    const juce::File probeRoot ("/asset-root");
    return probeRoot.getChildFile (path).isAChildOf (probeRoot);
}

// The image decoder allocates whatever a PNG header declares, so refuse absurd sizes first.
bool declaresOversizedPng (const juce::MemoryBlock& block)
{
    static constexpr unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // For example, 16384 x 16384 passes the side check, but its 2^28 pixels exceed the 2^26 limit
    // (8192 x 8192), so it is refused.
    constexpr juce::uint32 maximumSide = 16384;
    constexpr juce::uint64 maximumPixels = juce::uint64 { 1 } << 26;

    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    // A block that is too short, or is not a PNG with IHDR at offset 12, counts as not oversized,
    // and the decoder judges it.
    if (block.getSize() < 24 || std::memcmp (bytes, signature, sizeof (signature)) != 0
        || std::memcmp (bytes + 12, "IHDR", 4) != 0)
        return false;

    const auto width = juce::ByteOrder::bigEndianInt (bytes + 16);
    const auto height = juce::ByteOrder::bigEndianInt (bytes + 20);

    return width > maximumSide || height > maximumSide
        || juce::uint64 { width } * juce::uint64 { height } > maximumPixels;
}

} // namespace

AssetLibrary::AssetLibrary (ProductDescriptor descriptor)
    : productDescriptor (std::move (descriptor))
{
}

juce::String AssetLibrary::getStatusLabel()
{
    const std::lock_guard<std::mutex> lock (mutex);
    ensureScanned();
    return hasActiveRoot() ? "Asset pack " + packVersion : juce::String ("Vector fallback");
}

bool AssetLibrary::hasAssetPack()
{
    const std::lock_guard<std::mutex> lock (mutex);
    ensureScanned();
    return hasActiveRoot();
}

juce::String AssetLibrary::getPackVersion()
{
    const std::lock_guard<std::mutex> lock (mutex);
    ensureScanned();
    return packVersion;
}

juce::File AssetLibrary::getRoot()
{
    const std::lock_guard<std::mutex> lock (mutex);
    ensureScanned();
    return root;
}

juce::MemoryBlock AssetLibrary::getData (const juce::String& name)
{
    const std::lock_guard<std::mutex> lock (mutex);
    ensureScanned();

    // A cached empty block is returned as is, so a missing file is never looked for again until
    // clear().
    if (const auto cached = dataCache.find (name); cached != dataCache.end())
        return cached->second;

    juce::MemoryBlock block;
    const auto file = resolveAssetFile (name);

    if (file.existsAsFile())
        file.loadFileAsData (block);

    dataCache[name] = block;
    return block;
}

juce::Image AssetLibrary::getImage (const juce::String& name)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);

        // Only the cache is consulted here; the later getData call does the scan.
        if (const auto cached = imageCache.find (name); cached != imageCache.end())
            return cached->second;
    }

    // Decoded outside the lock; two callers may decode the same image and the later one wins.
    const auto data = getData (name);
    juce::Image image;

    // Empty data and an oversized PNG both give a null image, and that image is cached like any
    // other.
    if (! data.isEmpty() && ! declaresOversizedPng (data))
        image = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());

    const std::lock_guard<std::mutex> lock (mutex);
    imageCache[name] = image;
    return image;
}

juce::File AssetLibrary::getAssetFile (const juce::String& name)
{
    const std::lock_guard<std::mutex> lock (mutex);
    return resolveAssetFile (name);
}

void AssetLibrary::clear()
{
    const std::lock_guard<std::mutex> lock (mutex);
    // Clearing `scanned` makes the next getter run the scan again.
    scanned = false;
    root = juce::File();
    packVersion.clear();
    assetPaths.clear();
    dataCache.clear();
    imageCache.clear();
}

bool AssetLibrary::loadManifest (const juce::File& manifestFile)
{
    juce::var manifest;

    // Any read status other than ok rejects the manifest, including one larger than
    // maximumManifestBytes.
    if (SafeFileReader::readJsonObject (manifestFile, maximumManifestBytes, manifest) != SafeFileReader::Status::ok)
        return false;

    // A missing schemaVersion reads as 0 and is refused.
    if (static_cast<int> (manifest.getProperty ("schemaVersion", 0)) != 1
        || manifest.getProperty ("productId", {}).toString() != juce::String::fromUTF8 (productDescriptor.productId.c_str()))
        return false;

    const auto version = manifest.getProperty ("packVersion", {}).toString().trim();
    auto* assets = manifest.getProperty ("assets", {}).getDynamicObject();

    if (version.isEmpty() || assets == nullptr)
        return false;

    std::map<juce::String, juce::String> paths;

    for (const auto& asset : assets->getProperties())
    {
        const auto path = asset.value.toString();

        // One unsafe path rejects the whole manifest, and the previous version and paths stay in
        // place.
        if (! isSafeAssetPath (path))
            return false;

        paths[asset.name.toString()] = path;
    }

    // Parsing runs unlocked; the lock is taken only to adopt the result.
    const std::lock_guard<std::mutex> lock (mutex);
    packVersion = version;
    assetPaths = std::move (paths);
    return true;
}

juce::Array<juce::File> AssetLibrary::findAssetRoot (const char* key)
{
    const auto keyText = juce::String::fromUTF8 (key);
    juce::Array<juce::File> candidates;

    // Only an absolute folder: a relative one would depend on the host's working directory.
    const auto environmentRoot = juce::SystemStats::getEnvironmentVariable ("ORVANE_DSP_ASSET_ROOT", {});

    if (environmentRoot.isNotEmpty() && juce::File::isAbsolutePath (environmentRoot))
    {
        const juce::File folder (environmentRoot);
        // The key subfolder is tried before the folder itself, and the same order is used for each
        // Assets folder below.
        candidates.add (folder.getChildFile (keyText));
        candidates.add (folder);
    }

    auto directory = PlatformPaths::moduleFile().getParentDirectory();

    // At most six levels up from the module's folder are tried; addIfNotAlreadyThere drops any
    // folder that is reached twice.
    for (int level = 0; level < 6 && directory != juce::File(); ++level)
    {
        const auto assets = directory.getChildFile ("Assets");
        candidates.addIfNotAlreadyThere (assets.getChildFile (keyText));
        candidates.addIfNotAlreadyThere (assets);
        directory = directory.getParentDirectory();
    }

    candidates.addIfNotAlreadyThere (PlatformPaths::userAssetsDirectory (keyText));
    return candidates;
}

void AssetLibrary::ensureScanned()
{
    // Scanning adopts no candidate, so no pack is ever active.
    scanned = true;
}

bool AssetLibrary::hasActiveRoot() const
{
    // An empty File is not a directory, so this stays false while no root is set.
    return root.isDirectory();
}

juce::File AssetLibrary::resolveAssetFile (const juce::String& name) const
{
    const auto path = assetPaths.find (name);

    // An unknown name or a missing root gives an empty File, which getData's existsAsFile check
    // then refuses.
    if (path == assetPaths.end() || ! hasActiveRoot())
        return {};

    return root.getChildFile (path->second);
}

} // namespace orvane::dsp
