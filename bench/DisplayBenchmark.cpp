// One software frame of the spectral display (animation step and paint) fed with the spectra the
// engine publishes for music, at the display's size inside editors of three sizes.
#include "TarnSpectralDisplay.h"

#include "DisplayTestSupport.h"
#include "TarnModule.h"
#include "TarnSpectralDisplayTestAccess.h"

#include <benchmark/benchmark.h>

namespace
{
using orvane::dsp::ui::TarnSpectralDisplay;
using orvane::dsp::ui::TarnSpectralDisplayTestAccess;
namespace support = orvane::dsp::ui::displaytests;

juce::Image panelArt()
{
    static const juce::Image art = [] {
        const auto theme = orvane::dsp::products::tarn::TarnModule().editorTheme();
        auto image = juce::ImageFileFormat::loadFrom (theme.panelImage.data(), theme.panelImage.size());
        return juce::SoftwareImageType().convert (image);
    }();
    return art;
}

// As the workspace sets it up: panel art behind the window, no GPU lighting.
std::unique_ptr<TarnSpectralDisplay> makeDisplay (int editorWidth, int editorHeight)
{
    const auto size = support::displaySizeInEditor (editorWidth, editorHeight);
    auto display = std::make_unique<TarnSpectralDisplay> (false);
    display->setOpaque (false);
    display->setSize (size.width, size.height);
    display->backdropImage = panelArt();
    display->backdropCrop = support::backdropCropOf (display->backdropImage);
    display->setLowCutHz (40.0f);
    return display;
}

void feed (TarnSpectralDisplay& display, size_t index)
{
    const auto& frames = support::realisticFeed().frames;
    const auto& s = frames[index % frames.size()];
    const auto level = std::clamp (std::max (s.outputPeakLeft, s.outputPeakRight), 0.0f, 1.0f);
    display.pushAnalyserSpectra (s.analyserLeft, s.analyserRight, level, 48000.0, index + 1);
}

enum class Signal
{
    music,
    musicWithOverload,
    silence
};

void displayFrame (benchmark::State& state, Signal signal)
{
    auto display = makeDisplay ((int) state.range (0), (int) state.range (1));
    juce::Image target (juce::Image::RGB, display->getWidth(), display->getHeight(), true, juce::SoftwareImageType());

    double now = 1000.0;
    size_t index = 0;
    const auto step = [&] {
        // The editor feeds at 30 Hz, the display animates at 100 Hz under Xvfb: a feed every third frame.
        if (index % 3 == 0)
        {
            if (signal == Signal::silence)
            {
                const float zeros[256] {};
                display->pushAnalyserSpectra (zeros, zeros, 0.0f, 48000.0, index + 1);
            }
            else
            {
                feed (*display, index / 3);
            }
        }
        if (signal == Signal::musicWithOverload && index % 20 == 0)
        {
            display->clipFlashSeconds = 0.35f;
            display->clipFlashStrength = 0.65f;
        }
        now += 0.01;
        TarnSpectralDisplayTestAccess::frameWithDataAt (*display, now, 0.01);
        ++index;

        juce::Graphics g (target);
        display->paintEntireComponent (g, false);
    };

    // The trails and bloom fill up within 24 frames; silence settles in about two seconds.
    const auto warmUpFrames = signal == Signal::silence ? 250 : 60;
    for (int i = 0; i < warmUpFrames; ++i)
        step();
    for (auto _ : state)
        step();

    state.counters["width"] = display->getWidth();
    state.counters["height"] = display->getHeight();
}

void BM_DisplaySoftwareFrame (benchmark::State& state) { displayFrame (state, Signal::music); }
void BM_DisplaySoftwareFrameOverload (benchmark::State& state) { displayFrame (state, Signal::musicWithOverload); }

// A settled display is not repainted by its own clock, but the editor's 30 Hz repaint still
// paints it: grid, baseline, captions and handle over the panel art.
void BM_DisplaySoftwareFrameSilence (benchmark::State& state) { displayFrame (state, Signal::silence); }

void editorSizes (benchmark::internal::Benchmark* b)
{
    b->Args ({ 450, 360 })->Args ({ 900, 540 })->Args ({ 1800, 1080 })->Unit (benchmark::kMillisecond);
}

BENCHMARK (BM_DisplaySoftwareFrame)->Apply (editorSizes);
BENCHMARK (BM_DisplaySoftwareFrameOverload)->Apply (editorSizes);
BENCHMARK (BM_DisplaySoftwareFrameSilence)->Apply (editorSizes);
} // namespace
