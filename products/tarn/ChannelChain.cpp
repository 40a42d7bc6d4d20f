#include "ChannelChain.h"

#include "Sanitise.h"
#include "VectorMaths.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp::products::tarn
{

namespace
{

// log(cosh(u)), the antiderivative of tanh, written so that it cannot overflow.
inline float logCosh (float u) noexcept
{
    const float magnitude = std::fabs (u);
    return magnitude + std::log1p (std::exp (-2.0f * magnitude)) - 0.6931472f;
}

// Saturation: tanh with first-order antiderivative anti-aliasing; nearly equal neighbours
// take tanh at their midpoint instead of the ill-conditioned difference quotient. Its only
// state is the previous input, so while its weight is exactly 0 (its output is multiplied by
// 0) the transcendental work can be left out without changing a single output sample.
inline bool saturationHeard (const SmoothedParameters<double>& smoothed) noexcept
{
    return smoothed.flavourActive != 0.0 && smoothed.modeWeights[flavourSaturation] != 0.0;
}

inline float saturate (float yf, float drive, bool heard, ChainState& state) noexcept
{
    const float previous = state.saturationPrevious;
    float saturated;

    if (! heard)
    {
        saturated = yf;
        state.saturationPreviousDrive = 0.0f;
    }
    else if (std::fabs (yf - previous) > 1.0e-4f)
    {
        const float current = logCosh (yf * drive);
        const float before = state.saturationPreviousDrive == drive ? state.saturationPreviousLogCosh : logCosh (drive * previous);
        saturated = (current - before) / ((yf - previous) * drive);
        state.saturationPreviousLogCosh = current;
        state.saturationPreviousDrive = drive;
    }
    else
    {
        saturated = std::tanh ((previous + yf) * (drive * 0.5f));
        state.saturationPreviousDrive = 0.0f;
    }

    // The mean of tanh never leaves +-1, but the difference quotient of two large, nearly
    // equal log-cosh values can overshoot by a rounding error; hold the promised bound.
    if (! (saturated < 1.0f))
        saturated = 1.0f;

    if (! (saturated > -1.0f))
        saturated = -1.0f;

    state.saturationPrevious = yf;
    return saturated;
}

// One trapezoidal state-variable section; returns its high-pass output.
inline double highPassSection (const LowCutSection& section, double (&state)[2], double input) noexcept
{
    const double e = input - state[1];
    const double band = section.a1 * state[0] + section.a2 * e;
    const double low = state[1] + section.a2 * state[0] + section.a3 * e;
    state[0] = 2.0 * band - state[0];
    state[1] = 2.0 * low - state[1];
    return input - section.k * band - low;
}

} // namespace

void updateFlavourCoefficients (ChainCoefficients& coefficients, const SmoothedParameters<double>& smoothed, double sampleRate) noexcept
{
    // While one value glides the other usually stands still: same inputs, same coefficients.
    if (! (smoothed.bodyFrequency == coefficients.bodyFrequencyUsed && sampleRate == coefficients.sampleRateUsed))
    {
        // Written so that a NaN lands on the stable limit rather than in the filter.
        float g = 2.0f * std::sin ((float) (smoothed.bodyFrequency * 3.1415927410125732 / sampleRate));

        if (! (g < 0.5f))
            g = 0.5f;

        if (! (g > 0.0f))
            g = 0.0f;

        coefficients.bodyCoefficient = g;
        coefficients.bodyFrequencyUsed = smoothed.bodyFrequency;
        coefficients.sampleRateUsed = sampleRate;
    }

    if (! (smoothed.flavourAmount == coefficients.flavourAmountUsed))
    {
        coefficients.drive = (float) (smoothed.flavourAmount * 8.0 + 1.0);
        coefficients.lowShelfGain = std::pow (10.0f, (float) (smoothed.flavourAmount * 3.5) / 20.0f);
        coefficients.highShelfGain = std::pow (10.0f, (float) (smoothed.flavourAmount * -2.5) / 20.0f);
        coefficients.allpassCoefficient = (float) (smoothed.flavourAmount * 0.8f + 0.05f);
        coefficients.flavourAmountUsed = smoothed.flavourAmount;
    }
}

void updateTiltCoefficients (ChainCoefficients& coefficients, double sampleRate) noexcept
{
    coefficients.tiltCoefficientLow = 1.0f - std::exp ((float) (-1570.7963705062866 / sampleRate));
    coefficients.tiltCoefficientHigh = 1.0f - std::exp ((float) (-25132.741928100586 / sampleRate));
}

void stepLowCutGlide (double& frequency, double& mix, double frequencyTarget, double mixTarget, double coefficient) noexcept
{
    frequency += (frequencyTarget - frequency) * coefficient;
    mix += (mixTarget - mix) * coefficient;

    if (std::fabs (frequencyTarget - frequency) < 1.0e-8)
        frequency = frequencyTarget;

    if (std::fabs (mixTarget - mix) < 1.0e-8)
        mix = mixTarget;
}

void updateLowCutSections (ChainCoefficients& coefficients, double frequency, double sampleRate) noexcept
{
    // Never below 1 Hz, so tan() never sees 0; a NaN takes the floor as well.
    const double fc = frequency > 1.0 ? frequency : 1.0;
    const double g = std::tan (fc * 3.141592653589793 / sampleRate);

    // Both sections in the two lanes of one vector: one division instead of two.
    typedef double Double2 __attribute__ ((vector_size (16)));
    auto& sections = coefficients.lowCutSections;
    const Double2 k { sections[0].k, sections[1].k };
    const Double2 a1 = 1.0 / ((g + k) * g + 1.0);
    const Double2 a2 = a1 * g;
    const Double2 a3 = a2 * g;

    for (int i = 0; i < 2; ++i)
    {
        sections[i].a1 = a1[i];
        sections[i].a2 = a2[i];
        sections[i].a3 = a3[i];
    }
}

float processChannelChain (const ChainCoefficients& coefficients,
                           const SmoothedParameters<double>& smoothed,
                           double lowCutMix,
                           float x,
                           ChainState& state) noexcept
{
    // Body: a state-variable band-pass added onto the signal.
    const float g = coefficients.bodyCoefficient;
    state.bodyLow = state.bodyLow + g * state.bodyBand;
    state.bodyBand = (float) (((x - state.bodyLow) - state.bodyBand * smoothed.bodyDecay) * g + state.bodyBand);
    const double y = x + smoothed.body * 0.45f * state.bodyBand;
    const float yf = (float) y;

    const float saturated = saturate (yf, coefficients.drive, saturationHeard (smoothed), state);

    // Broad Tone: low shelf and high shelf from two one-pole low-passes.
    state.tiltLowState = (float) (coefficients.tiltCoefficientLow * (y - state.tiltLowState) + state.tiltLowState);
    state.tiltHighState = (float) (coefficients.tiltCoefficientHigh * (y - state.tiltHighState) + state.tiltHighState);
    const double tilt = y + (coefficients.lowShelfGain - 1.0f) * state.tiltLowState
        + (coefficients.highShelfGain - 1.0f) * (y - state.tiltHighState);

    // Phase Shift: a first-order all-pass.
    const float a = coefficients.allpassCoefficient;
    const double allpass = a * y + state.allpassInput - a * state.allpassOutput;
    state.allpassInput = yf;
    state.allpassOutput = (float) allpass;

    // Every flavour runs; the smoothed one-hot weights pick and crossfade them.
    double z = y + smoothed.flavourActive * (smoothed.modeWeights[flavourSaturation] * (saturated - y) + smoothed.modeWeights[flavourBroadTone] * (tilt - y) + smoothed.modeWeights[flavourPhaseShift] * smoothed.flavourAmount * 0.5 * (allpass - y));

    // The low cut runs on every sample so that it is current whenever it fades in.
    const double firstSection = highPassSection (coefficients.lowCutSections[0], state.lowCutSection1, z);
    const double highPassed = highPassSection (coefficients.lowCutSections[1], state.lowCutSection2, firstSection);

    if (lowCutMix != 0.0)
        z = (float) (z + (highPassed - z) * lowCutMix);

    const float out = (float) (z * smoothed.trimGain);

    // A non-finite value can only come from a corrupted state; start the chain afresh rather
    // than let it hold the channel at silence until the next reset.
    if (! std::isfinite (out) || ! std::isfinite (highPassed))
        state = ChainState {};

    return sanitiseSample (out);
}

namespace
{

// Two lanes, left and right channel of a pair. Element-wise IEEE arithmetic: every lane
// computes what processChannelChain computes for its channel, operation for operation.
typedef double Double2 __attribute__ ((vector_size (16)));
typedef float Float2 __attribute__ ((vector_size (8)));

#pragma GCC diagnostic ignored "-Wpsabi"
#define TARN_CHAIN_INLINE inline __attribute__ ((always_inline))

TARN_CHAIN_INLINE Double2 widen (Float2 v) noexcept
{
    return __builtin_convertvector(v, Double2);
}

TARN_CHAIN_INLINE Float2 narrow (Double2 v) noexcept
{
    return __builtin_convertvector(v, Float2);
}

TARN_CHAIN_INLINE Double2 highPassSections (const LowCutSection& section, Double2& s1, Double2& s2, Double2 input) noexcept
{
    const Double2 e = input - s2;
    const Double2 band = section.a1 * s1 + section.a2 * e;
    const Double2 low = s2 + section.a2 * s1 + section.a3 * e;
    s1 = 2.0 * band - s1;
    s2 = 2.0 * low - s2;
    return input - section.k * band - low;
}

// log cosh of four values at once with the vectorised expf and log1pf.
TARN_CHAIN_INLINE vectormaths::Float4 logCosh4 (vectormaths::Float4 u) noexcept
{
    const vectormaths::Float4 magnitude = u < 0.0f ? -u : u;
    return magnitude + vectormaths::log1p4 (vectormaths::exp4 (-2.0f * magnitude)) - 0.6931472f;
}

// The saturator of both channels with the vectorised maths: the same branches and operations
// as saturate, with both log-cosh values computed afresh (the reuse of the previous sample's
// value saves nothing when four come in one go). Touches no state.
TARN_CHAIN_INLINE Float2 saturatePairVectorised (Float2 yf, Float2 previous, float drive) noexcept
{
    const Float2 step = yf - previous;
    const bool quotient[2] = { std::fabs (step[0]) > 1.0e-4f, std::fabs (step[1]) > 1.0e-4f };
    vectormaths::Float4 logCoshes {};

    if (quotient[0] || quotient[1])
        logCoshes = logCosh4 (vectormaths::Float4 { yf[0] * drive, yf[1] * drive, drive * previous[0], drive * previous[1] });

    Float2 saturated;

    for (int lane = 0; lane < 2; ++lane)
    {
        float value = quotient[lane] ? (logCoshes[lane] - logCoshes[lane + 2]) / (step[lane] * drive)
                                     : std::tanh ((previous[lane] + yf[lane]) * (drive * 0.5f));

        if (! (value < 1.0f))
            value = 1.0f;

        if (! (value > -1.0f))
            value = -1.0f;

        saturated[lane] = value;
    }

    return saturated;
}

// One stretch of a pair's run: the body filters of every sample first, then every saturator
// (they depend on nothing but the body output, so they overlap), then the rest sample by
// sample. Returns how many samples it finished: all of them, or up to and including one whose
// state turned non-finite and was flushed, after which the caller goes on from a fresh state.
template <bool vectorisedMaths>
TARN_CHAIN_INLINE int chainPairStretch (const ChainControls* controls, std::size_t stride, const float* xLeft, const float* xRight,
                                        float* outLeft, float* outRight, int count, ChainState& left, ChainState& right) noexcept
{
    Float2 bodyLowAfter[chainRunLength], bodyBandAfter[chainRunLength], yf[chainRunLength], saturated[chainRunLength];
    Double2 y[chainRunLength];

    {
        Float2 bodyLow { left.bodyLow, right.bodyLow };
        Float2 bodyBand { left.bodyBand, right.bodyBand };

        for (int n = 0; n < count; ++n)
        {
            const ChainControls& c = controls[(std::size_t) n * stride];
            const Float2 x { xLeft[n], xRight[n] };
            const float g = c.coefficients.bodyCoefficient;
            bodyLow = bodyLow + g * bodyBand;
            bodyBand = narrow ((widen (x - bodyLow) - widen (bodyBand) * c.smoothed.bodyDecay) * (double) g + widen (bodyBand));
            y[n] = widen (x) + c.smoothed.body * (double) 0.45f * widen (bodyBand);
            yf[n] = narrow (y[n]);
            bodyLowAfter[n] = bodyLow;
            bodyBandAfter[n] = bodyBand;
        }
    }

    const Float2 previousBefore { left.saturationPrevious, right.saturationPrevious };

    for (int n = 0; n < count; ++n)
    {
        const ChainControls& c = controls[(std::size_t) n * stride];
        const bool heard = saturationHeard (c.smoothed);

        if constexpr (vectorisedMaths)
            saturated[n] = heard ? saturatePairVectorised (yf[n], n == 0 ? previousBefore : yf[n - 1], c.coefficients.drive) : yf[n];
        else
            saturated[n] = Float2 { saturate (yf[n][0], c.coefficients.drive, heard, left), saturate (yf[n][1], c.coefficients.drive, heard, right) };
    }

    Float2 tiltLow { left.tiltLowState, right.tiltLowState };
    Float2 tiltHigh { left.tiltHighState, right.tiltHighState };
    Float2 allpassInput { left.allpassInput, right.allpassInput };
    Float2 allpassOutput { left.allpassOutput, right.allpassOutput };
    Double2 s11 { left.lowCutSection1[0], right.lowCutSection1[0] };
    Double2 s12 { left.lowCutSection1[1], right.lowCutSection1[1] };
    Double2 s21 { left.lowCutSection2[0], right.lowCutSection2[0] };
    Double2 s22 { left.lowCutSection2[1], right.lowCutSection2[1] };
    int n = 0;
    bool corrupted[2] = { false, false };

    for (; n < count; ++n)
    {
        const ChainControls& c = controls[(std::size_t) n * stride];
        const ChainCoefficients& coefficients = c.coefficients;
        const SmoothedParameters<double>& smoothed = c.smoothed;
        const Double2 yn = y[n];

        tiltLow = narrow ((double) coefficients.tiltCoefficientLow * (yn - widen (tiltLow)) + widen (tiltLow));
        tiltHigh = narrow ((double) coefficients.tiltCoefficientHigh * (yn - widen (tiltHigh)) + widen (tiltHigh));
        const Double2 tilt = yn + widen ((coefficients.lowShelfGain - 1.0f) * tiltLow)
            + (double) (coefficients.highShelfGain - 1.0f) * (yn - widen (tiltHigh));

        const float a = coefficients.allpassCoefficient;
        const Double2 allpass = (double) a * yn + widen (allpassInput) - widen (a * allpassOutput);
        allpassInput = yf[n];
        allpassOutput = narrow (allpass);

        Double2 z = yn + smoothed.flavourActive * (smoothed.modeWeights[flavourSaturation] * (widen (saturated[n]) - yn) + smoothed.modeWeights[flavourBroadTone] * (tilt - yn) + smoothed.modeWeights[flavourPhaseShift] * smoothed.flavourAmount * 0.5 * (allpass - yn));

        const Double2 firstSection = highPassSections (coefficients.lowCutSections[0], s11, s12, z);
        const Double2 highPassed = highPassSections (coefficients.lowCutSections[1], s21, s22, firstSection);

        if (c.lowCutMix != 0.0)
            z = widen (narrow (z + (highPassed - z) * c.lowCutMix));

        const Float2 out = narrow (z * smoothed.trimGain);
        outLeft[n] = sanitiseSample (out[0]);
        outRight[n] = sanitiseSample (out[1]);

        for (int lane = 0; lane < 2; ++lane)
            corrupted[lane] = ! std::isfinite (out[lane]) || ! std::isfinite (highPassed[lane]);

        if (corrupted[0] || corrupted[1])
            break;
    }

    const int last = n < count ? n : count - 1;
    ChainState* states[2] = { &left, &right };

    for (int lane = 0; lane < 2; ++lane)
    {
        ChainState& state = *states[lane];

        if (corrupted[lane])
        {
            // A non-finite value can only come from a corrupted state: start afresh.
            state = ChainState {};
            continue;
        }

        state.bodyLow = bodyLowAfter[last][lane];
        state.bodyBand = bodyBandAfter[last][lane];
        state.saturationPrevious = yf[last][lane];
        state.tiltLowState = tiltLow[lane];
        state.tiltHighState = tiltHigh[lane];
        state.allpassInput = allpassInput[lane];
        state.allpassOutput = allpassOutput[lane];
        state.lowCutSection1[0] = s11[lane];
        state.lowCutSection1[1] = s12[lane];
        state.lowCutSection2[0] = s21[lane];
        state.lowCutSection2[1] = s22[lane];

        // The saturator's reused value is only valid after the whole stretch.
        if (vectorisedMaths || last != count - 1)
            state.saturationPreviousDrive = 0.0f;
    }

    return last + 1;
}

template <bool vectorisedMaths>
TARN_CHAIN_INLINE void chainPairRun (const ChainControls* controls, std::size_t stride, const float* xLeft, const float* xRight,
                                     float* outLeft, float* outRight, int count, ChainState& left, ChainState& right) noexcept
{
    for (int done = 0; done < count;)
        done += chainPairStretch<vectorisedMaths> (controls + (std::size_t) done * stride, stride, xLeft + done, xRight + done,
                                                   outLeft + done, outRight + done, count - done, left, right);
}

void chainPairLibraryMaths (const ChainControls* controls, std::size_t stride, const float* xLeft, const float* xRight,
                            float* outLeft, float* outRight, int count, ChainState& left, ChainState& right) noexcept
{
    chainPairRun<false> (controls, stride, xLeft, xRight, outLeft, outRight, count, left, right);
}

__attribute__ ((target ("avx2"))) void chainPairAvx2 (const ChainControls* controls, std::size_t stride, const float* xLeft, const float* xRight,
                                                      float* outLeft, float* outRight, int count, ChainState& left, ChainState& right) noexcept
{
    chainPairRun<true> (controls, stride, xLeft, xRight, outLeft, outRight, count, left, right);
}

__attribute__ ((target ("avx512f,avx512vl"))) void chainPairAvx512 (const ChainControls* controls, std::size_t stride, const float* xLeft, const float* xRight,
                                                                    float* outLeft, float* outRight, int count, ChainState& left, ChainState& right) noexcept
{
    chainPairRun<true> (controls, stride, xLeft, xRight, outLeft, outRight, count, left, right);
}

// Four samples' coefficients at a time; the operations are those of updateFlavourCoefficients
// and updateLowCutSections, with the vectorised maths functions. The record of the inputs
// the library versions last used is left alone: the caller clears it.
TARN_CHAIN_INLINE void coefficientsRun (const ChainCoefficients& base, ChainControls* controls, const double* lowCutFrequency, int count, double sampleRate) noexcept
{
    using vectormaths::Double4;
    using vectormaths::Float4;

    for (int start = 0; start < count; start += 4)
    {
        Double4 bodyFrequency, amount, frequency;

        // A short last group repeats its last sample.
        for (int lane = 0; lane < 4; ++lane)
        {
            const int n = std::min (start + lane, count - 1);
            bodyFrequency[lane] = controls[n].smoothed.bodyFrequency;
            amount[lane] = controls[n].smoothed.flavourAmount;
            frequency[lane] = lowCutFrequency[n];
        }

        Float4 g = 2.0f * vectormaths::sinSmall4 (__builtin_convertvector(bodyFrequency * 3.1415927410125732 / sampleRate, Float4));
        g = g < 0.5f ? g : Float4 {} + 0.5f;
        g = g > 0.0f ? g : Float4 {};
        const Float4 drive = __builtin_convertvector(amount * 8.0 + 1.0, Float4);
        const Float4 lowShelf = vectormaths::exp10Unit4 (__builtin_convertvector(amount * 3.5, Float4) / 20.0f);
        const Float4 highShelf = vectormaths::exp10Unit4 (__builtin_convertvector(amount * -2.5, Float4) / 20.0f);
        const Float4 allpass = __builtin_convertvector(amount * (double) 0.8f + (double) 0.05f, Float4);

        const Double4 fc = frequency > 1.0 ? frequency : Double4 {} + 1.0;
        const Double4 t = vectormaths::tanSmall4 (fc * 3.141592653589793 / sampleRate);
        Double4 a1[2], a2[2], a3[2];

        for (int section = 0; section < 2; ++section)
        {
            a1[section] = 1.0 / ((t + base.lowCutSections[section].k) * t + 1.0);
            a2[section] = a1[section] * t;
            a3[section] = a2[section] * t;
        }

        for (int lane = 0; lane < 4 && start + lane < count; ++lane)
        {
            // Everything but the per-sample coefficients comes from base.
            ChainCoefficients& c = controls[start + lane].coefficients;
            c.tiltCoefficientLow = base.tiltCoefficientLow;
            c.tiltCoefficientHigh = base.tiltCoefficientHigh;
            c.bodyCoefficient = g[lane];
            c.drive = drive[lane];
            c.lowShelfGain = lowShelf[lane];
            c.highShelfGain = highShelf[lane];
            c.allpassCoefficient = allpass[lane];

            for (int section = 0; section < 2; ++section)
            {
                c.lowCutSections[section].k = base.lowCutSections[section].k;
                c.lowCutSections[section].a1 = a1[section][lane];
                c.lowCutSections[section].a2 = a2[section][lane];
                c.lowCutSections[section].a3 = a3[section][lane];
            }
        }
    }
}

__attribute__ ((target ("avx2"))) void coefficientsRunAvx2 (const ChainCoefficients& base, ChainControls* controls, const double* lowCutFrequency, int count, double sampleRate) noexcept
{
    coefficientsRun (base, controls, lowCutFrequency, count, sampleRate);
}

__attribute__ ((target ("avx512f,avx512vl"))) void coefficientsRunAvx512 (const ChainCoefficients& base, ChainControls* controls, const double* lowCutFrequency, int count, double sampleRate) noexcept
{
    coefficientsRun (base, controls, lowCutFrequency, count, sampleRate);
}

} // namespace

ChainCoefficientsRun chainCoefficientsRunFor (SimdLevel level) noexcept
{
    switch (level)
    {
        case SimdLevel::avx2: return coefficientsRunAvx2;
        case SimdLevel::avx512: return coefficientsRunAvx512;
        case SimdLevel::plain:
        case SimdLevel::baseline: break;
    }

    return nullptr;
}

void processChannelChainRun (const ChainControls* controls, std::size_t controlStride, const float* x, float* out, int count, ChainState& state) noexcept
{
    for (int n = 0; n < count; ++n)
    {
        const ChainControls& c = controls[(std::size_t) n * controlStride];
        out[n] = processChannelChain (c.coefficients, c.smoothed, c.lowCutMix, x[n], state);
    }
}

ChannelChainPairRun channelChainPairRunFor (SimdLevel level) noexcept
{
    switch (level)
    {
        case SimdLevel::plain: return nullptr;
        case SimdLevel::baseline: return chainPairLibraryMaths;
        case SimdLevel::avx2: return chainPairAvx2;
        case SimdLevel::avx512: return chainPairAvx512;
    }

    return nullptr;
}

} // namespace orvane::dsp::products::tarn
