#pragma once

#include "EditorTheme.h"
#include "LitFrame.h"
#include "ScaledDialFrame.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <vector>

namespace orvane::dsp::ui
{

// The filmstrips of one small dial, found by its parameter ID.
struct DialSkin
{
    juce::String parameterId;
    juce::Image strip;
    juce::Image lightStrip;
    int frameWidth = 0;
    int frameHeight = 0;
    bool litLayersEnabled = false;
    LitFrameCache frameCache;
    juce::Image lightLeftStrip;
    juce::Image lightRightStrip;
    juce::Image innerLightLeftStrip;
    juce::Image innerLightRightStrip;
    float flickerPhase = 0.0f;
    float lightLevel = 1.0f;
};

// Draws the five small dials from their filmstrips. A dial is recognised by the name of the
// slider's parent (the parameter control, named after its parameter ID).
class TarnSmallDialLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TarnSmallDialLookAndFeel() = default;
    ~TarnSmallDialLookAndFeel() override;

    // Rebuilds every skin from the theme (which must outlive the look-and-feel).
    void applyTheme (const EditorTheme& theme);

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // A user strip for every small dial.
    void setSharedStrip (juce::Image strip);

    std::function<bool()> isLiveLightingActive;
    float glowLevel = 0.0f;
    std::array<float, 3> glowWeights { 0.0f, 1.0f, 0.0f }; // left, centre, right
    std::array<float, 5> glowBands { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
    juce::Colour finishTint = juce::Colours::transparentBlack;

    // For the editor and tests.
    const std::vector<DialSkin>& getSkins() const noexcept { return skins; }
    const juce::Image& getSharedStrip() const noexcept { return sharedStrip; }
    bool isSmallStripBuiltIn() const noexcept { return smallStripBuiltIn; }
    int getFrameCount() const noexcept { return frameCount; }

    // Flicker phase and light level of a small dial.
    static std::pair<float, float> flickerFor (const juce::String& parameterId) noexcept;

private:
    // The strips a skin's lit frame blends, in the order of its weights.
    struct LitSources
    {
        std::array<juce::Image, 6> strips;
        int count = 0;
        bool directional = false;
    };
    static LitSources litSourcesOf (const DialSkin&);

    void ensureSharedStrips();
    DialSkin* findSkin (const juce::String& parameterId) noexcept;

    const EditorTheme* theme = nullptr;
    std::vector<DialSkin> skins;
    juce::Image sharedStrip, sharedLightLeft, sharedLightRight;
    bool smallStripBuiltIn = true;
    int frameCount = 0;
    int frameSize = 256;

    // Each dial's frame at the size it is drawn, when drawn one to one, by the dial's identity.
    std::map<juce::String, ScaledDialFrame> scaledFrames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnSmallDialLookAndFeel)
};

} // namespace orvane::dsp::ui
