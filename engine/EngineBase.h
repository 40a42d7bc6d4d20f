#pragma once

#include "AudioEngine.h"
#include "ProductRecords.h"

#include <map>
#include <string>
#include <vector>

namespace orvane::dsp
{

// Implements AudioEngine once for every product: settings, parameter store, metering,
// output sanitising, clip counting, level history, CPU timing and the lock-free snapshot.
// A product engine fills in prepareEngine, resetEngine and processEngine.
class EngineBase : public AudioEngine
{
public:
    explicit EngineBase (std::vector<ParameterDescriptor>&& parameterDescriptors);
    ~EngineBase() override;

    void prepare (const ProcessSpec& newSpec) override;
    void reset() override;
    void setParameter (const char* id, float value) noexcept override;
    float getParameter (const char* id) const noexcept override;
    void process (const ProcessBlock& block) noexcept override;
    AnalysisSnapshot getSnapshot() const noexcept override;
    int32_t getLatencySamples() const noexcept override;

protected:
    // The stored value, or the fallback when the store has no such key. id must not be null.
    float parameterValue (const char* id, float fallback) const noexcept;

    ProcessSpec spec;
    std::vector<ParameterDescriptor> descriptors;
    std::map<std::string, float, std::less<>> parameterStore;
    AnalysisSnapshot working;
    PublishedSnapshot published;

private:
    void clearAndPublish() noexcept;
    void outputSilence (const ProcessBlock& block) const noexcept;

    // Product engines size their buffers in prepareEngine; until then process outputs silence.
    bool prepared = false;
};

} // namespace orvane::dsp
