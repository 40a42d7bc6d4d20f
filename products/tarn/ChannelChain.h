#pragma once

#include "SimdLevel.h"

#include <cstddef>
#include <limits>

namespace orvane::dsp::products::tarn
{

// Indices of the "flavourMode" choices.
enum FlavourMode
{
    flavourOff = 0,
    flavourSaturation = 1,
    flavourBroadTone = 2,
    flavourStereoField = 3,
    flavourPhaseShift = 4,
    flavourModeCount = 5
};

// The per-block parameter targets (float) and the engine's smoothed values (double).
template <typename Value>
struct SmoothedParameters
{
    Value trimGain {};
    Value body {};
    Value bodyFrequency {};
    Value bodyDecay {};
    Value flavourAmount {};
    Value flavourActive {};
    Value modeWeights[flavourModeCount] {};

    bool operator== (const SmoothedParameters&) const = default;
};

// The state of one output channel's sample chain.
struct ChainState
{
    float bodyLow = 0.0f;
    float bodyBand = 0.0f;
    float saturationPrevious = 0.0f;
    float tiltLowState = 0.0f;
    float tiltHighState = 0.0f;
    float allpassInput = 0.0f;
    float allpassOutput = 0.0f;
    double lowCutSection1[2] {};
    double lowCutSection2[2] {};

    // log cosh(drive * saturationPrevious) as the previous sample computed it, and the drive
    // it used (0: none); with an unchanged drive it is this sample's second term.
    float saturationPreviousLogCosh = 0.0f;
    float saturationPreviousDrive = 0.0f;
};

// One state-variable high-pass section of the low cut.
struct LowCutSection
{
    double k = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
};

// Shared by all channels; rebuilt from the smoothed values.
struct ChainCoefficients
{
    float bodyCoefficient = 0.0f;
    float drive = 1.0f;
    float tiltCoefficientLow = 0.0f;
    float tiltCoefficientHigh = 0.0f;
    float lowShelfGain = 1.0f;
    float highShelfGain = 1.0f;
    float allpassCoefficient = 0.05f;
    LowCutSection lowCutSections[2] { { 1.8477590650225735 }, { 0.7653668647301795 } };

    // The inputs the body and flavour coefficients were last computed from (NaN: none yet).
    double bodyFrequencyUsed = std::numeric_limits<double>::quiet_NaN();
    double sampleRateUsed = std::numeric_limits<double>::quiet_NaN();
    double flavourAmountUsed = std::numeric_limits<double>::quiet_NaN();
};

// Body, drive, shelf gains and all-pass coefficient from the smoothed values.
void updateFlavourCoefficients (ChainCoefficients& coefficients, const SmoothedParameters<double>& smoothed, double sampleRate) noexcept;

// The 250 Hz and 4 kHz one-pole coefficients of the tilt.
void updateTiltCoefficients (ChainCoefficients& coefficients, double sampleRate) noexcept;

// One glide step of the low-cut frequency and blend towards their targets.
void stepLowCutGlide (double& frequency, double& mix, double frequencyTarget, double mixTarget, double coefficient) noexcept;

// The two Butterworth sections of a fourth-order high-pass at frequency (at least 1 Hz).
void updateLowCutSections (ChainCoefficients& coefficients, double frequency, double sampleRate) noexcept;

// One sample through body, flavour, low cut and trim; the result is sanitised.
float processChannelChain (const ChainCoefficients& coefficients,
                           const SmoothedParameters<double>& smoothed,
                           double lowCutMix,
                           float x,
                           ChainState& state) noexcept;

// What the chain reads for one sample: the shared coefficients, the smoothed values and the
// low-cut blend.
struct ChainControls
{
    ChainCoefficients coefficients;
    SmoothedParameters<double> smoothed;
    double lowCutMix = 0.0;
};

// The longest run the functions below take at once.
constexpr int chainRunLength = 64;

// count (at most chainRunLength) consecutive samples of one channel through the chain; sample
// n reads controls[n * controlStride], so a stride of 0 shares one set among all samples.
void processChannelChainRun (const ChainControls* controls, std::size_t controlStride, const float* x, float* out, int count, ChainState& state) noexcept;

// The same for the left and right channel of a pair at once, as two-lane vectors, with the
// saturator's work for the whole run done side by side. With the maths library it is
// bit-identical to processChannelChain per sample and channel; the AVX builds use the
// vectorised expf and log1pf in the saturator (within 1 ulp of the library's).
using ChannelChainPairRun = void (*) (const ChainControls* controls,
                                      std::size_t controlStride,
                                      const float* xLeft,
                                      const float* xRight,
                                      float* outLeft,
                                      float* outRight,
                                      int count,
                                      ChainState& left,
                                      ChainState& right) noexcept;

// The pair function of a build; null for the plain build, which runs each channel alone.
ChannelChainPairRun channelChainPairRunFor (SimdLevel level) noexcept;

// The body, flavour and low-cut coefficients of count (at most chainRunLength) samples side by
// side, with the vectorised sinf, powf and tan: controls[n].coefficients becomes base with
// those coefficients computed from controls[n].smoothed and lowCutFrequency[n].
using ChainCoefficientsRun = void (*) (const ChainCoefficients& base,
                                       ChainControls* controls,
                                       const double* lowCutFrequency,
                                       int count,
                                       double sampleRate) noexcept;

// The coefficient function of a build; null for the builds that keep the maths library and
// update the coefficients sample by sample.
ChainCoefficientsRun chainCoefficientsRunFor (SimdLevel level) noexcept;

} // namespace orvane::dsp::products::tarn
