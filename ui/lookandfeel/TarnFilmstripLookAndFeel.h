#pragma once

#include "EditorTheme.h"
#include "LitFrame.h"
#include "ScaledDialFrame.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace orvane::dsp::ui
{

// Draws the main dial as one frame of its filmstrip, lit from the spectrum's glow through the
// theme's light strips while the built-in artwork is shown.
class TarnFilmstripLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // The theme must outlive the look-and-feel. Its strips are decoded here, light strips too.
    explicit TarnFilmstripLookAndFeel (const EditorTheme* theme);
    ~TarnFilmstripLookAndFeel() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // A user strip (builtIn false) or the built-in one; frames take the theme's knob frame size.
    void setStrip (juce::Image newStrip, bool builtIn);
    void restoreBuiltInStrip();

    // Set by the workspace: true while the lighting pass draws the built-in knobs itself.
    std::function<bool()> isLiveLightingActive;

    // Set by the workspace from the spectrum glow, and by the editor's finish.
    float glowLevel = 0.0f;
    std::array<float, 3> glowWeights { 0.0f, 1.0f, 0.0f }; // left, centre, right
    juce::Colour finishTint = juce::Colours::transparentBlack;

    // For the editor and tests: what construction found.
    const juce::Image& getStrip() const noexcept { return strip; }
    bool isStripBuiltIn() const noexcept { return stripBuiltIn; }
    bool hasLitLayers() const noexcept { return litLayersEnabled; }
    int getFrameWidth() const noexcept { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }

private:
    void findStrips();
    // The strips a lit frame blends: base, centre light, left and right lights.
    std::array<juce::Image, 4> litSources() const;

    const EditorTheme* theme = nullptr;
    juce::Image strip;
    juce::Image builtInStrip;
    juce::Image lightStrip;
    juce::Image lightLeftStrip;
    juce::Image lightRightStrip;
    LitFrameCache frameCache;
    ScaledDialFrame scaledFrame; // the frame at the size it is drawn, when drawn one to one
    bool litLayersEnabled = false;
    bool stripBuiltIn = true;
    int frameWidth = 256;
    int frameHeight = 256;
    int builtInFrameWidth = 256;
    int builtInFrameHeight = 256;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnFilmstripLookAndFeel)
};

// The square a dial frame is drawn into: centred in the slider's area, side min(width, height).
juce::Rectangle<int> dialSquare (int x, int y, int width, int height) noexcept;

// Seconds of the flicker clock.
double flickerClockSeconds() noexcept;

// A faint wash of the finish colour over the knob cap (transparent for the first finish).
void drawFinishTint (juce::Graphics&, juce::Rectangle<int> square, juce::Colour finishTint);

} // namespace orvane::dsp::ui
