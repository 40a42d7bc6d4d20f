#pragma once

#include "ProductModule.h"

#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tarn::test
{

// What the scripted engine does with each block, and what it saw. Shared between a test and
// the engine; the engine records into fixed storage so that it never allocates.
struct EngineScript
{
    static constexpr int maximumRecordedCalls = 256;

    // Behaviour.
    int latency = 1024;
    float wetValue = 0.25f; // every output sample of every block
    int nonFiniteIndex = -1; // when >= 0, this sample of channel 0 becomes nonFiniteValue
    float nonFiniteValue = std::numeric_limits<float>::infinity();

    // Observations.
    int prepareCalls = 0;
    int resetCalls = 0;
    orvane::dsp::ProcessSpec lastSettings;
    std::atomic<int> processCalls { 0 };
    std::array<int, maximumRecordedCalls> processLengths {};
    int setParameterCalls = 0;
    std::array<const char*, maximumRecordedCalls> parameterIds {};
    std::array<float, maximumRecordedCalls> parameterValues {};
    double lastBpm = 0.0;
    bool lastIsPlaying = true;

    void clearObservations() noexcept
    {
        processCalls = 0;
        setParameterCalls = 0;
    }

    // The latest value the engine received for an ID, or NaN when none arrived.
    float lastValueOf (const char* id) const noexcept
    {
        for (int i = std::min (setParameterCalls, maximumRecordedCalls) - 1; i >= 0; --i)
            if (std::strcmp (parameterIds[static_cast<size_t> (i)], id) == 0)
                return parameterValues[static_cast<size_t> (i)];

        return std::numeric_limits<float>::quiet_NaN();
    }
};

// A product module with configurable records whose engine follows an EngineScript. Each
// query is appended to callLog when one is given.
class ScriptedModule final : public orvane::dsp::ProductModule
{
public:
    ScriptedModule (std::shared_ptr<EngineScript> script,
                    std::vector<orvane::dsp::ParameterDescriptor> parameters,
                    std::shared_ptr<std::vector<std::string>> callLog = {});

    orvane::dsp::ProductDescriptor describeProduct() const override;
    std::vector<orvane::dsp::ParameterDescriptor> describeParameters() const override;
    std::unique_ptr<orvane::dsp::AudioEngine> createEngine() const override;
    orvane::dsp::ChannelIdentity channelIdentity() const override;
    std::vector<orvane::dsp::FactoryPreset> factoryPresets() const override;
    orvane::dsp::EditorTheme editorTheme() const override;
    double tailLengthSeconds() const override;
    std::map<std::string, std::string> payloadDefaults() const override;

    // Two parameters: "gain" (continuous, percent over 0..1) and "mode" (a three-way choice).
    static std::vector<orvane::dsp::ParameterDescriptor> smallParameterSet();

private:
    void note (const char* query) const;

    std::shared_ptr<EngineScript> script;
    std::vector<orvane::dsp::ParameterDescriptor> parameters;
    std::shared_ptr<std::vector<std::string>> callLog;
};

} // namespace tarn::test
