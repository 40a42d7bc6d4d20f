// The display's frame as its compositor makes it, against the same frame drawn the plain way
// (path fills and strokes, gradients, the blurred bloom), region by region.
#include "TarnSpectralDisplay.h"

#include "DisplayTestSupport.h"
#include "ReferencePicture.h"
#include "TarnSpectralDisplayTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace orvane::dsp;
using namespace orvane::dsp::ui;
namespace support = orvane::dsp::ui::displaytests;
using Access = TarnSpectralDisplayTestAccess;

namespace
{
enum class Signal
{
    music,
    clipping
};

struct Case
{
    int editorWidth, editorHeight;
    Signal signal;
};

std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    return std::to_string (info.param.editorWidth) + "x" + std::to_string (info.param.editorHeight)
        + (info.param.signal == Signal::music ? "Music" : "Clipping");
}

// A copy of what the display draws its frame from.
support::DisplayState stateOf (const TarnSpectralDisplay& d)
{
    support::DisplayState s;
    s.width = d.getWidth();
    s.height = d.getHeight();
    for (int i = 0; i < spectral::pointCount; ++i)
    {
        s.spectrum[0][(size_t) i] = Access::spectrumSmoothed (d, 0, i);
        s.spectrum[1][(size_t) i] = Access::spectrumSmoothed (d, 1, i);
    }
    for (const auto& frame : Access::history (d))
    {
        support::DisplayState::HistoryFrame copy;
        std::copy (std::begin (frame.left), std::end (frame.left), copy.left.begin());
        std::copy (std::begin (frame.right), std::end (frame.right), copy.right.begin());
        copy.activity = frame.activity;
        s.history.push_back (copy);
    }
    s.historyWriteIndex = Access::historyWriteIndex (d);
    s.historyClock = Access::historyClock (d);
    s.levelSmoothed = Access::levelSmoothed (d);
    s.spectrumScale = Access::spectrumScale (d);
    s.lowCutHz = d.getLowCutHz();
    s.overloadGlow = Access::overloadGlow (d);
    s.clipFlashSeconds = d.clipFlashSeconds;
    s.animationTime = Access::animationTime (d);
    s.sampleRate = Access::sampleRate (d);
    for (const auto& p : Access::particles (d))
        s.particles.push_back ({ p.position, p.height, p.phase, p.rate, p.size });
    s.windowClip = Access::windowClip (d, (float) s.width, (float) s.height);
    return s;
}

// The display as the editor drives it for a second of music: a feed every third frame of 100,
// and while clipping an overload every 20 frames.
std::unique_ptr<TarnSpectralDisplay> playedDisplay (const Case& c)
{
    const auto size = support::displaySizeInEditor (c.editorWidth, c.editorHeight);
    auto display = std::make_unique<TarnSpectralDisplay> (false);
    display->setSize (size.width, size.height);
    display->setLowCutHz (40.0f);
    const auto& frames = support::realisticFeed().frames;
    auto now = 1000.0;
    for (size_t index = 0; index < 100; ++index)
    {
        if (index % 3 == 0)
        {
            const auto& s = frames[(index / 3) % frames.size()];
            const auto level = std::clamp (std::max (s.outputPeakLeft, s.outputPeakRight), 0.0f, 1.0f);
            display->pushAnalyserSpectra (s.analyserLeft, s.analyserRight, level, 48000.0, index + 1);
        }
        if (c.signal == Signal::clipping && index % 20 == 0)
        {
            display->clipFlashSeconds = 0.35f;
            display->clipFlashStrength = 0.65f;
        }
        now += 0.01;
        Access::frameWithDataAt (*display, now, 0.01);
    }
    return display;
}

// A part of the picture, picked by which of the plain drawing's layers cover its pixels: all of
// covers, none of without, and nothing static (grid, baseline, texts, handle).
struct Region
{
    const char* name;
    std::vector<support::PictureLayer> covers, without;
};

const Region regions[] = {
    { "bloom halo", { support::bloomLayer }, { support::trailLayer, support::fillLayer, support::curveLayer, support::spillLayer, support::particleLayer } },
    { "trails", { support::trailLayer }, { support::curveLayer, support::spillLayer, support::particleLayer } },
    { "fill", { support::fillLayer }, { support::trailLayer, support::curveLayer, support::spillLayer, support::particleLayer } },
    { "curve", { support::curveLayer }, { support::spillLayer, support::particleLayer } },
    { "particles", { support::particleLayer }, { support::curveLayer, support::spillLayer } },
    { "spill", { support::spillLayer }, { support::particleLayer } },
    { "particles over spill", { support::spillLayer, support::particleLayer }, {} },
};

// A region's mean level, its peak (the level that 1 % of its pixels reach) and its brightest pixel.
struct Levels
{
    double mean = 0.0, peak = 0.0, brightest = 0.0;
};

Levels levelsOf (std::vector<double> levels)
{
    Levels l;
    for (const auto v : levels)
        l.mean += v / (double) levels.size();
    std::sort (levels.begin(), levels.end());
    l.peak = levels[(size_t) ((double) (levels.size() - 1) * 0.99)];
    l.brightest = levels.back();
    return l;
}

// A pixel's level: the mean of its three channels, 0 ... 255.
double levelAt (const juce::Image::BitmapData& pixels, int x, int y)
{
    const auto c = pixels.getPixelColour (x, y);
    return (c.getRed() + c.getGreen() + c.getBlue()) / 3.0;
}

class DisplayPicture : public ::testing::TestWithParam<Case>
{
};

// Tolerances, in levels of 0 ... 255. A region's mean level above the empty window (background
// and sheen) within 12 % of the plain drawing's, and never closer than 0.25 needs to be: the
// strokes are laid down as ink per column rather than scan-converted, so a line lands on whole
// pixels a little differently and its mitred tips on narrow peaks are left out. The region's
// peak (the level that 1 % of its pixels reach) within 16 levels.
constexpr double excessTolerance = 0.12, excessFloor = 0.25;
constexpr double peakTolerance = 16.0;

TEST_P (DisplayPicture, EachRegionIsAsThePlainDrawingDrawsIt)
{
    const auto display = playedDisplay (GetParam());
    const auto& frame = Access::renderFrame (*display);
    const auto state = stateOf (*display);
    const auto plainPicture = support::drawReferencePicture (state);
    const auto& reference = plainPicture.image;
    // The window with nothing in it: no level, so no bloom, trails, curves, spill or particles.
    auto silentState = state;
    silentState.levelSmoothed = 0.0f;
    const auto bare = support::drawReferencePicture (silentState).image;
    const juce::Image::BitmapData framePixels (frame, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData referencePixels (reference, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData barePixels (bare, juce::Image::BitmapData::readOnly);

    for (const auto& region : regions)
    {
        if (GetParam().signal == Signal::music && region.covers.front() == support::spillLayer)
            continue;
        std::vector<double> made, plain;
        double madeExcess = 0.0, plainExcess = 0.0;
        for (int y = 0; y < frame.getHeight(); ++y)
            for (int x = 0; x < frame.getWidth(); ++x)
            {
                const auto covered = [&] (support::PictureLayer layer) { return plainPicture.coverageAt (layer, x, y) > 0.0f; };
                if (covered (support::staticLayer) || ! std::all_of (region.covers.begin(), region.covers.end(), covered)
                    || std::any_of (region.without.begin(), region.without.end(), covered))
                    continue;
                made.push_back (levelAt (framePixels, x, y));
                plain.push_back (levelAt (referencePixels, x, y));
                madeExcess += made.back() - levelAt (barePixels, x, y);
                plainExcess += plain.back() - levelAt (barePixels, x, y);
            }
        ASSERT_GT (made.size(), 20u) << region.name;
        const auto a = levelsOf (made), b = levelsOf (plain);
        madeExcess /= (double) made.size();
        plainExcess /= (double) made.size();
        const auto where = std::string (region.name) + ": mean " + std::to_string (a.mean) + " (plain " + std::to_string (b.mean)
            + "), brightest " + std::to_string (a.brightest) + " (plain " + std::to_string (b.brightest) + ")";
        EXPECT_NEAR (madeExcess, plainExcess, std::max (excessFloor, excessTolerance * plainExcess)) << where;
        EXPECT_NEAR (a.peak, b.peak, peakTolerance) << where;
    }
}

INSTANTIATE_TEST_SUITE_P (ThreeSizes, DisplayPicture,
                          ::testing::Values (Case { 450, 360, Signal::music }, Case { 900, 720, Signal::music }, Case { 1440, 980, Signal::music },
                                             Case { 450, 360, Signal::clipping }, Case { 900, 720, Signal::clipping },
                                             Case { 1440, 980, Signal::clipping }),
                          caseName);
} // namespace
