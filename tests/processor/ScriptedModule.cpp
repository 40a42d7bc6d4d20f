/*
 * Fakes a product module for processor tests: each query except tailLengthSeconds appends its name
 * to an optional call log, and the module returns fixed product and channel data, empty presets,
 * theme and payload defaults, and the caller's descriptors. Every engine it creates shares the
 * module's EngineScript. Tests use that script both to steer the engine (latency, wet value,
 * non-finite injection) and to read back how it was driven (prepare and reset counts, recent
 * parameter sets, block lengths, tempo and transport).
 */
#include "ScriptedModule.h"

#include <algorithm>

namespace tarn::test
{

namespace
{
using namespace orvane::dsp;

class ScriptedEngine final : public AudioEngine
{
public:
    explicit ScriptedEngine (std::shared_ptr<EngineScript> s) : script (std::move (s)) {}

    // Counts the call and keeps the settings before delegating, so tests can inspect the last
    // spec.
    void prepare (const ProcessSpec& settings) override
    {
        ++script->prepareCalls;
        script->lastSettings = settings;
        prepareEngine (settings);
    }

    void reset() override
    {
        ++script->resetCalls;
        resetEngine();
    }

    // The call counter grows without bound and the slot is the count modulo maximumRecordedCalls.
    // The arrays therefore form a ring, and once maximumRecordedCalls calls have been recorded,
    // the next call overwrites slot 0.
    void setParameter (const char* id, float value) noexcept override
    {
        const auto slot = static_cast<size_t> (script->setParameterCalls++ % EngineScript::maximumRecordedCalls);
        script->parameterIds[slot] = id;
        script->parameterValues[slot] = value;
    }

    float getParameter (const char* id) const noexcept override { return script->lastValueOf (id); }

    void process (const ProcessBlock& block) noexcept override { processEngine (block); }

    // Only blockCount is filled, from the atomic process counter; every other field keeps its
    // default.
    AnalysisSnapshot getSnapshot() const noexcept override
    {
        AnalysisSnapshot snapshot;
        snapshot.blockCount = static_cast<uint64_t> (script->processCalls.load());
        return snapshot;
    }

    int32_t getLatencySamples() const noexcept override { return script->latency; }

protected:
    void prepareEngine (const ProcessSpec&) override {}
    void resetEngine() override {}

    void processEngine (const ProcessBlock& block) noexcept override
    {
        // fetch_add keeps the count consistent while another thread reads it through getSnapshot.
        const int call = script->processCalls.fetch_add (1);

        // Unlike the parameter ring, lengths are kept only for the first maximumRecordedCalls
        // blocks; later blocks are not recorded.
        if (call < EngineScript::maximumRecordedCalls)
            script->processLengths[static_cast<size_t> (call)] = block.numSamples;

        script->lastBpm = block.bpm;
        script->lastIsPlaying = block.isPlaying;

        // Every output channel is overwritten with the wet value, whatever the input was.
        for (int c = 0; c < block.numOutputChannels; ++c)
            std::fill (block.outputs[c], block.outputs[c] + block.numSamples, script->wetValue);

        // The injection happens only when the index falls inside the block and channel 0 exists.
        if (script->nonFiniteIndex >= 0 && script->nonFiniteIndex < block.numSamples && block.numOutputChannels > 0)
            block.outputs[0][script->nonFiniteIndex] = script->nonFiniteValue;
    }

private:
    std::shared_ptr<EngineScript> script;
};
} // namespace

ScriptedModule::ScriptedModule (std::shared_ptr<EngineScript> s, std::vector<ParameterDescriptor> p,
                                std::shared_ptr<std::vector<std::string>> log)
    : script (std::move (s)), parameters (std::move (p)), callLog (std::move (log))
{
}

// Without a log this does nothing, so modules built without one record no calls.
void ScriptedModule::note (const char* query) const
{
    if (callLog != nullptr)
        callLog->emplace_back (query);
}

ProductDescriptor ScriptedModule::describeProduct() const
{
    note ("describeProduct");
    ProductDescriptor descriptor;
    descriptor.name = "Scripted";
    descriptor.displayName = "Scripted Display";
    descriptor.version = "2.3.4";
    descriptor.productId = "scripted";
    descriptor.pluginCode = "Scr1";
    return descriptor;
}

std::vector<ParameterDescriptor> ScriptedModule::describeParameters() const
{
    note ("describeParameters");
    return parameters;
}

std::unique_ptr<AudioEngine> ScriptedModule::createEngine() const
{
    note ("createEngine");
    return std::make_unique<ScriptedEngine> (script);
}

ChannelIdentity ScriptedModule::channelIdentity() const
{
    note ("channelIdentity");
    return { "scripted", "2.3.4", "9.9.9" };
}

std::vector<FactoryPreset> ScriptedModule::factoryPresets() const
{
    note ("factoryPresets");
    return {};
}

EditorTheme ScriptedModule::editorTheme() const
{
    note ("editorTheme");
    return {};
}

// Not passed to note, so this query never shows up in call logs.
double ScriptedModule::tailLengthSeconds() const
{
    return 0.75;
}

std::map<std::string, std::string> ScriptedModule::payloadDefaults() const
{
    note ("payloadDefaults");
    return {};
}

// Gain is a percent parameter with interval 0.01 and default 0.5, and its range is left at the
// descriptor default. Mode is a three-way choice over 0..2 in steps of 1.
std::vector<ParameterDescriptor> ScriptedModule::smallParameterSet()
{
    ParameterDescriptor gain;
    gain.id = std::string ("gain");
    gain.name = std::string ("Gain");
    gain.unit = std::string ("%");
    gain.interval = 0.01f;
    gain.defaultValue = 0.5f;

    ParameterDescriptor mode;
    mode.id = std::string ("mode");
    mode.name = std::string ("Mode");
    mode.kind = ParameterKind::choice;
    mode.maximum = 2.0f;
    mode.interval = 1.0f;
    mode.choices = { "A", "B", "C" };

    return { gain, mode };
}

} // namespace tarn::test
