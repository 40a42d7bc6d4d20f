#pragma once

#include "EditorPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvane::dsp
{

// Colours of the header and of the menus opened from it.
namespace headerPalette
{
constexpr juce::uint32 accent = 0xffb989ff;
constexpr juce::uint32 neutral = editorPalette::neutral;
constexpr juce::uint32 text = editorPalette::text;
constexpr juce::uint32 rim = 0xff3a3a40;
constexpr juce::uint32 buttonBase = 0xff26262a;
constexpr juce::uint32 buttonRaised = 0xff33333a;
constexpr juce::uint32 popupTop = 0xff18171b;
constexpr juce::uint32 popupBottom = 0xff08080a;
constexpr juce::uint32 popupRim = 0xff444149;
} // namespace headerPalette

// A font of the given height over one of the two embedded typefaces: JetBrains Mono ExtraBold
// when bold, JetBrains Mono Thin otherwise. The typefaces are made once per process, on the
// first call. Never restyle the result with boldened() or setBold(): that drops the embedded
// typeface; ask for the bold face here instead.
juce::Font headerFont (float height, bool bold);

// headerFont's choice over given typefaces (either may be null): a regular request always takes
// the thin face, a bold one falls back to the thin face, and with no face at all the result is
// the framework's default typeface.
juce::Font headerFontFrom (float height, bool bold, const juce::Typeface::Ptr& thinTypeface,
                           const juce::Typeface::Ptr& boldTypeface);

// The header's dark, flat style: buttons show small vector icons chosen by their
// "orvaneHeaderRole" property, and the preset drop-down and every popup menu opened from the
// header share the look. Menus do not pick a look-and-feel up from the component they are shown
// at, so whoever shows one sets this look-and-feel on the menu.
class OrvaneHeaderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr const char* roleProperty = "orvaneHeaderRole";

    OrvaneHeaderLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;

    // The framework makes every popup menu window with this look-and-feel through here, before it
    // shows the window. While set, onMenuWindow is told each such window: the one way to hold the
    // very window of a menu that showMenuAsync made, whatever else is modal.
    void preparePopupMenuWindow (juce::Component& window) override;
    std::function<void (juce::Component&)> onMenuWindow;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;

    // The face shared by the buttons and the drop-down.
    static void drawHeaderButtonBackground (juce::Graphics&, juce::Rectangle<float> area, bool highlighted,
                                            bool down, bool enabled);

private:
    static void drawHeaderChevron (juce::Graphics&, juce::Rectangle<float> area, bool pointsLeft,
                                   juce::Colour colour, float offset);
    static void drawHeaderTransferArrow (juce::Graphics&, juce::Rectangle<float> area, bool isExport,
                                         juce::Colour colour, float offset);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneHeaderLookAndFeel)
};

} // namespace orvane::dsp
