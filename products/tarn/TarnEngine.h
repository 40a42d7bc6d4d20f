#pragma once

#include "ChannelChain.h"
#include "EngineBase.h"
#include "SpectrumAnalyser.h"
#include "StftChannel.h"

#include <complex>
#include <vector>

namespace orvane::dsp::products::tarn
{

// What one channel pair's latest frame looked like, for the field curves.
struct SpectrumPair
{
    static constexpr int binCount = 513;
    static constexpr int curvePoints = 256;

    std::complex<float> midSpectrum[binCount] {};
    float magnitudeBefore[binCount] {};
    float magnitudeAfter[binCount] {};
    float curveBefore[curvePoints] {};
    float curveAfter[curvePoints] {};
    bool ready = false;
};

// The Tarn DSP engine: frequency-shaped stereo field, body, flavour, low cut and trim, at a
// fixed latency of 1024 samples. Every pair of output channels is split into mid and side;
// the side spectrum is scaled per bin around a pivot of 1800 Hz.
class TarnEngine final : public EngineBase
{
public:
    static constexpr int32_t latencySamples = 1024;

    explicit TarnEngine (std::vector<ParameterDescriptor>&& parameterDescriptors);
    ~TarnEngine() override;

    int32_t getLatencySamples() const noexcept override;

    // Scales the side frame (1024 bins) by the contour at field amount a, keeps the inverse
    // transform real and records the pair's magnitudes and curves. Returns the share of the
    // frame's energy that the shaping changed, 0 to 1.
    float processFieldFrame (std::vector<std::complex<float>>& sideSpectrum, SpectrumPair& pair, float a) const noexcept;

    // Linear resampling of 513 bins (0 Hz to half the rate) to 256 points.
    static void resampleCurve (const float (&in)[SpectrumPair::binCount], float (&out)[SpectrumPair::curvePoints]) noexcept;

protected:
    void prepareEngine (const ProcessSpec& newSpec) override;
    void resetEngine() override;
    void processEngine (const ProcessBlock& block) noexcept override;

private:
    void clearProcessingState() noexcept;
    // One smoothing step; true when every value sits on its target.
    bool smoothParameters (const SmoothedParameters<float>& targets) noexcept;
    void publishSpectra (int32_t channelCount) noexcept;
    void publishFieldCurves() noexcept;

    std::vector<StftChannel> channels;
    std::vector<SpectrumPair> pairs;
    float contour[SpectrumPair::binCount] {};
    SpectrumAnalyser analysers[2];
    SmoothedParameters<double> smoothed;
    bool primed = false;
    float fieldAmount = 0.0f;
    float smoothingCoefficient = 0.0f;
    double lowCutFrequency = 0.0;
    double lowCutMix = 0.0;
    double lowCutCoefficient = 0.0;

    double sampleRate = 0.0;
    ChainCoefficients coefficients;

    // While the smoothed values sit exactly on unchanged targets, their per-sample steps and
    // the coefficients built from them would repeat the same numbers; skip them then.
    SmoothedParameters<float> settledTargets;
    bool parametersSettled = false;
    double settledLowCutTarget = 0.0;
    bool lowCutSettled = false;

    // One run of samples between the short-time paths and the sample chains: the controls of
    // each sample (or one set for all while settled) with the low-cut frequency they come from
    // and whether the smoothing or the glide stepped, the field amount of each sample, and per
    // channel its chain input and output.
    ChainControls runControls[chainRunLength];
    double runLowCutFrequency[chainRunLength] {};
    bool runFlavourStep[chainRunLength] {};
    bool runLowCutStep[chainRunLength] {};
    float runFieldAmount[chainRunLength] {};
    std::vector<float> runInput;
    std::vector<float> runOutput;
};

} // namespace orvane::dsp::products::tarn
