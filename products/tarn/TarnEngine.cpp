#include "TarnEngine.h"

#include "Sanitise.h"
#include "SimdLevel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace orvane::dsp::products::tarn
{

namespace
{

constexpr int frameBins = SpectrumPair::binCount;
constexpr uint64_t fullFrame = StftChannel::preparedFrameSize;
constexpr float pivotHz = 1800.0f;

// Upper bound first, so that a NaN takes the upper bound rather than reaching a gain.
float clampUnit (float value) noexcept
{
    return clampToRange (value, 0.0f, 1.0f);
}

template <typename Step>
void forEachValue (SmoothedParameters<double>& state, const SmoothedParameters<float>& targets, Step&& step) noexcept
{
    step (state.trimGain, targets.trimGain);
    step (state.body, targets.body);
    step (state.bodyFrequency, targets.bodyFrequency);
    step (state.bodyDecay, targets.bodyDecay);
    step (state.flavourAmount, targets.flavourAmount);
    step (state.flavourActive, targets.flavourActive);

    for (int m = 0; m < flavourModeCount; ++m)
        step (state.modeWeights[m], targets.modeWeights[m]);
}

} // namespace

TarnEngine::TarnEngine (std::vector<ParameterDescriptor>&& parameterDescriptors)
    : EngineBase (std::move (parameterDescriptors))
{
}

TarnEngine::~TarnEngine() = default;

int32_t TarnEngine::getLatencySamples() const noexcept
{
    return latencySamples;
}

void TarnEngine::prepareEngine (const ProcessSpec& newSpec)
{
    // The base has already raised the rate to at least 8000 Hz; a rate that is not finite
    // must not reach the contour or the coefficients either way.
    sampleRate = newSpec.sampleRate;

    if (! (std::isfinite (sampleRate) && sampleRate >= 8000.0))
        sampleRate = 8000.0;

    channels.clear();
    channels.resize ((std::size_t) std::max (newSpec.numOutputChannels, int32_t { 0 }));

    for (auto& channel : channels)
        channel.prepare();

    pairs.clear();
    pairs.resize (channels.size() / 2);
    runInput.assign (channels.size() * chainRunLength, 0.0f);
    runOutput.assign (channels.size() * chainRunLength, 0.0f);

    // c(k) = (r^2 - 1) / (r^2 + 1) with r = bin frequency / 1800 Hz: -1 at 0 Hz, 0 at the
    // pivot, towards +1 at the top.
    for (int k = 0; k < frameBins; ++k)
    {
        const float r = (float) (k * sampleRate * 0.0009765625) / pivotHz;
        contour[k] = (r * r - 1.0f) / (r * r + 1.0f);
    }

    smoothingCoefficient = 1.0f - std::exp ((float) (-1.0 / (sampleRate * 0.02)));
    lowCutCoefficient = 1.0 - std::exp (-1.0 / (sampleRate * 0.02));

    for (auto& analyser : analysers)
        analyser.prepare (sampleRate);

    clearProcessingState();
}

void TarnEngine::resetEngine()
{
    for (auto& channel : channels)
    {
        channel.reset();
        channel.chainState() = ChainState {};
    }

    std::fill (pairs.begin(), pairs.end(), SpectrumPair {});

    for (auto& analyser : analysers)
        analyser.reset();

    clearProcessingState();
}

// The field amount and the low cut glide from 0; the other smoothed values are primed from
// their targets on the next block.
void TarnEngine::clearProcessingState() noexcept
{
    fieldAmount = 0.0f;
    primed = false;
    lowCutFrequency = 0.0;
    lowCutMix = 0.0;
    parametersSettled = false;
    lowCutSettled = false;
}

bool TarnEngine::smoothParameters (const SmoothedParameters<float>& targets) noexcept
{
    const double coefficient = smoothingCoefficient;
    constexpr double snapDistance = 1.0e-6f;
    bool settled = true;

    forEachValue (smoothed, targets, [coefficient, &settled] (double& value, float target) noexcept {
        // A value on its target steps onto itself.
        if (value == target)
            return;

        value += (target - value) * coefficient;

        if (std::fabs (target - value) < snapDistance)
            value = target;

        settled = settled && value == target;
    });

    return settled;
}

void TarnEngine::processEngine (const ProcessBlock& block) noexcept
{
    // Targets, read once per block.
    const float tarn = clampUnit (parameterValue ("tarn", 0.5f));
    const float t = (tarn - 0.5f) * 2.0f;

    SmoothedParameters<float> targets;
    targets.trimGain = std::pow (10.0f, parameterValue ("outputTrim", 0.0f) / 20.0f);
    targets.body = clampUnit (parameterValue ("body", 0.0f));
    targets.bodyFrequency = clampToRange (parameterValue ("bodyFrequency", 180.0f), 50.0f, 800.0f);
    targets.bodyDecay = clampToRange (parameterValue ("bodyDecay", 0.25f), 0.05f, 0.95f);
    targets.modeWeights[std::lround (clampToRange (parameterValue ("flavourMode", 0.0f), 0.0f, 4.0f))] = 1.0f;
    targets.flavourAmount = clampUnit (parameterValue ("flavourAmount", 0.0f));
    targets.flavourActive = targets.flavourAmount > 0.0f ? 1.0f : 0.0f;

    const double lowCutTarget = clampToRange (parameterValue ("lowCut", 0.0f), 0.0f, 300.0f);
    const double lowCutBlendTarget = lowCutTarget > 0.0 ? 1.0 : 0.0;

    updateTiltCoefficients (coefficients, sampleRate);

    if (! primed)
    {
        forEachValue (smoothed, targets, [] (double& value, float target) noexcept { value = target; });
        primed = true;
        parametersSettled = false;
    }

    if (! (targets == settledTargets))
    {
        settledTargets = targets;
        parametersSettled = false;
    }

    if (lowCutTarget != settledLowCutTarget)
    {
        settledLowCutTarget = lowCutTarget;
        lowCutSettled = false;
    }

    const int32_t channelCount = std::min ((int32_t) channels.size(), std::max (block.numOutputChannels, int32_t { 0 }));
    const int32_t numInputs = block.inputs != nullptr ? block.numInputChannels : 0;
    const double fieldScale = 1.0 - std::fabs (t);
    float widthMaximum = 0.0f;
    float inputPeak = 0.0f;
    const SimdLevel level = activeSimdLevel();
    const ChannelChainPairRun chainPairRun = channelChainPairRunFor (level);
    const ChainCoefficientsRun coefficientsRun = chainCoefficientsRunFor (level);

    for (auto& pair : pairs)
        pair.ready = false;

    // Runs of up to chainRunLength samples: first the controls and the short-time paths of
    // every sample, then the sample chains of the whole run, then the outputs and analysers.
    for (int32_t runStart = 0; runStart < block.numSamples; runStart += chainRunLength)
    {
        const int32_t runLength = std::min (block.numSamples - runStart, (int32_t) chainRunLength);

        // Settled values stay settled for the rest of the block: one set of controls serves all.
        const bool sharedControls = parametersSettled && lowCutSettled;

        // The controls of every sample first: the smoothing steps one sample after another,
        // then the coefficients, which do not depend on one another and so overlap (or run
        // four samples side by side in the AVX builds).
        for (int32_t k = 0; k < runLength; ++k)
        {
            runFlavourStep[k] = ! parametersSettled;

            if (! parametersSettled)
                parametersSettled = smoothParameters (targets);

            // The "Stereo Field" flavour pushes the field amount towards +1, most at the centre of
            // the main control and not at all at its ends.
            const float fieldTarget = clampToRange ((float) (smoothed.modeWeights[flavourStereoField] * smoothed.flavourAmount * fieldScale + t), -1.0f, 1.0f);
            fieldAmount += (fieldTarget - fieldAmount) * smoothingCoefficient;

            if (fieldTarget == 0.0f && std::fabs (fieldAmount) < 1.0e-7f)
                fieldAmount = 0.0f;

            runFieldAmount[k] = fieldAmount;
            runLowCutStep[k] = ! lowCutSettled;

            if (! lowCutSettled)
            {
                stepLowCutGlide (lowCutFrequency, lowCutMix, lowCutTarget, lowCutBlendTarget, lowCutCoefficient);
                lowCutSettled = lowCutFrequency == lowCutTarget && lowCutMix == lowCutBlendTarget;
            }

            if (! sharedControls || k == 0)
            {
                ChainControls& controls = runControls[sharedControls ? 0 : k];
                controls.smoothed = smoothed;
                controls.lowCutMix = lowCutMix;
                runLowCutFrequency[sharedControls ? 0 : k] = lowCutFrequency;
            }
        }

        if (sharedControls)
        {
            runControls[0].coefficients = coefficients;
        }
        else if (coefficientsRun != nullptr)
        {
            coefficientsRun (coefficients, runControls, runLowCutFrequency, runLength, sampleRate);
            coefficients = runControls[runLength - 1].coefficients;

            // These came from the vectorised maths: the library versions must not take them
            // for their own.
            coefficients.bodyFrequencyUsed = std::numeric_limits<double>::quiet_NaN();
            coefficients.flavourAmountUsed = std::numeric_limits<double>::quiet_NaN();
        }
        else
        {
            for (int32_t k = 0; k < runLength; ++k)
            {
                if (runFlavourStep[k])
                    updateFlavourCoefficients (coefficients, runControls[k].smoothed, sampleRate);

                if (runLowCutStep[k])
                    updateLowCutSections (coefficients, runLowCutFrequency[k], sampleRate);

                runControls[k].coefficients = coefficients;
            }
        }

        for (int32_t k = 0; k < runLength; ++k)
        {
            const int32_t n = runStart + k;

            // Missing inputs read as silence; channels past the last input reuse it. Every input
            // of the run is read before any output of it is written, since processing is in place.
            const auto readInput = [&] (int32_t channel) noexcept {
                const float* samples = block.inputs[std::min (channel, numInputs - 1)];
                return samples != nullptr ? sanitiseSample (samples[n]) : 0.0f;
            };

            const float lastInput = numInputs > 0 ? readInput (numInputs - 1) : 0.0f;
            const auto input = [&] (int32_t channel) noexcept {
                return channel >= numInputs - 1 ? lastInput : readInput (channel);
            };

            for (int32_t i = 0; i < channelCount; i += 2)
            {
                const float l = input (i);
                inputPeak = std::max (inputPeak, std::fabs (l));
                float* chainInput = runInput.data() + (std::size_t) i * chainRunLength;

                if (i + 1 < channelCount)
                {
                    const float r = input (i + 1);
                    inputPeak = std::max (inputPeak, std::fabs (r));
                    SpectrumPair& pair = pairs[(std::size_t) i / 2];

                    const float mid = channels[(std::size_t) i].writeSample ((l + r) * 0.5f, [&pair] (std::vector<std::complex<float>>& spectrum) noexcept {
                        std::copy (spectrum.begin(), spectrum.begin() + frameBins, pair.midSpectrum);
                    });

                    const float side = channels[(std::size_t) i + 1].writeSample ((l - r) * 0.5f, [&] (std::vector<std::complex<float>>& spectrum) noexcept {
                        widthMaximum = std::max (widthMaximum, processFieldFrame (spectrum, pair, runFieldAmount[k]));
                    });

                    chainInput[k] = mid + side;
                    chainInput[chainRunLength + k] = mid - side;
                }
                else
                {
                    // A single channel is an unshaped delay: not split, not halved.
                    chainInput[k] = channels[(std::size_t) i].writeSample (l);
                }
            }
        }

        const ChainControls* controls = runControls;
        const std::size_t controlStride = sharedControls ? 0 : 1;

        for (int32_t i = 0; i < channelCount; i += 2)
        {
            const float* in = runInput.data() + (std::size_t) i * chainRunLength;
            float* out = runOutput.data() + (std::size_t) i * chainRunLength;
            ChainState& state = channels[(std::size_t) i].chainState();

            if (i + 1 < channelCount && chainPairRun != nullptr)
            {
                chainPairRun (controls, controlStride, in, in + chainRunLength, out, out + chainRunLength, runLength,
                              state, channels[(std::size_t) i + 1].chainState());
            }
            else
            {
                processChannelChainRun (controls, controlStride, in, out, runLength, state);

                if (i + 1 < channelCount)
                    processChannelChainRun (controls, controlStride, in + chainRunLength, out + chainRunLength, runLength,
                                            channels[(std::size_t) i + 1].chainState());
            }
        }

        for (int32_t k = 0; k < runLength; ++k)
        {
            const int32_t n = runStart + k;

            if (block.outputs != nullptr)
                for (int32_t i = 0; i < channelCount; ++i)
                    if (float* out = block.outputs[i]; out != nullptr)
                        out[n] = runOutput[(std::size_t) i * chainRunLength + (std::size_t) k];

            // The first two outputs feed the analysers; a single channel leaves the right silent.
            const float analyserLeft = channelCount > 0 ? runOutput[(std::size_t) k] : 0.0f;
            const float analyserRight = channelCount > 1 ? runOutput[chainRunLength + (std::size_t) k] : 0.0f;
            const bool leftFrame = analysers[0].push (analyserLeft);
            const bool rightFrame = analysers[1].push (analyserRight);

            if (leftFrame && rightFrame)
                publishSpectra (channelCount);
        }
    }

    publishFieldCurves();

    // The width meter holds peaks and falls with a 0.18 s time constant.
    const float decay = std::exp ((float) (-block.numSamples / (sampleRate * 0.18)));
    const float previousWidth = std::isfinite (working.fieldWidth) ? working.fieldWidth : 0.0f;
    working.fieldWidth = clampUnit (std::max (widthMaximum, previousWidth * decay));
    working.blockInputPeak = clampUnit (inputPeak);
}

void TarnEngine::publishSpectra (int32_t channelCount) noexcept
{
    // A common divisor keeps the level difference between the channels visible.
    const float* left = analysers[0].bands();
    const float* right = analysers[1].bands();
    float maximum = 1.0e-4f;

    for (int k = 0; k < SpectrumAnalyser::bandCount; ++k)
        maximum = std::max ({ maximum, left[k], right[k] });

    for (int k = 0; k < SpectrumAnalyser::bandCount; ++k)
    {
        working.analyserLeft[k] = clampUnit (left[k] / maximum);
        working.analyserRight[k] = clampUnit (right[k] / maximum);
    }

    working.analyserValid = true;

    // With no pair to shape, the field curves show the output spectrum.
    if (channelCount < 2)
    {
        std::copy (std::begin (working.analyserLeft), std::end (working.analyserLeft), working.fieldCurveBefore);
        std::copy (std::begin (working.analyserLeft), std::end (working.analyserLeft), working.fieldCurveAfter);
        working.fieldCurvesValid = true;
    }
}

void TarnEngine::publishFieldCurves() noexcept
{
    if (std::none_of (pairs.begin(), pairs.end(), [] (const SpectrumPair& pair) { return pair.ready; }))
        return;

    const auto pairCount = (float) pairs.size();

    for (int k = 0; k < SpectrumPair::curvePoints; ++k)
    {
        float before = 0.0f;
        float after = 0.0f;

        for (const auto& pair : pairs)
        {
            before += pair.curveBefore[k];
            after += pair.curveAfter[k];
        }

        working.fieldCurveBefore[k] = before / pairCount;
        working.fieldCurveAfter[k] = after / pairCount;
    }

    // 32 points spaced quadratically: 0, 0, 2, ... 239, 255.
    for (int j = 0; j < 32; ++j)
    {
        const float position = (float) (j + 1) * 0.03125f;
        const auto index = (int) (position * position * 255.0f);
        working.coarseCurveBefore[j] = working.fieldCurveBefore[index];
        working.coarseCurveAfter[j] = working.fieldCurveAfter[index];
    }

    working.fieldCurvesValid = true;
}

float TarnEngine::processFieldFrame (std::vector<std::complex<float>>& sideSpectrum, SpectrumPair& pair, float a) const noexcept
{
    if (sideSpectrum.size() != fullFrame)
        return 0.0f;

    // Plain floats throughout: packing std::complex temporaries stalls on store forwarding.
    float* side = reinterpret_cast<float*> (sideSpectrum.data());
    const float* mid = reinterpret_cast<const float*> (pair.midSpectrum);
    const auto magnitude = [] (float re, float im) noexcept { return std::sqrt (re * re + im * im); };
    float maximum = 1.0e-9f;
    double energy = 0.0;
    double change = 0.0;

    for (int k = 0; k < frameBins; ++k)
    {
        const float mr = mid[2 * k], mi = mid[2 * k + 1];
        const float sr = side[2 * k], si = side[2 * k + 1];

        // Written so that a NaN lands on a finite gain.
        float g = 1.0f + a * contour[k];

        if (! (g < 2.0f))
            g = 2.0f;

        if (! (g > 0.0f))
            g = 0.0f;

        const float tr = g * sr, ti = g * si;
        side[2 * k] = tr;
        side[2 * k + 1] = ti;

        // |M + S| is the left channel's magnitude, |M - S| the right's.
        pair.magnitudeBefore[k] = (magnitude (mr + sr, mi + si) + magnitude (mr - sr, mi - si)) * 0.5f;
        pair.magnitudeAfter[k] = (magnitude (mr - tr, mi - ti) + magnitude (mr + tr, mi + ti)) * 0.5f;
        maximum = std::max (maximum, pair.magnitudeBefore[k]);

        const float sideEnergy = sr * sr + si * si;
        energy += (double) (mr * mr + mi * mi) + (double) sideEnergy;
        change += (double) ((g - 1.0f) * (g - 1.0f) * sideEnergy);
    }

    // Mirror so that the inverse transform stays real.
    for (std::size_t k = 1; k < (std::size_t) frameBins - 1; ++k)
    {
        side[2 * (fullFrame - k)] = side[2 * k];
        side[2 * (fullFrame - k) + 1] = -side[2 * k + 1];
    }

    side[1] = 0.0f;
    side[2 * (frameBins - 1) + 1] = 0.0f;

    resampleCurve (pair.magnitudeBefore, pair.curveBefore);
    resampleCurve (pair.magnitudeAfter, pair.curveAfter);

    for (int i = 0; i < SpectrumPair::curvePoints; ++i)
    {
        pair.curveBefore[i] = clampUnit (pair.curveBefore[i] / maximum);
        pair.curveAfter[i] = clampUnit (pair.curveAfter[i] / maximum);
    }

    pair.ready = true;

    if (energy <= 1.0e-12)
        return 0.0f;

    return clampUnit ((float) std::sqrt (change / energy));
}

void TarnEngine::resampleCurve (const float (&in)[SpectrumPair::binCount], float (&out)[SpectrumPair::curvePoints]) noexcept
{
    for (int i = 0; i < SpectrumPair::curvePoints; ++i)
    {
        const float p = ((float) i * 512.0f) / 255.0f;
        const auto j = (int) p;
        out[i] = in[j] + (in[std::min (j + 1, 512)] - in[j]) * (p - (float) j);
    }
}

} // namespace orvane::dsp::products::tarn
