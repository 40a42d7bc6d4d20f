#pragma once

#include "TarnSpectralDisplay.h"

#include <cstdint>

namespace orvane::dsp::ui
{

// The display's friend for every test and benchmark: its clocks, frames and state. Defined here
// only, so that programs built from several of their files see one and the same definition.
struct TarnSpectralDisplayTestAccess
{
    // Time

    // A simulated clock, so that tests let seconds pass without waiting for them. It starts at
    // the display's own clock, so data taken before takeClocks is as fresh on it.
    static inline double clock = juce::Time::getMillisecondCounterHiRes() * 0.001;

    // The display's vertical blanks, timer ticks and clock are the test's from here on: the
    // framework's blank and the fallback timer are stopped, and the display (and what the
    // workspace measures of its painting) reads the simulated clock, which moves only when a
    // test moves it.
    static void takeClocks (TarnSpectralDisplay& d)
    {
        d.ownsClocks = false;
        d.vblank = juce::VBlankAttachment();
        d.stopTimer();
        d.clockSeconds = [] { return clock; };
    }
    // A vertical blank dt after the last one.
    static void vblank (TarnSpectralDisplay& d, double dt = 1.0 / 60.0)
    {
        clock += dt;
        d.onVBlank (clock);
    }

    // Animation frames on the simulated clock, dt apart, as the blank would step them.
    static void frame (TarnSpectralDisplay& d, double dt = 1.0 / 60.0)
    {
        clock += dt;
        d.advanceFrame (clock, dt);
    }
    static void frames (TarnSpectralDisplay& d, int count, double dt = 1.0 / 60.0)
    {
        for (int i = 0; i < count; ++i)
            frame (d, dt);
    }
    static void markDataNow (TarnSpectralDisplay& d) { d.lastDataTime = clock; }

    // One animation frame at a time of the caller's, with data just arrived: drives the display
    // from a program's own timeline, without the simulated clock.
    static void frameWithDataAt (TarnSpectralDisplay& d, double now, double dt)
    {
        d.lastDataTime = now;
        d.advanceFrame (now, dt);
    }

    // Tells the display its last frame took a whole second, as if the machine could not keep up.
    static void crowd (TarnSpectralDisplay& d) { d.pacing.framePainted (1.0, 0.01, true); }

    static bool clockRunning (const TarnSpectralDisplay& d) { return d.isTimerRunning(); }
    static double animationTime (const TarnSpectralDisplay& d) { return d.animationTime; }

    // What the feeds left

    static float levelTarget (const TarnSpectralDisplay& d) { return d.levelTarget; }
    static float spectrumTarget (const TarnSpectralDisplay& d, int ch, int i) { return d.spectrumTarget[ch][i]; }
    static double sampleRate (const TarnSpectralDisplay& d) { return d.sampleRate; }
    static bool analyserMode (const TarnSpectralDisplay& d) { return d.analyserMode; }

    // What a frame is drawn from

    static float spectrumSmoothed (const TarnSpectralDisplay& d, int ch, int i) { return d.spectrumSmoothed[ch][i]; }
    static float levelSmoothed (const TarnSpectralDisplay& d) { return d.levelSmoothed; }
    static float spectrumScale (const TarnSpectralDisplay& d) { return d.spectrumScale; }
    static float overloadGlow (const TarnSpectralDisplay& d) { return d.overloadGlow; }
    // Frames with left, right and activity, historyWriteIndex written so far.
    static const auto& history (const TarnSpectralDisplay& d) { return d.history; }
    static std::uint64_t historyWriteIndex (const TarnSpectralDisplay& d) { return d.historyWriteIndex; }
    static double historyClock (const TarnSpectralDisplay& d) { return d.historyClock; }
    // Each with position, height, phase, rate and size.
    static const auto& particles (const TarnSpectralDisplay& d) { return d.particles; }
    // The window's outline in the pixels of a frame of this size.
    static juce::Path windowClip (const TarnSpectralDisplay& d, float width, float height)
    {
        auto clip = TarnSpectralDisplay::windowOutline();
        clip.applyTransform (TarnSpectralDisplay::windowOutlineTransform (d.panelArea, width, height));
        return clip;
    }

    // Drawing

    // The analyser view at one pixel per unit, without the lighting pass behind it.
    static const juce::Image& renderFrame (TarnSpectralDisplay& d)
    {
        d.renderAnalyserView (1.0f, false);
        return d.renderImage;
    }
    static const juce::Image& renderImage (const TarnSpectralDisplay& d) { return d.renderImage; }
    static const juce::Image& glowImage (const TarnSpectralDisplay& d) { return d.glowImage; }
    static const juce::Image& glowBlurred (const TarnSpectralDisplay& d) { return d.glowBlurred; }
    static void blur (TarnSpectralDisplay& d) { d.blurGlowImage(); }
    static void blurImage (const juce::Image& in, juce::Image& scratch, juce::Image& out) { TarnSpectralDisplay::blurImage (in, scratch, out); }
};

} // namespace orvane::dsp::ui
