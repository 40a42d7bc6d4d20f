/*
 * Builds the shared inputs for the display tests. The first is a synthetic stereo mix, run block
 * by block through a Tarn engine, which keeps every new analyser snapshot. The others are geometry
 * helpers that place the display window inside an editor, or inside panel art, using the panel
 * table's fractions. The feed is built once, on the first call to realisticFeed, and reused after
 * that.
 */
#include "DisplayTestSupport.h"

#include "TarnModule.h"
#include "TarnPanel.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <random>

namespace orvane::dsp::ui::displaytests
{

namespace
{
RealisticFeed makeFeed()
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int blocks = 300; // 3.2 s

    products::tarn::TarnModule module;
    auto engine = module.createEngine();
    // The engine is prepared and reset before the first block, so every run of the feed starts
    // from the same engine state.
    engine->prepare ({ rate, blockSize, 2, 2 });
    engine->reset();

    std::vector<float> left (blockSize), right (blockSize);
    // The same two buffers are passed as inputs and outputs, so the engine works in place. Each
    // block's samples are regenerated before processing, so the engine's output never feeds back
    // into its next input.
    float* channels[] = { left.data(), right.data() };
    // A fixed seed makes every sample, and so every snapshot, identical on each run, which keeps
    // tests that compare against the feed repeatable.
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    // Three one-pole filter states per channel, starting at zero and carried across blocks.
    float pink[2][3] {};

    RealisticFeed feed;
    std::uint64_t lastAccepted = 0;
    // The time in seconds accumulates across blocks, so every waveform runs on continuously over
    // block boundaries.
    double phase = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i, phase += 1.0 / rate)
        {
            const auto t = phase;
            // beat runs from 0 to 1 over each half second. The bass envelope decays from 1 to
            // exp(-6), about 0.0025, across it.
            const auto beat = std::fmod (t * 2.0, 1.0); // 120 bpm
            const auto bassEnvelope = std::exp (-beat * 6.0);
            // The bass note switches once a second between 55 Hz and 55 x 1.3348 Hz. Harmonic h is
            // weighted by 1/h², so the sixth harmonic is at 1/36.
            const auto bassNote = 55.0 * (std::fmod (t, 2.0) < 1.0 ? 1.0 : 1.3348);
            double bass = 0.0;
            for (int h = 1; h <= 6; ++h)
                bass += std::sin (2.0 * juce::MathConstants<double>::pi * bassNote * h * t) / (h * h);
            double chord = 0.0;
            for (const auto f : { 261.6, 329.6, 392.0, 523.3 })
                chord += std::sin (2.0 * juce::MathConstants<double>::pi * f * t) + 0.3 * std::sin (4.0 * juce::MathConstants<double>::pi * f * t);
            // The hat envelope restarts eight times a second and falls to exp(-30) just before
            // each restart.
            const auto hatEnvelope = std::exp (-std::fmod (t * 8.0, 1.0) * 30.0);

            float bed[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                // A cheap pink-ish bed: three one-pole filtered noises.
                const auto white = noise (random);
                pink[ch][0] = 0.997f * pink[ch][0] + 0.029f * white;
                pink[ch][1] = 0.985f * pink[ch][1] + 0.032f * white;
                pink[ch][2] = 0.95f * pink[ch][2] + 0.048f * white;
                bed[ch] = pink[ch][0] + pink[ch][1] + pink[ch][2] + 0.02f * white;
            }
            const auto hats = (float) hatEnvelope * 0.08f * noise (random);

            const auto mid = (float) (0.35 * bassEnvelope * bass + 0.05 * chord);
            left[(size_t) i] = mid + 0.15f * bed[0] + hats;
            // The right channel takes 0.92 of the mid, its own noise bed and the hats inverted at
            // 0.6, so the two channels differ.
            right[(size_t) i] = mid * 0.92f + 0.15f * bed[1] - 0.6f * hats;
        }

        ProcessBlock block;
        block.outputs = channels;
        block.inputs = channels;
        block.numInputChannels = 2;
        block.numOutputChannels = 2;
        block.numSamples = blockSize;
        engine->process (block);

        const auto snapshot = engine->getSnapshot();
        // A frame is kept only when the analyser is valid and blockCount has moved on. A block
        // that publishes no new analyser frame is therefore not stored twice, and a snapshot whose
        // blockCount is still 0 is never kept.
        if (snapshot.analyserValid && snapshot.blockCount != lastAccepted)
        {
            lastAccepted = snapshot.blockCount;
            feed.frames.push_back (snapshot);
        }
    }
    return feed;
}
} // namespace

const RealisticFeed& realisticFeed()
{
    // A function-local static is initialised once, even under concurrent first calls, so every
    // test shares one feed.
    static const RealisticFeed feed = makeFeed();
    return feed;
}

DisplaySize displaySizeInEditor (int editorWidth, int editorHeight)
{
    const auto w = (float) editorWidth;
    // The header's 86 pixels are removed, never going below zero. For example, an editor height of
    // 50 gives min(86, 50) = 50 and a workspace height of 0.
    const auto h = (float) std::max (0, editorHeight - std::min (86, editorHeight));
    auto panelW = w, panelH = h;
    // When the workspace is wider than 5:3, the height limits the panel, for example 1200 x 600
    // gives a 1000 x 600 panel. Otherwise the width sets the height, for example 900 wide gives a
    // height of 540.
    if (h > 0.0f && w > h * 1.6666666f)
        panelW = h * 1.6666666f;
    else
        panelH = w / 1.6666666f;
    const auto& window = products::tarn::panel::displayWindow;
    // The panel size is scaled by the window's share of the table's width and height, then rounded
    // to whole pixels.
    return { juce::roundToInt (panelW * products::tarn::panel::ofWidth (window.w)), juce::roundToInt (panelH * products::tarn::panel::ofHeight (window.h)) };
}

juce::Rectangle<float> backdropCropOf (const juce::Image& panelArt)
{
    namespace table = products::tarn::panel;
    const auto& window = table::displayWindow;
    const auto w = (float) panelArt.getWidth(), h = (float) panelArt.getHeight();
    // The table's fractions become a rectangle in the art's own pixels, so the same crop works for
    // art of any resolution.
    return { w * table::ofWidth (window.x), h * table::ofHeight (window.y), w * table::ofWidth (window.w), h * table::ofHeight (window.h) };
}

float windowDesignWidth()
{
    // This is the window's width in the table's own units, not scaled to any editor.
    return (float) products::tarn::panel::displayWindow.w;
}

} // namespace orvane::dsp::ui::displaytests
