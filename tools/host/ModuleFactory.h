#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace tarn::host
{

// What a VST3 module's factory tells a host about itself and its classes.
struct ModuleFactoryInfo
{
    struct ClassInfo
    {
        juce::String category;
        juce::String name;
        juce::String subCategories;
        juce::String vendor;
        juce::String version;
        juce::String sdkVersion;
        juce::uint32 classFlags = 0;
        int cardinality = 0;
        juce::String classId; // 32 hexadecimal digits
    };

    juce::String vendor;
    std::vector<ClassInfo> classes;
    bool exportsOnlyEntryPoints = false; // no symbol but the VST3 entry points can be looked up
};

// The binary inside a bundle for this platform ("Contents/x86_64-linux/<name>.so").
juce::File findModuleBinary (const juce::File& bundleOrBinary);

// Loads the module's binary itself, enters it and reads its factory. nullopt and an error when
// the module cannot be loaded or has no factory.
std::optional<ModuleFactoryInfo> readModuleFactory (const juce::File& bundleOrBinary, juce::String& error);

} // namespace tarn::host
