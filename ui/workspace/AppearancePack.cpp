#include "AppearancePack.h"

#include "SafeFileReader.h"
#include "SafeFileWriter.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp
{

juce::String AppearancePack::assetFolderName (const juce::File& manifest)
{
    return manifest.getFileNameWithoutExtension() + "-assets";
}

juce::File AppearancePack::assetFolder (const juce::File& manifest)
{
    return manifest.getSiblingFile (assetFolderName (manifest));
}

juce::String AppearancePack::assetReference (const juce::File& manifest, size_t asset)
{
    return assetFolderName (manifest) + "/" + assetFileNames.at (asset);
}

namespace
{
// The manifest's finish as the framework converts values to integers, clamped to 0..2; clamped
// before the conversion so a huge number cannot overflow it.
int finishFromValue (const juce::var& value)
{
    if (value.isDouble())
    {
        const double number = value;
        return std::isfinite (number) ? static_cast<int> (std::clamp (number, 0.0, 2.0)) : 0;
    }

    if (value.isInt64())
        return static_cast<int> (std::clamp (static_cast<juce::int64> (value), juce::int64 { 0 }, juce::int64 { 2 }));

    return std::clamp (static_cast<int> (value), 0, 2);
}
} // namespace

std::optional<AppearancePack::Contents> AppearancePack::read (const juce::File& manifest)
{
    juce::var object;

    if (SafeFileReader::readJsonObject (manifest, maximumManifestBytes, object) != SafeFileReader::Status::ok)
        return std::nullopt;

    if (object.getProperty ("format", {}).toString() != formatName)
        return std::nullopt;

    Contents contents;

    for (size_t i = 0; i < manifestKeys.size(); ++i)
    {
        const auto value = object.getProperty (manifestKeys[i], {}).toString();

        // The exact reference already excludes "..", a leading "/" and backslashes unless the
        // stem itself holds them; a stem with ".." can be written but never loaded.
        if (value != assetReference (manifest, i) || value.contains ("..") || value.startsWith ("/") || value.containsChar ('\\'))
            return std::nullopt;

        contents.assets[i] = assetFolder (manifest).getChildFile (assetFileNames[i]);
    }

    contents.finish = finishFromValue (object.getProperty ("finish", 0));
    return contents;
}

bool AppearancePack::writeManifest (const juce::File& manifest, int finish)
{
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("format", formatName);
    object->setProperty ("finish", std::clamp (finish, 0, 2));

    for (size_t i = 0; i < manifestKeys.size(); ++i)
        object->setProperty (manifestKeys[i], assetReference (manifest, i));

    return SafeFileWriter::writeText (manifest, juce::JSON::toString (root, true, 15));
}

} // namespace orvane::dsp
