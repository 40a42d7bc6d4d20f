#pragma once

#include "FramePacing.h"
#include "InkCanvas.h"
#include "SpectralDisplayMath.h"
#include "SpectralFrameCompositor.h"
#include "TarnPanel.h"
#include "TarnSceneLight.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvane::dsp::ui
{

// The display's window on the panel, in panel units.
inline juce::Rectangle<float> displayWindowInPanelUnits() noexcept
{
    const auto& window = products::tarn::panel::displayWindow;
    return { (float) window.x, (float) window.y, (float) window.w, (float) window.h };
}

// The live display in the panel's window: the two output spectra back to back (left channel from
// the centre to the left edge, right channel to the right), the low-cut handle in the middle, and
// per animation frame the eight scene lights and the spectrum glow for the rest of the panel.
// Before the first analyser feed it shows the field-curve view.
class TarnSpectralDisplay : public juce::Component,
                            private juce::Timer
{
public:
    explicit TarnSpectralDisplay (bool usesOpenGL);
    ~TarnSpectralDisplay() override;

    // Feeds from the workspace (message thread).
    void pushAnalyserSpectra (const float* left, const float* right, float level, double sampleRate, std::uint64_t blockCount);
    void pushFieldCurves (const float* before, const float* after, float level, double sampleRate, std::uint64_t blockCount);
    void pushCoarseFieldCurves (const float* before, const float* after, float level, double sampleRate, std::uint64_t blockCount);

    // Shows a low cut set from outside; reports nothing back.
    void setLowCutHz (float hz);
    float getLowCutHz() const noexcept { return lowCutHz; }

    // Called by whoever paints last over the display (the workspace) once a frame is painted: after
    // a frame that took most of a refresh period, the next vertical blank is let pass (FramePacing).
    void framePainted();

    // Starts the overload flash when a snapshot's clip counter changed to a non-zero count. The
    // counter starts at 0, so clips from before the editor opened flash "CLIP" once on opening.
    void noteClipCount (std::uint64_t clipCount, float clipPeak);

    // Low-cut edits in whole hertz, inside one begin (true) / end (false) gesture pair.
    std::function<void (float hz)> onLowCutChanged;
    std::function<void (bool starting)> onLowCutGesture;

    // Per animation frame. Once the display has settled (silence, no overload, trails gone) one
    // settled frame is reported and then none, and the display stops repainting itself, until
    // something moves again: those frames would draw the same pixels.
    std::function<void (float glow)> onOverloadGlow;
    bool gpuLightingActive = false;
    std::function<void (const TarnSceneLights&)> onSceneLights;
    std::function<void (float glow, float left, float centre, float right)> onGlowWeights;
    std::function<void (float glow, const std::array<float, 5>&)> onSpectrumGlow;
    // At each vertical blank, before the display's own frame: true when a change held back for a
    // blank of its own (wouldCrowdAFrame) is drawn in this one; the display's frame then waits for
    // the next blank.
    std::function<bool()> onBlank;
    // Whether a change that costs this much, drawn with a frame like the last, would take most of
    // a refresh period.
    bool wouldCrowdAFrame (double extraSeconds) const noexcept { return pacing.wouldCrowd (extraSeconds); }
    // False once the display has settled and stopped drawing frames of its own.
    bool isAnimating() const noexcept { return ! sleeping; }
    // The monotonic clock the display paces and animates by, in seconds; the workspace measures
    // the cost of its own painting on it too.
    double now() const { return clockSeconds(); }

    // Written by the workspace.
    juce::Image backdropImage;
    juce::Rectangle<float> backdropCrop = displayWindowInPanelUnits();
    float clipFlashSeconds = 0.0f;
    float clipFlashStrength = 0.0f;

    // True only when OpenGL was asked for and the display server offers GLX.
    bool usesOpenGL = false;
    juce::OpenGLContext glContext;

    // Component
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Blends one anti-aliased dot (size 0: radius 0.55 px, 1: 1.2 px) into an ARGB bitmap, or
    // into a single-channel one as the alpha the ARGB blend would give.
    static void drawDotSprite (juce::Image::BitmapData& bitmap, float x, float y, int size, juce::Colour colour);

private:
    friend struct TarnSpectralDisplayTestAccess;
    class LowCutValueInterface;

    struct Particle
    {
        float position, height, phase, rate, size;
    };

    struct HistoryFrame
    {
        float left[spectral::pointCount];
        float right[spectral::pointCount];
        float activity;
    };

    static constexpr int particleCount = 1600;
    static constexpr int historyLength = 24;
    static constexpr int particleBuckets = 64;
    static constexpr int spillBuckets = 48;

    void timerCallback() override;

    void acceptFieldCurves (const float* before, const float* after, int count, bool fine, float level, double rate, std::uint64_t blockCount);
    void restartHistory();
    void acceptFeed (const float* first, const float* second, int count, float (&targets)[2][spectral::pointCount],
                     float level, double rate, std::uint64_t blockCount);
    void applyUserLowCut (float hz);
    void commitLowCut (float hz);
    void updateAccessibleDescription();
    bool isInHandleZone (juce::Point<float>) const;

    void onVBlank (double timestampSeconds);
    // Steps the animation; true when it asked for a frame to be painted.
    bool advanceFrame (double now, double dt);
    void animate (float dt, bool stale);
    void updateGlowBands (float dt);
    void computeBands (float (&bands)[2][spectral::pointCount], const spectral::AxisReadings&) const;
    bool isAtRest() const noexcept;
    float lowCutPosition() const noexcept;
    std::uint32_t nextRandom() noexcept;
    float nextUniform() noexcept;

    // Painting
    // The analyser view into renderImage at renderScale pixels per logical pixel; panelBehind:
    // the lighting pass painted the panel under the display, so background and art stay out.
    void renderAnalyserView (float renderScale, bool panelBehind);
    void renderFieldView (juce::Graphics&, juce::Rectangle<float> area, bool panelBehind);
    // The field view's layers over its glow.
    struct FieldPlot;
    void drawFieldTrails (juce::Graphics&, const FieldPlot&, const spectral::AxisReadings&);
    void drawFieldCurves (juce::Graphics&, const FieldPlot&, const float* before, const float* after);
    void drawFieldParticles (juce::Graphics&, const FieldPlot&, const float* before, const float* after);
    void drawFieldGlow (juce::Graphics&, juce::Rectangle<float> plot, float centreY, float amplitude, const float* before, const float* after);
    void drawBackdrop (juce::Graphics&, bool panelBehind);
    void blurGlowImage();
    static void blurImage (const juce::Image& in, juce::Image& scratch, juce::Image& out);
    void rebuildBloom (const float (&bands)[2][spectral::pointCount], float scale, float baseRow, float riseRows, float reflectionRows);
    void updateTrailShapes (const spectral::AxisReadings&);
    // The analyser's moving layers, each into its canvases for the frame being drawn.
    struct AnalyserFrame;
    void addTrails (const AnalyserFrame&, const spectral::AxisReadings&);
    void addCurves (const AnalyserFrame&, int channel);
    void addSpill (const AnalyserFrame&, int channel);
    void addParticles (const AnalyserFrame&);
    static void buildDotSprites (std::uint8_t* table);
    static const juce::Path& windowOutline();
    static juce::AffineTransform windowOutlineTransform (juce::Rectangle<float> panelArea, float width, float height);

    bool dragging = false;
    const juce::Rectangle<float> panelArea = displayWindowInPanelUnits();
    juce::Image glowImage, glowBlurred, glowScratch;
    // The analyser's bloom is all in the ink colour: only its alpha is kept, as the alpha of
    // glowImage would be (same dots, same arithmetic, same blur).
    juce::Image bloomAlpha, bloomAlphaBlurred, bloomAlphaScratch;
    juce::Image renderImage;
    float overloadGlow = 0.0f;
    float glowLeft = 0.0f, glowCentre = 1.0f, glowRight = 0.0f;
    std::array<float, 5> glowBands { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
    float lowCutHz = 0.0f;
    float dragStartHz = 0.0f;
    bool layerDirty = true;
    Particle particles[particleCount] {};
    float fieldSmoothed[2][spectral::pointCount] {};
    float fieldTarget[2][spectral::pointCount] {};
    float spectrumSmoothed[2][spectral::pointCount] {};
    float spectrumTarget[2][spectral::pointCount] {};
    HistoryFrame history[historyLength] {};
    std::uint64_t historyWriteIndex = 0;
    double historyClock = 0.0;
    float levelSmoothed = 0.0f;
    float levelTarget = 0.0f;
    float spectrumScale = 1.0f;
    double animationTime = 0.0;
    double sampleRate = 48000.0;
    double lastDataTime = 0.0, lastFrameTime = 0.0, lastVBlankWallTime = 0.0, lastVBlankTimestamp = 0.0;
    // Every time the display paces and animates by is read here; a test puts its own clock in.
    static double wallClockSeconds();
    double (*clockSeconds)() = wallClockSeconds;
    juce::VBlankAttachment vblank;
    // False while something else (a test) calls the blank handler and the timer: wake() then
    // starts no timer of its own.
    bool ownsClocks = true;
    FramePacing pacing;
    double frameStartedAt = -1.0; // the vertical blank of the frame being painted
    bool frameIsDisplays = true; // or a change another drew in a blank of its own
    std::uint64_t lastBlockCount = 0;
    std::uint32_t rngState = 0x5441524e; // 'TARN'
    bool hasData = false, fineResolution = false, analyserMode = false;

    // A frame that draws exactly what the last delivered frame drew (silence, settled) is neither
    // repainted nor announced; this remembers that the settled frame went out once.
    bool restingFrameDelivered = false;

    // After a settled frame that was not delivered the clocks pause (no frame step, no
    // fallback timer) until wake().
    bool sleeping = false;
    void wake();

    // Overload flash: the clip counter seen last.
    std::uint64_t lastClipCount = 0;

    // What does not move from frame to frame, drawn once at the frame's size: under the moving
    // layers the background, the panel art, the grid and the sheen; over them the centre line,
    // the labels, the captions and the handle; and the window's clip. Rebuilt when what they show
    // changes (size, art, low cut, sample rate, the lighting pass behind the display).
    struct StaticLayers
    {
        juce::Image underlay, overlay;
        std::vector<TileMask> overlayTiles;
        FrameClipMask mask;
        std::uint64_t version = 0;
        int width = 0, height = 0;
        float scale = 0.0f, lowCutHz = -1.0f;
        double sampleRate = 0.0;
        bool panelBehind = false;
        juce::Image backdrop; // held, so that no other image's pixels can take its pixels' place
        juce::Rectangle<float> backdropCrop;
    };
    void updateStaticLayers (int width, int height, float scale, bool panelBehind);
    void drawStaticOverlay (juce::Graphics&, float w, float h);

    StaticLayers staticLayers;
    SpectralFrameCompositor compositor;
    // Per frame: ink of the trails, the curves' strokes above and below the baseline, the four
    // layers of the overload spill and the particles; the curve fill per column.
    InkCanvas trailInk, upperInk, lowerInk, particleInk;
    std::array<InkCanvas, 4> spillInk;
    SpectralFrameCompositor::CurveFill curveFill;
    std::array<InkCanvas::CurveColumns, 2> curveColumns;
    // The trails of one frame per channel, above and below the baseline, oldest first.
    std::array<std::array<std::array<float, spectral::pointCount>, 2 * historyLength>, 2> trailHeights {};
    std::array<std::array<InkCanvas::Curve, 2 * historyLength>, 2> trailCurves {};

    // The trails' curves before the level and scale of the moment: one per history frame, redone
    // when its frame is written anew or the axis moves (low cut, sample rate).
    float trailShapes[historyLength][2][spectral::pointCount] {};
    std::uint32_t historyVersion[historyLength] {};
    std::uint32_t trailShapeVersion[historyLength] {};
    float trailShapeAxis = -1.0f;

    // Paths reused by the field view, so a frame does not allocate once they have grown.
    juce::Path trailPath;

    // The panel art's crop scaled to the display's pixels, and what it was made from.
    juce::Image scaledBackdrop;
    juce::Image scaledBackdropSource;
    juce::Rectangle<int> scaledBackdropCrop;
    std::array<juce::Path, particleBuckets> copperParticles, tealParticles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnSpectralDisplay)
};

} // namespace orvane::dsp::ui
