#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Steinberg
{
class IPluginFactory;
} // namespace Steinberg

namespace tarn::host
{

// A VST3 module's binary, loaded with the system loader and entered (ModuleEntry), as a host
// loads it. Destruction leaves (ModuleExit) and unloads it: destroy it only when nothing the
// module created still runs, since a module that made instances may keep threads of its own.
class Vst3Module
{
public:
    ~Vst3Module();

    // Null and an error when the binary cannot be loaded, lacks the VST3 entry points or
    // refuses to be entered.
    static std::unique_ptr<Vst3Module> load (const juce::File& binary, juce::String& error);

    // The module's factory with a reference of the caller's own (release it), or null.
    Steinberg::IPluginFactory* createFactory() const;

    void* symbol (const char* name) const;

private:
    explicit Vst3Module (void* handle);

    void* handle = nullptr;
    bool entered = false;

    JUCE_DECLARE_NON_COPYABLE (Vst3Module)
};

} // namespace tarn::host
