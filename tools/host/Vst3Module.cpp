/*
 * Loads a VST3 binary with dlopen, checks that it has its three entry points, and enters it
 * through ModuleEntry. A flag records the entry, so destruction calls ModuleExit before dlclose
 * only for a module that was entered. createFactory and symbol look names up in the open handle on
 * every call.
 */
#include "Vst3Module.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <dlfcn.h>

namespace tarn::host
{

namespace
{
using EntryFunction = bool (*) (void*);
using ExitFunction = bool (*)();
using FactoryFunction = Steinberg::IPluginFactory* (*) ();
} // namespace

Vst3Module::Vst3Module (void* moduleHandle) : handle (moduleHandle)
{
}

Vst3Module::~Vst3Module()
{
    // A load that failed at or before ModuleEntry leaves this false, so ModuleExit is never called
    // on a module that was not entered.
    if (entered)
        if (const auto exit = reinterpret_cast<ExitFunction> (symbol ("ModuleExit")))
            exit();

    if (handle != nullptr)
        dlclose (handle);
}

std::unique_ptr<Vst3Module> Vst3Module::load (const juce::File& binary, juce::String& error)
{
    // RTLD_NOW resolves every symbol now, so a missing dependency fails here; RTLD_LOCAL keeps the
    // module's symbols out of the global namespace.
    auto* handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        error = "Cannot load " + binary.getFullPathName() + ": " + juce::String (dlerror());
        return nullptr;
    }

    // From here the object owns the handle, so each early return below unloads the library.
    std::unique_ptr<Vst3Module> module (new Vst3Module (handle));
    const auto entry = reinterpret_cast<EntryFunction> (module->symbol ("ModuleEntry"));

    if (entry == nullptr || module->symbol ("ModuleExit") == nullptr || module->symbol ("GetPluginFactory") == nullptr)
    {
        error = "The module lacks a VST3 entry point";
        return nullptr;
    }

    if (! entry (handle))
    {
        error = "ModuleEntry failed";
        return nullptr;
    }

    module->entered = true;
    return module;
}

Steinberg::IPluginFactory* Vst3Module::createFactory() const
{
    const auto getFactory = reinterpret_cast<FactoryFunction> (symbol ("GetPluginFactory"));
    return getFactory != nullptr ? getFactory() : nullptr;
}

void* Vst3Module::symbol (const char* name) const
{
    return handle != nullptr ? dlsym (handle, name) : nullptr;
}

} // namespace tarn::host
