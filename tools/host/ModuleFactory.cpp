/*
 * Reads what a VST3 module's factory reports, without creating any plug-in instance.
 * findModuleBinary turns a bundle path into this platform's shared library. readModuleFactory
 * loads that library through Vst3Module, checks two exported symbols, then copies the factory's
 * vendor and each class's IPluginFactory2 details into a ModuleFactoryInfo. The factory interfaces
 * are released before the loaded module goes out of scope at the end of readModuleFactory.
 */
#include "ModuleFactory.h"

#include "HostedPlugin.h"
#include "Vst3Module.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <sys/utsname.h>

namespace tarn::host
{

namespace
{
// strnlen stops at capacity, so a fixed-size field that fills its whole array with no terminating
// zero is still read only within its bounds.
juce::String fromChars (const char* text, size_t capacity)
{
    return juce::String::fromUTF8 (text, static_cast<int> (strnlen (text, capacity)));
}

// A TUID is 16 bytes, so this gives 32 upper-case hexadecimal digits with no separators (group
// size 0).
juce::String hexOf (const Steinberg::TUID& id)
{
    return juce::String::toHexString (id, sizeof (Steinberg::TUID), 0).toUpperCase();
}
} // namespace

juce::File findModuleBinary (const juce::File& bundleOrBinary)
{
    const auto bundle = HostedPlugin::findBundleFolder (bundleOrBinary);

    // A path that findBundleFolder maps to itself, and that is a file, is taken to be the binary
    // already.
    if (bundle == bundleOrBinary && bundleOrBinary.existsAsFile())
        return bundleOrBinary;

    utsname machine {};
    uname (&machine);

    // For a bundle "Name.vst3" on a machine whose uname reports x86_64, this is
    // Name.vst3/Contents/x86_64-linux/Name.so.
    return bundle.getChildFile ("Contents")
        .getChildFile (juce::String (machine.machine) + "-linux")
        .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

std::optional<ModuleFactoryInfo> readModuleFactory (const juce::File& bundleOrBinary, juce::String& error)
{
    const auto module = Vst3Module::load (findModuleBinary (bundleOrBinary), error);

    if (module == nullptr)
        return std::nullopt;

    ModuleFactoryInfo info;

    // Names a plug-in would export by accident: the processor's entry and our platform's classes.
    info.exportsOnlyEntryPoints = module->symbol ("createPluginFilter") == nullptr
        && module->symbol ("_ZN6orvane3dsp10EngineBase5resetEv") == nullptr;

    if (auto* factory = module->createFactory())
    {
        Steinberg::PFactoryInfo factoryInfo;

        if (factory->getFactoryInfo (&factoryInfo) == Steinberg::kResultOk)
            info.vendor = fromChars (factoryInfo.vendor, sizeof (factoryInfo.vendor));

        Steinberg::IPluginFactory2* factory2 = nullptr;
        // When the factory lacks IPluginFactory2, factory2 stays null and every class below keeps
        // its default fields, so classes still holds one entry per countClasses.
        factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2));

        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            ModuleFactoryInfo::ClassInfo classInfo;
            Steinberg::PClassInfo2 details;

            if (factory2 != nullptr && factory2->getClassInfo2 (i, &details) == Steinberg::kResultOk)
            {
                classInfo.category = fromChars (details.category, sizeof (details.category));
                classInfo.name = fromChars (details.name, sizeof (details.name));
                classInfo.subCategories = fromChars (details.subCategories, sizeof (details.subCategories));
                classInfo.vendor = fromChars (details.vendor, sizeof (details.vendor));
                classInfo.version = fromChars (details.version, sizeof (details.version));
                classInfo.sdkVersion = fromChars (details.sdkVersion, sizeof (details.sdkVersion));
                classInfo.classFlags = details.classFlags;
                classInfo.cardinality = details.cardinality;
                classInfo.classId = hexOf (details.cid);
            }

            info.classes.push_back (classInfo);
        }

        if (factory2 != nullptr)
            factory2->release();

        // Both interfaces are released here, while module is still loaded; module is destroyed
        // only on leaving the function.
        factory->release();
    }
    else
    {
        error = "GetPluginFactory returned no factory";
    }

    // Any text in error makes the call fail, including text the caller passed in, so error should
    // come in empty.
    if (error.isNotEmpty())
        return std::nullopt;

    return info;
}

} // namespace tarn::host
