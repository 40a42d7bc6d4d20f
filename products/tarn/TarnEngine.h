#pragma once

#include "EngineBase.h"

#include <vector>

namespace orvane::dsp::products::tarn
{

// The Tarn DSP engine: frequency-shaped stereo field, body, flavour, low cut and trim, at a
// fixed latency of 1024 samples.
class TarnEngine final : public EngineBase
{
public:
    explicit TarnEngine (std::vector<ParameterDescriptor>&& parameterDescriptors);
    ~TarnEngine() override;

    int32_t getLatencySamples() const noexcept override;

protected:
    void prepareEngine (const ProcessSpec& spec) override;
    void resetEngine() override;
    void processEngine (const ProcessBlock& block) noexcept override;

    // Members belong to the implementation.
};

} // namespace orvane::dsp::products::tarn
