#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace orvane::dsp
{

// An appearance pack on disk: a JSON manifest and, beside it, a folder named after the
// manifest's stem + "-assets" holding the chassis and the two knob strips. The manifest may only
// name those three files in that folder, so a pack never reads anything outside its own folder.
namespace AppearancePack
{
inline constexpr const char* formatName = "orvane.tarn.appearance.v1";
inline constexpr std::array<const char*, 3> manifestKeys { "panel", "mainKnob", "smallKnob" };
inline constexpr std::array<const char*, 3> assetFileNames { "tarn-panel.png", "tarn-main-knob.png", "tarn-small-knob.png" };

// A manifest is a few hundred bytes; anything larger is not read.
inline constexpr std::size_t maximumManifestBytes = 64 * 1024;

// stem + "-assets", the stem being the manifest's name without its last extension.
juce::String assetFolderName (const juce::File& manifest);
juce::File assetFolder (const juce::File& manifest);

// The value the manifest must hold for an asset: folder name + "/" + file name.
juce::String assetReference (const juce::File& manifest, size_t asset);

struct Contents
{
    // Chassis, main strip, secondary strip, in the order of assetFileNames.
    std::array<juce::File, 3> assets;
    // Clamped to 0..2; 0 when the manifest has none.
    int finish = 0;
};

// The files a manifest names, or nothing when it is unreadable, larger than the cap, not a JSON
// object, of another format, or names any asset by other than its required reference (which
// also rules out "..", absolute paths and backslashes). Whether the images are good is left to
// the caller.
std::optional<Contents> read (const juce::File& manifest);

// Writes the manifest for the given finish as one line of UTF-8 JSON, replacing any previous
// file only once the new one is complete.
bool writeManifest (const juce::File& manifest, int finish);
} // namespace AppearancePack

} // namespace orvane::dsp
