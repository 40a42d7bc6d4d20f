/*
 * Turns incoming spectra into an animated, interactive low-cut display. Analyser spectra or
 * before/after field curves (fine, or 32-point coarse) are cleaned into 0…1 targets. Each frame,
 * the smoothed values are eased towards those targets, a 30 Hz history is sampled for trails, and
 * listeners get scene lights, overload glow and glow weights. Frames come from the vertical blank,
 * gated by pacing, with a 16 ms timer taking over whenever no blank has arrived for 0.1 s. After a
 * resting frame has gone out the display sleeps until new data, a low-cut change or an overload
 * flash wakes it. Mouse, keyboard and accessibility edits all reach the low cut through
 * applyUserLowCut or the drag path, bracketed by gesture callbacks.
 */
#include "TarnSpectralDisplay.h"

#include "LightingPathChoice.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp::ui
{

using namespace spectral;

namespace
{
// NaN and infinities become 0; anything else is clamped to [0, high], so -0.3 gives 0 and 1.7 with
// high 1 gives 1.
float clampedOrZero (float value, float high)
{
    return std::isfinite (value) ? std::clamp (value, 0.0f, high) : 0.0f;
}

// Rates that are non-finite or below 8 kHz fall back to 48 kHz, so the axis mapping in
// lowCutPosition always gets a rate of at least 8000.
double usableSampleRate (double rate)
{
    return std::isfinite (rate) && rate >= 8000.0 ? rate : 48000.0;
}

// Below this the curves, fills, trails, particles and bloom all round to fully transparent.
constexpr float restingActivity = 0.001f;
// overloadGlow below this counts as at rest, and once the flash has ended animate snaps it to
// exactly 0.
constexpr float restingOverload = 0.002f;
} // namespace

//==============================================================================
class TarnSpectralDisplay::LowCutValueInterface : public juce::AccessibilityValueInterface
{
public:
    explicit LowCutValueInterface (TarnSpectralDisplay& d) : display (d) {}

    // Read-only while disabled, in step with applyUserLowCut ignoring every request on a disabled
    // display.
    bool isReadOnly() const override { return ! display.isEnabled(); }
    double getCurrentValue() const override { return display.lowCutHz; }
    juce::String getCurrentValueAsString() const override { return lowCutValueText (display.lowCutHz); }

    // Non-finite requests are dropped; others are clamped to [0, maxLowCutHz] and then rounded and
    // reported through commitLowCut.
    void setValue (double value) override
    {
        if (std::isfinite (value))
            display.applyUserLowCut ((float) std::clamp (value, 0.0, (double) maxLowCutHz));
    }

    void setValueAsString (const juce::String& text) override
    {
        float hz = 0.0f;
        // Text that lowCutFromText rejects leaves the value unchanged.
        if (lowCutFromText (text, hz))
            display.applyUserLowCut (hz);
    }

    // Range 0…maxLowCutHz with a step of 1.
    AccessibleValueRange getRange() const override { return { { 0.0, (double) maxLowCutHz }, 1.0 }; }

private:
    TarnSpectralDisplay& display;
};

//==============================================================================
double TarnSpectralDisplay::wallClockSeconds()
{
    // The high-resolution millisecond counter, converted to seconds.
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

// OpenGL is used only when it is both requested and attachable.
TarnSpectralDisplay::TarnSpectralDisplay (bool openGLRequested)
    : usesOpenGL (openGLRequested && canAttachOpenGLContext())
{
    // Six 256×112 software images are allocated once: three ARGB glow images and three
    // single-channel bloom images, each set holding a source, a blurred copy and a scratch buffer.
    glowImage = juce::Image (juce::Image::ARGB, 256, 112, true, juce::SoftwareImageType());
    glowBlurred = juce::Image (juce::Image::ARGB, 256, 112, true, juce::SoftwareImageType());
    glowScratch = juce::Image (juce::Image::ARGB, 256, 112, true, juce::SoftwareImageType());
    bloomAlpha = juce::Image (juce::Image::SingleChannel, 256, 112, true, juce::SoftwareImageType());
    bloomAlphaBlurred = juce::Image (juce::Image::SingleChannel, 256, 112, true, juce::SoftwareImageType());
    bloomAlphaScratch = juce::Image (juce::Image::SingleChannel, 256, 112, true, juce::SoftwareImageType());

    setOpaque (true);
    // Clicks are taken, but hitTest narrows them to the handle zone.
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
    updateAccessibleDescription();
    setTitle ("Low Cut");
    setHelpText ("Drag the centre handle right or up to remove low frequencies. Shift-drag adjusts finely. "
                 "Arrow keys adjust by 1 Hz; Page Up and Page Down by 10 Hz. Home or double-click turns "
                 "Low Cut off; End selects 300 Hz.");

    // Particles are seeded from the xorshift generator: phase 0…2π, rate 0.2…0.9, size 0.35…1.15,
    // position and height 0…1.
    for (auto& p : particles)
    {
        p.position = nextUniform();
        p.height = nextUniform();
        p.phase = nextUniform() * 6.2831855f;
        p.rate = nextUniform() * 0.7f + 0.2f;
        p.size = nextUniform() * 0.8f + 0.35f;
    }

    {
        // Builds the process-wide dot table now rather than in the first paint.
        juce::Image warm (juce::Image::ARGB, 1, 1, true, juce::SoftwareImageType());
        juce::Image::BitmapData pixels (warm, juce::Image::BitmapData::readWrite);
        drawDotSprite (pixels, -10.0f, -10.0f, 0, juce::Colours::black);
    }

    // With continuous repainting off, the GL context redraws only when repaint is called, which
    // advanceFrame does.
    glContext.setMultisamplingEnabled (true);
    glContext.setContinuousRepainting (false);
    if (usesOpenGL)
        glContext.attachTo (*this);

    // The framework's vertical-blank callback carries no time, so the monotonic clock stands in.
    vblank = juce::VBlankAttachment (this, [this] { onVBlank (clockSeconds()); });
    // A 16 ms fallback timer, roughly 62 Hz, that drives frames whenever the vertical blank is not
    // arriving.
    startTimer (16);
}

TarnSpectralDisplay::~TarnSpectralDisplay()
{
    // The listener callbacks are cleared before the timer, the blank attachment and the GL context
    // are torn down.
    onLowCutChanged = nullptr;
    onLowCutGesture = nullptr;
    onOverloadGlow = nullptr;
    onSceneLights = nullptr;
    onGlowWeights = nullptr;
    onSpectrumGlow = nullptr;
    onBlank = nullptr;
    stopTimer();
    // Assigning an empty attachment drops the blank callback that captures this.
    vblank = juce::VBlankAttachment();
    glContext.detach();
}

//==============================================================================
void TarnSpectralDisplay::pushAnalyserSpectra (const float* left, const float* right, float level, double rate, std::uint64_t blockCount)
{
    // A repeated block count is ignored only if the display is already in analyser mode with data;
    // a switch from field mode is always accepted.
    if (blockCount == lastBlockCount && hasData && analyserMode)
        return;

    // When coming from field mode, the smoothed spectrum and the trail history are cleared, so no
    // field curve lingers in the analyser view.
    if (! analyserMode)
    {
        std::fill (&spectrumSmoothed[0][0], &spectrumSmoothed[0][0] + 2 * pointCount, 0.0f);
        restartHistory();
    }

    // Analyser spectra always have the full pointCount resolution.
    fineResolution = true;
    analyserMode = true;
    acceptFeed (left, right, pointCount, spectrumTarget, level, rate, blockCount);
}

void TarnSpectralDisplay::pushFieldCurves (const float* before, const float* after, float level, double rate, std::uint64_t blockCount)
{
    acceptFieldCurves (before, after, pointCount, true, level, rate, blockCount);
}

void TarnSpectralDisplay::pushCoarseFieldCurves (const float* before, const float* after, float level, double rate, std::uint64_t blockCount)
{
    // Only the first 32 targets are written; the rest were zeroed when the resolution last
    // changed.
    acceptFieldCurves (before, after, 32, false, level, rate, blockCount);
}

void TarnSpectralDisplay::acceptFieldCurves (const float* before, const float* after, int count, bool fine,
                                             float level, double rate, std::uint64_t blockCount)
{
    if (blockCount == lastBlockCount && hasData && fineResolution == fine)
        return;

    // Leaving analyser mode keeps spectrumSmoothed; animate keeps stepping it, so it decays while
    // unused.
    analyserMode = false;
    // Fine and coarse curves do not blend: a change of resolution starts the curves and trails afresh.
    if (fineResolution != fine)
    {
        std::fill (&fieldSmoothed[0][0], &fieldSmoothed[0][0] + 2 * pointCount, 0.0f);
        std::fill (&fieldTarget[0][0], &fieldTarget[0][0] + 2 * pointCount, 0.0f);
        restartHistory();
    }

    fineResolution = fine;
    acceptFeed (before, after, count, fieldTarget, level, rate, blockCount);
}

void TarnSpectralDisplay::restartHistory()
{
    // Every history byte is zeroed and every slot's version is bumped, so anything keyed on a
    // slot's version sees it as changed.
    std::fill_n (reinterpret_cast<char*> (history), sizeof (history), 0);
    for (auto& version : historyVersion)
        ++version;
    historyWriteIndex = 0;
    historyClock = 0.0;
}

void TarnSpectralDisplay::acceptFeed (const float* first, const float* second, int count, float (&targets)[2][spectral::pointCount],
                                      float level, double rate, std::uint64_t blockCount)
{
    // Silence fed to a settled display changes nothing it shows.
    const auto anyAboveZero = [count] (const float* values) {
        return values != nullptr && std::any_of (values, values + count, [] (float v) { return v > 0.0f; });
    };
    // Any positive finite level or any positive value counts as movement; the first feed wakes the
    // display even when silent.
    const auto moving = (std::isfinite (level) && level > 0.0f) || anyAboveZero (first) || anyAboveZero (second);
    if (moving || ! hasData)
        wake();

    hasData = true;
    lastBlockCount = blockCount;
    // advanceFrame treats more than 0.35 s without a feed as stale, and animate then decays
    // everything towards 0.
    lastDataTime = clockSeconds();
    sampleRate = usableSampleRate (rate);
    levelTarget = clampedOrZero (level, 1.0f);

    // Non-finite or negative values become 0 and values above 1 are clamped, so nothing out of
    // range reaches the animation or drawing.
    for (int i = 0; i < count; ++i)
    {
        // A null channel gives zero targets.
        targets[0][i] = first != nullptr ? clampedOrZero (first[i], 1.0f) : 0.0f;
        targets[1][i] = second != nullptr ? clampedOrZero (second[i], 1.0f) : 0.0f;
    }
}

void TarnSpectralDisplay::noteClipCount (std::uint64_t clipCount, float clipPeak)
{
    // The stored count is updated even when the peak does not qualify, so a later call with the
    // same count never flashes.
    if (clipCount == lastClipCount)
        return;

    lastClipCount = clipCount;
    if (clipCount == 0 || ! std::isfinite (clipPeak) || clipPeak < 1.0f)
        return;

    clipFlashSeconds = 0.35f;
    // The strength follows the peak: 1.0 gives 0.45, 1.25 gives 0.25·0.4+0.45 = 0.55, and 2.0 or
    // more clamps to 0.85.
    clipFlashStrength = std::clamp ((clipPeak - 1.0f) * 0.4f + 0.45f, 0.45f, 0.85f);
}

//==============================================================================
void TarnSpectralDisplay::setLowCutHz (float hz)
{
    // NaN or negative values become 0, and larger ones are capped at maxLowCutHz. A change under
    // 0.0001 Hz returns early, with no repaint and no notifications. This path never calls
    // onLowCutChanged.
    const auto v = (! std::isfinite (hz) || hz < 0.0f) ? 0.0f : std::min (hz, maxLowCutHz);
    if (std::abs (v - lowCutHz) < 0.0001f)
        return;

    lowCutHz = v;
    layerDirty = true;
    wake();
    repaint();
    updateAccessibleDescription();
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

// During a drag the value joins the open gesture; otherwise it is wrapped in a one-shot begin,
// commit, end.
void TarnSpectralDisplay::applyUserLowCut (float hz)
{
    if (! isEnabled() || ! std::isfinite (hz))
        return;

    if (dragging)
    {
        commitLowCut (hz);
        return;
    }

    dragging = true;
    if (onLowCutGesture)
        onLowCutGesture (true);
    commitLowCut (hz);
    dragging = false;
    if (onLowCutGesture)
        onLowCutGesture (false);
}

void TarnSpectralDisplay::commitLowCut (float hz)
{
    // The rounded value is reported to onLowCutChanged even when setLowCutHz ignored it as
    // unchanged.
    const auto v = wholeLowCutHz (hz);
    setLowCutHz (v);
    if (onLowCutChanged)
        onLowCutChanged (v);
}

void TarnSpectralDisplay::updateAccessibleDescription()
{
    setDescription ("Stereo output spectra. Centre low cut " + juce::String (roundHalfEven (lowCutHz))
                    + " Hz. Drag the centre handle right or up to remove low frequencies; Shift for fine "
                      "adjustment; double-click resets to Off. Orange spill indicates output overload.");
}

bool TarnSpectralDisplay::isInHandleZone (juce::Point<float> p) const
{
    // The handle zone extends 30 px either side of the horizontal centre and 32 px either side of
    // the baseline (height·baselineFraction); at width 400, x must lie strictly between 170 and
    // 230.
    return std::abs (p.x - (float) getWidth() * 0.5f) < 30.0f
        && std::abs (p.y - (float) getHeight() * baselineFraction) < 32.0f;
}

//==============================================================================
void TarnSpectralDisplay::mouseDown (const juce::MouseEvent& e)
{
    // Only a left press inside the handle zone can start a drag.
    if (! isEnabled() || ! e.mods.isLeftButtonDown() || ! isInHandleZone (e.position))
        return;

    if (isShowing())
        grabKeyboardFocus();
    // The start value is taken at every press, and a gesture is opened only if none is open.
    dragStartHz = lowCutHz;
    if (! dragging)
    {
        dragging = true;
        if (onLowCutGesture)
            onLowCutGesture (true);
    }
}

void TarnSpectralDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || ! isEnabled())
        return;

    // The drag is measured from the press point against dragStartHz, so each event gives an
    // absolute value rather than adding to the last one. The value goes to setLowCutHz directly,
    // not through commitLowCut.
    const auto v = lowCutAfterDrag (dragStartHz, e.getDistanceFromDragStartX(), e.getDistanceFromDragStartY(), e.mods.isShiftDown());
    setLowCutHz (v);
    if (onLowCutChanged)
        onLowCutChanged (v);
}

void TarnSpectralDisplay::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    dragging = false;
    if (onLowCutGesture)
        onLowCutGesture (false);
}

void TarnSpectralDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double-click on the handle sets 0 as a single gesture.
    if (isEnabled() && isInHandleZone (e.position))
        applyUserLowCut (0.0f);
}

bool TarnSpectralDisplay::hitTest (int x, int y)
{
    // Outside the handle zone hitTest returns false, so clicks there are not taken by this
    // component.
    return isInHandleZone ({ (float) x, (float) y });
}

bool TarnSpectralDisplay::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    float requested = 0.0f;
    // Keys that lowCutForKey does not map return false, leaving them for other handlers.
    if (! lowCutForKey (key.getKeyCode(), lowCutHz, requested))
        return false;

    applyUserLowCut (requested);
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> TarnSpectralDisplay::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::slider, juce::AccessibilityActions(),
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<LowCutValueInterface> (*this) });
}

//==============================================================================
void TarnSpectralDisplay::onVBlank (double timestamp)
{
    // Hidden displays and non-finite timestamps do nothing.
    if (! isShowing() || ! std::isfinite (timestamp))
        return;

    // A blank let pass stays idle: the host's messages have their turn in it.
    const auto now = clockSeconds();
    // When pacing refuses, this blank is left idle, without animation.
    if (! pacing.mayStartFrame())
        return;

    // A change drawn in a blank of its own is paced as a frame is.
    if (onBlank != nullptr && onBlank())
    {
        frameStartedAt = now;
        frameIsDisplays = false;
        return;
    }
    // dt comes from consecutive increasing blank timestamps, else from wall time since the last
    // frame, else defaults to 1/60 s.
    double dt = 1.0 / 60.0;
    if (lastVBlankTimestamp > 0.0 && timestamp > lastVBlankTimestamp)
        dt = timestamp - lastVBlankTimestamp;
    else if (lastFrameTime > 0.0)
        dt = now - lastFrameTime;

    lastVBlankTimestamp = timestamp;
    lastVBlankWallTime = now;
    // -1 marks that nothing was asked to paint, so framePainted reports nothing to pacing.
    frameStartedAt = advanceFrame (now, dt) ? now : -1.0;
    frameIsDisplays = true;
}

void TarnSpectralDisplay::framePainted()
{
    if (frameStartedAt < 0.0)
        return;

    // The screen's refresh as the framework's vertical blank runs at it.
    auto hz = 0.0;
    // The screen rate is rounded, so 59.94 becomes 60 and the budget is 1/60 s. An unknown rate
    // gives a 1/100 s budget.
    if (const auto* screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        hz = std::round (screen->verticalFrequencyHz.value_or (0.0));
    pacing.framePainted (clockSeconds() - frameStartedAt, 1.0 / (hz > 0.0 ? hz : 100.0), frameIsDisplays);
    frameStartedAt = -1.0;
}

void TarnSpectralDisplay::timerCallback()
{
    const auto now = clockSeconds();
    // The timer stays idle while the display shows and a blank came within 0.1 s. Otherwise it
    // clears lastVBlankTimestamp, so the next blank times itself from wall time rather than across
    // the gap.
    if (isShowing() && lastVBlankWallTime > 0.0 && now - lastVBlankWallTime < 0.1)
        return;

    lastVBlankTimestamp = 0.0;
    advanceFrame (now, lastFrameTime > 0.0 ? now - lastFrameTime : 1.0 / 60.0);
}

void TarnSpectralDisplay::wake()
{
    if (! sleeping)
        return;

    // The first frame after the pause steps as a first frame does, not by the whole pause.
    sleeping = false;
    // Both clocks are zeroed, so the next advanceFrame or onVBlank falls back to the 1/60 s step.
    lastFrameTime = 0.0;
    lastVBlankTimestamp = 0.0;
    // The timer is restarted only when ownsClocks is set.
    if (ownsClocks && ! isTimerRunning())
        startTimer (16);
}

bool TarnSpectralDisplay::advanceFrame (double now, double dt)
{
    // Settled, the display draws and reports nothing new; its clocks pause until something
    // arrives that moves it (wake), or an overload flash starts.
    if (sleeping && clipFlashSeconds <= 0.0f)
        return false;
    // A pending overload flash wakes a sleeping display, which then steps by a standard 1/60 s.
    if (sleeping)
    {
        wake();
        dt = 1.0 / 60.0;
    }

    // A step is clamped to 1…80 ms, so a 0.5 s stall advances the animation by only 0.08 s.
    dt = std::clamp (dt, 0.001, 0.08);
    lastFrameTime = now;
    const auto stale = ! hasData || now - lastDataTime > 0.35;

    const auto restingBefore = restingFrameDelivered;
    animate ((float) dt, stale);
    // Nothing is delivered only when the display was resting before animate and is still resting
    // after it, that is, on the second resting frame in a row; then it sleeps and stops the timer.
    const auto delivered = ! (restingBefore && restingFrameDelivered);

    if (delivered && isShowing())
        repaint();

    if (! delivered)
    {
        sleeping = true;
        stopTimer();
    }
    // Returns true only when a repaint was requested, which is what onVBlank times.
    return delivered && isShowing();
}

float TarnSpectralDisplay::lowCutPosition() const noexcept
{
    return (float) axisPosition (lowCutHz, sampleRate);
}

void TarnSpectralDisplay::computeBands (float (&bands)[2][pointCount], const AxisReadings& readings) const
{
    // activity is levelSmoothed·10 clamped to 1, so a level of 0.05 gives 0.5.
    const auto activity = std::clamp (levelSmoothed * 10.0f, 0.0f, 1.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < pointCount; ++i)
            bands[ch][i] = bandLevel (readSpectrum (spectrumSmoothed[ch], readings[(size_t) i]), activity);
}

bool TarnSpectralDisplay::isAtRest() const noexcept
{
    // The history's largest activity also counts, so the display rests only after the trails have
    // faded too.
    const auto k = analyserMode ? 10.0f : 12.0f;
    auto activity = levelSmoothed * k;
    for (const auto& frame : history)
        activity = std::max (activity, frame.activity);

    return activity < restingActivity && overloadGlow < restingOverload && clipFlashSeconds <= 0.0f;
}

void TarnSpectralDisplay::animate (float dt, bool stale)
{
    const auto analyser = analyserMode;
    const auto k = analyser ? 10.0f : 12.0f;
    const auto& shown = analyser ? spectrumSmoothed : fieldSmoothed;

    // A copy of the values before this step, used to interpolate history samples between the last
    // frame and this one.
    float previous[2][pointCount];
    std::copy (&shown[0][0], &shown[0][0] + 2 * pointCount, &previous[0][0]);
    const auto previousActivity = std::clamp (levelSmoothed * k, 0.0f, 1.0f);

    levelSmoothed = smoothTowards (levelSmoothed, stale ? 0.0f : levelTarget, dt, 0.035f, 0.24f);

    // Values rise towards their target with the fast 35 ms constant and fall with the slow 190 ms
    // one. At dt = 1/60, fast ≈ 0.379 and slow ≈ 0.084 of the remaining gap. With no targets
    // (stale), positive values fall slowly.
    const auto fast = 1.0f - std::exp (-dt / 0.035f);
    const auto slow = 1.0f - std::exp (-dt / 0.19f);
    const auto step = [fast, slow] (float (&values)[2][pointCount], const float (*targets)[pointCount]) {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < pointCount; ++i)
            {
                auto& x = values[ch][i];
                if (targets == nullptr)
                    x += (x < 0.0f ? fast : slow) * (0.0f - x);
                else
                    x += (targets[ch][i] > x ? fast : slow) * (targets[ch][i] - x);
            }
    };
    // Both sets are stepped every frame whatever the mode, so a switch of mode shows decayed
    // values rather than frozen ones.
    step (spectrumSmoothed, stale ? nullptr : spectrumTarget);
    step (fieldSmoothed, stale ? nullptr : fieldTarget);

    clipFlashSeconds = std::max (clipFlashSeconds - dt, 0.0f);
    // The glow eases towards the flash strength while the flash lasts, then towards 0.
    overloadGlow = smoothTowards (overloadGlow, clipFlashSeconds > 0.0f ? clipFlashStrength : 0.0f, dt, 0.02f, 0.32f);
    // Faded below the resting level, the overload is over. Its remainder would only creep towards
    // 0, in steps too small for the panel to repaint, and the panel and the dials would keep the
    // light of their last repaint; told 0, they show again what they show unlit.
    if (clipFlashSeconds <= 0.0f && overloadGlow < restingOverload)
        overloadGlow = 0.0f;

    AxisReadings readings;
    buildAxisReadings (lowCutPosition(), readings);
    float bands[2][pointCount];
    computeBands (bands, readings);

    // A smaller scale takes effect at once; a larger one is approached with a 0.32 s time
    // constant.
    const auto s = computeSpectrumScale (bands[0], bands[1], (float) getWidth(), (float) getHeight());
    if (spectrumScale > s)
        spectrumScale = s;
    else
        spectrumScale += (1.0f - std::exp (-dt / 0.32f)) * (s - spectrumScale);

    joinCentre (bands[0], bands[1]);

    // A settled frame goes out once; after that nothing would change on screen or on the panel.
    const auto atRest = isAtRest();
    // Nothing is delivered only when this frame and the previous one are both at rest.
    const auto deliver = ! (atRest && restingFrameDelivered);
    restingFrameDelivered = atRest;

    if (deliver && onSceneLights)
        onSceneLights (computeSceneLights (bands[0], bands[1], overloadGlow, spectrumScale));

    // Glow bands are updated every frame, even when nothing is delivered.
    updateGlowBands (dt);

    if (deliver)
    {
        if (onOverloadGlow)
            onOverloadGlow (overloadGlow);
        if (onGlowWeights)
            onGlowWeights (overloadGlow, glowLeft, glowCentre, glowRight);
        if (onSpectrumGlow)
            onSpectrumGlow (overloadGlow, glowBands);
    }

    layerDirty = true;

    const auto currentActivity = std::clamp (levelSmoothed * k, 0.0f, 1.0f);
    const auto before = historyClock;
    historyClock += dt;
    // History is sampled at a fixed 30 Hz whatever the frame rate, each sample interpolated to
    // where it falls within this step. For example, with before = 0.02 and dt = 1/60, the clock
    // reaches 0.0367 and one sample is taken at instant 0.0133, so t = 0.8.
    constexpr double interval = 1.0 / 30.0;
    for (int sample = 0; historyClock >= interval; ++sample)
    {
        historyClock -= interval;
        const auto instant = (interval - before) + sample * interval;
        const auto t = (float) std::clamp (instant / std::max ((double) dt, 0.000001), 0.0, 1.0);
        auto& frame = history[historyWriteIndex];
        for (int i = 0; i < pointCount; ++i)
        {
            frame.left[i] = previous[0][i] + (shown[0][i] - previous[0][i]) * t;
            frame.right[i] = previous[1][i] + (shown[1][i] - previous[1][i]) * t;
        }
        frame.activity = previousActivity + (currentActivity - previousActivity) * t;
        ++historyVersion[historyWriteIndex];
        // A ring of historyLength slots.
        historyWriteIndex = (historyWriteIndex + 1) % historyLength;
    }

    animationTime += dt;
}

void TarnSpectralDisplay::updateGlowBands (float dt)
{
    AxisReadings readings;
    buildAxisReadings (lowCutPosition(), readings);

    std::array<float, 5> shares {};
    // The bands move only when measureGlowShares reports shares; otherwise they hold their values.
    if (measureGlowShares (spectrumSmoothed[0], spectrumSmoothed[1], readings, shares))
    {
        const auto a = std::exp (-dt / 0.065f);
        for (size_t n = 0; n < 5; ++n)
            glowBands[n] += (shares[n] - glowBands[n]) * (1.0f - a);
    }

    // Five bands fold into three, with bands 1 and 3 split half to each neighbour, so five bands
    // of 0.2 give left 0.3, centre 0.4 and right 0.3.
    glowLeft = glowBands[0] + glowBands[1] * 0.5f;
    glowCentre = glowBands[2] + (glowBands[1] + glowBands[3]) * 0.5f;
    glowRight = glowBands[4] + glowBands[3] * 0.5f;
}

std::uint32_t TarnSpectralDisplay::nextRandom() noexcept
{
    // xorshift32 with shifts 13, 17 and 5; a state of 0 would stay 0.
    auto x = rngState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rngState = x;
    return x;
}

float TarnSpectralDisplay::nextUniform() noexcept
{
    // The low 24 bits are scaled by 2^-24, giving [0, 1) with every value exact in a float.
    return (float) (nextRandom() & 0xffffffu) * (1.0f / 16777216.0f);
}

} // namespace orvane::dsp::ui
