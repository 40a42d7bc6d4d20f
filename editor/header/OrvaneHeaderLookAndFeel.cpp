/*
 * Paints the header's controls and supplies its fonts. Buttons and the preset drop-down share one
 * face, drawn by drawHeaderButtonBackground. drawButtonText chooses a small vector icon from each
 * button's role property and falls back to upper-case text when the role matches no icon. Popup
 * menus get their own background, items and font, and preparePopupMenuWindow hands each menu
 * window to onMenuWindow. headerFont builds two typefaces from embedded font data on its first
 * call and falls back to the framework's default font when that data is missing.
 */
#include "OrvaneHeaderLookAndFeel.h"

#include "EmbeddedResources.h"

#include <algorithm>

namespace orvane::dsp
{
namespace
{
// Returns a null pointer when the resource is missing, which headerFontFrom then treats as having
// no face.
juce::Typeface::Ptr makeEmbeddedTypeface (std::string_view resourceName)
{
    const auto font = resources::findResource (resourceName);
    if (font.empty())
        return {};
    return juce::Typeface::createSystemTypefaceFor (font.data, font.size);
}

juce::Colour colourOf (juce::uint32 argb) { return juce::Colour (argb); }

// A disabled state outranks highlight and press, so a disabled button under the mouse still draws
// dim; pressing raises the accent from 0.9 to full alpha.
juce::Colour iconColour (bool enabled, bool highlighted, bool down)
{
    if (! enabled)
        return colourOf (headerPalette::neutral).withAlpha (0.32f);
    if (highlighted || down)
        return colourOf (headerPalette::accent).withAlpha (down ? 1.0f : 0.9f);
    return colourOf (headerPalette::neutral).withAlpha (0.94f);
}

// A press pushes the icon 0.6 px down and hovering lifts it 0.35 px; when both apply, the press
// wins.
float iconOffset (bool highlighted, bool down)
{
    if (down)
        return 0.6f;
    return highlighted ? -0.35f : 0.0f;
}

juce::PathStrokeType iconStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// 34% of the button height with a 10 px floor: a 27 px button gets 10, and a 32 px button gets
// 10.88.
juce::Font buttonTextFont (int buttonHeight)
{
    return headerFont (std::max (static_cast<float> (buttonHeight) * 0.34f, 10.0f), true);
}

constexpr float popupFontHeight = 11.5f;
constexpr float comboBoxFontHeight = 11.8f;
} // namespace

juce::Font headerFontFrom (float height, bool bold, const juce::Typeface::Ptr& thinTypeface,
                           const juce::Typeface::Ptr& boldTypeface)
{
    // The bold face is used only when it was asked for and exists; in every other case the thin
    // face is tried.
    const auto& typeface = (bold && boldTypeface != nullptr) ? boldTypeface : thinTypeface;
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);
    return juce::Font (height);
}

// Both statics are built on the first call, and C++ guarantees that this one-time set-up is
// thread-safe.
juce::Font headerFont (float height, bool bold)
{
    // Made once per process and shared by every editor; released at exit.
    static const juce::Typeface::Ptr thinTypeface = makeEmbeddedTypeface ("jetbrains_mono_nl_thin_ttf");
    static const juce::Typeface::Ptr boldTypeface = makeEmbeddedTypeface ("jetbrains_mono_extrabold_ttf");
    return headerFontFrom (height, bold, thinTypeface, boldTypeface);
}

OrvaneHeaderLookAndFeel::OrvaneHeaderLookAndFeel()
{
    // The drop-down's own background and outline are made transparent, so the only face visible is
    // the one drawComboBox paints.
    setColour (juce::ComboBox::textColourId, colourOf (headerPalette::text));
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::PopupMenu::backgroundColourId, colourOf (headerPalette::buttonBase));
    setColour (juce::PopupMenu::textColourId, colourOf (headerPalette::text));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colourOf (headerPalette::accent).withAlpha (0.18f));
}

void OrvaneHeaderLookAndFeel::drawHeaderButtonBackground (juce::Graphics& g, juce::Rectangle<float> area,
                                                          bool highlighted, bool down, bool enabled)
{
    const auto base = colourOf (headerPalette::buttonBase);
    const auto raised = colourOf (headerPalette::buttonRaised);

    // A pressed face is the raised colour made darker, a hovered face is 72% of the way from base
    // to raised, and any other face is the base colour.
    auto face = down ? raised.darker (0.1f) : base.interpolatedWith (raised, highlighted ? 0.72f : 0.0f);
    if (! enabled)
        face = face.withMultipliedSaturation (0.35f).withMultipliedBrightness (0.72f);

    constexpr float corner = 4.0f;
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();

    // Drop shadow: the same shape filled 1 px lower, so a dark edge shows under the face.
    g.setColour (juce::Colours::black.withAlpha (0.24f));
    g.fillRoundedRectangle (x, y + 1.0f, w, h, corner);

    // A vertical gradient that is slightly brighter at the top and darker at the bottom, with a
    // deeper bottom when pressed.
    g.setGradientFill (juce::ColourGradient (face.brighter (0.035f), x + w / 2.0f, y,
                                             face.darker (down ? 0.15f : 0.075f), x + w / 2.0f, y + h, false));
    g.fillRoundedRectangle (area, corner);

    g.setColour (colourOf (headerPalette::rim).withAlpha (enabled ? 0.78f : 0.34f));
    g.drawRoundedRectangle (area, corner, 0.65f);

    // A faint highlight line just inside the top edge, inset 4 px at each end to clear the rounded
    // corners.
    g.setColour (juce::Colours::white.withAlpha (down ? 0.025f : 0.055f));
    g.drawLine (x + 4.0f, y + 0.65f, x + w - 4.0f, y + 0.65f, 0.55f);

    if (highlighted && enabled)
    {
        g.setColour (colourOf (headerPalette::accent).withAlpha (down ? 0.62f : 0.38f));
        // The accent ring is inset by half its stroke width so that it stays inside the rim.
        g.drawRoundedRectangle (x + 0.35f, y + 0.35f, std::max (w - 0.7f, 0.0f), std::max (h - 0.7f, 0.0f),
                                corner, 0.65f);
    }
}

void OrvaneHeaderLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                    bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getLocalBounds().toFloat();
    // Inset by half a pixel and shrunk by one, so the rim stroke stays within the button's bounds;
    // the widths are kept from going negative.
    const juce::Rectangle<float> area (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                       std::max (bounds.getWidth() - 1.0f, 0.0f),
                                       std::max (bounds.getHeight() - 1.0f, 0.0f));
    drawHeaderButtonBackground (g, area, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, button.isEnabled());
}

juce::Font OrvaneHeaderLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return buttonTextFont (buttonHeight);
}

void OrvaneHeaderLookAndFeel::drawHeaderChevron (juce::Graphics& g, juce::Rectangle<float> area, bool pointsLeft,
                                                 juce::Colour colour, float offset)
{
    const auto cx = area.getCentreX();
    const auto cy = area.getCentreY() + offset;
    // Half the chevron's size is 16% of the area height, capped at 3.8: a 27 px button gives 4.32,
    // which is capped to 3.8.
    const auto s = std::min (area.getHeight() * 0.16f, 3.8f);
    // When it points left, the path runs from (cx + s, cy - s) to the tip at (cx - s, cy) and back
    // to (cx + s, cy + s).
    const auto towards = pointsLeft ? -s : s;

    juce::Path chevron;
    chevron.startNewSubPath (cx - towards, cy - s);
    chevron.lineTo (cx + towards, cy);
    chevron.lineTo (cx - towards, cy + s);

    g.setColour (colour);
    g.strokePath (chevron, iconStroke (1.35f));
}

void OrvaneHeaderLookAndFeel::drawHeaderTransferArrow (juce::Graphics& g, juce::Rectangle<float> area, bool isExport,
                                                       juce::Colour colour, float offset)
{
    const auto cx = area.getCentreX();
    const auto cy = area.getCentreY() + offset;
    // For export, d is -1 and the head sits at cy + 4, just above the base line at cy + 5; for
    // import, the head sits at cy - 4, away from the line.
    const auto d = isExport ? -1.0f : 1.0f;

    juce::Path arrow;
    arrow.startNewSubPath (cx, cy + 3.5f * d);
    arrow.lineTo (cx, cy - 4.0f * d);
    arrow.startNewSubPath (cx - 3.0f, cy - d);
    arrow.lineTo (cx, cy - 4.0f * d);
    arrow.lineTo (cx + 3.0f, cy - d);
    arrow.startNewSubPath (cx - 5.0f, cy + 5.0f);
    arrow.lineTo (cx + 5.0f, cy + 5.0f);

    g.setColour (colour);
    g.strokePath (arrow, iconStroke (1.25f));
}

void OrvaneHeaderLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // A button without the property reads as an empty role and takes the text path at the end.
    const auto role = button.getProperties()[roleProperty].toString();
    const auto colour = iconColour (button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    const auto offset = iconOffset (shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    const auto area = button.getLocalBounds().toFloat();
    const auto cx = area.getCentreX();
    const auto cy = area.getCentreY() + offset;

    if (role == "previous" || role == "next")
    {
        // The raw offset is passed here because drawHeaderChevron adds it to the area's centre
        // itself.
        drawHeaderChevron (g, area, role == "previous", colour, offset);
        return;
    }

    if (role == "import" || role == "export")
    {
        drawHeaderTransferArrow (g, area, role == "export", colour, offset);
        return;
    }

    // A single colour is set for all the remaining icons and for the text fallback.
    g.setColour (colour);

    if (role == "save")
    {
        // The save icon is a plus sign 8 px across.
        g.drawLine (cx - 4.0f, cy, cx + 4.0f, cy, 1.35f);
        g.drawLine (cx, cy - 4.0f, cx, cy + 4.0f, 1.35f);
        return;
    }

    if (role == "privacy")
    {
        juce::Path shield;
        shield.startNewSubPath (cx, cy - 5.0f);
        shield.lineTo (cx + 4.5f, cy - 3.0f);
        shield.lineTo (cx + 3.4f, cy + 2.4f);
        shield.quadraticTo (cx, cy + 5.5f, cx - 3.4f, cy + 2.4f);
        shield.lineTo (cx - 4.5f, cy - 3.0f);
        shield.closeSubPath();
        g.strokePath (shield, iconStroke (1.15f));
        return;
    }

    if (role == "more")
    {
        // Three 2 px dots, with their centres 4.2 px apart.
        for (int i = -1; i <= 1; ++i)
            g.fillEllipse (cx + 4.2f * static_cast<float> (i) - 1.0f, cy - 1.0f, 2.0f, 2.0f);
        return;
    }

    const auto bounds = button.getLocalBounds();
    g.setFont (buttonTextFont (bounds.getHeight()));
    // The label is inset 7 px at the sides and 2 px at the top and bottom, kept on one line, and
    // squeezed down to 72% width if it does not fit.
    g.drawFittedText (button.getButtonText().toUpperCase(),
                      { bounds.getX() + 7, bounds.getY() + 2, std::max (bounds.getWidth() - 14, 0),
                        std::max (bounds.getHeight() - 4, 0) },
                      juce::Justification::centred, 1, 0.72f);
}

void OrvaneHeaderLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // A half-pixel inset, so the 0.65 px rim drawn below lands inside the window.
    const juce::Rectangle<float> area (0.5f, 0.5f, static_cast<float> (width) - 1.0f,
                                       static_cast<float> (height) - 1.0f);

    g.setGradientFill (juce::ColourGradient (colourOf (headerPalette::popupTop), 0.0f, 0.0f,
                                             colourOf (headerPalette::popupBottom), 0.0f,
                                             static_cast<float> (height), false));
    g.fillRect (area);

    g.setColour (colourOf (headerPalette::popupRim).withAlpha (0.65f));
    g.drawRect (area, 0.65f);
}

void OrvaneHeaderLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                                 bool isActive, bool isHighlighted, bool isTicked, bool,
                                                 const juce::String& text, const juce::String&, const juce::Drawable*,
                                                 const juce::Colour* textColour)
{
    if (isSeparator)
    {
        // A separator is a single line across the middle of its row, inset 8 px from each side.
        const auto y = static_cast<float> (area.getY() + area.getHeight() / 2);
        g.setColour (colourOf (headerPalette::rim).withAlpha (0.55f));
        g.drawLine (static_cast<float> (area.getX() + 8), y, static_cast<float> (area.getRight() - 8), y);
        return;
    }

    // The item's drawing area is inset 4 px at the sides and 2 px at the top and bottom; the
    // highlight, the tick and the text all use it.
    const juce::Rectangle<int> inner (area.getX() + 4, area.getY() + 2, std::max (area.getWidth() - 8, 0),
                                      std::max (area.getHeight() - 4, 0));
    const auto innerF = inner.toFloat();
    constexpr float corner = 3.0f;

    // A highlight is drawn only for active items, so hovering a disabled item shows nothing.
    if (isHighlighted && isActive)
    {
        g.setColour (colourOf (headerPalette::accent).withAlpha (0.16f));
        g.fillRoundedRectangle (innerF, corner);
        g.setColour (colourOf (headerPalette::accent).withAlpha (0.46f));
        g.drawRoundedRectangle (innerF.getX() + 0.35f, innerF.getY() + 0.35f,
                                std::max (innerF.getWidth() - 0.7f, 0.0f), std::max (innerF.getHeight() - 0.7f, 0.0f),
                                corner, 0.65f);
    }

    if (isTicked)
    {
        g.setColour (colourOf (headerPalette::accent).withAlpha (isActive ? 0.95f : 0.35f));
        // The tick is a 4 px dot 9 px inside the item, in the space kept to the left of the text.
        g.fillEllipse (static_cast<float> (inner.getX() + 9), static_cast<float> (inner.getY() + inner.getHeight() / 2 - 2),
                       4.0f, 4.0f);
    }

    // The text starts at the same place whether or not the item is ticked.
    const auto textWidth = std::max (inner.getWidth() - 18, 0);
    // The text starts 21 px into the item and ends 9 px before its right edge: an item 100 px wide
    // gives a box 70 px wide. In an item narrower than 18 px plus the shift, the width falls to 0.
    const auto shift = std::min (textWidth, 12);
    const juce::Rectangle<int> textBox (inner.getX() + 9 + shift, inner.getY(), textWidth - shift, inner.getHeight());

    // A text colour given by the menu item wins over the palette text colour.
    const auto colour = textColour != nullptr ? *textColour : colourOf (headerPalette::text);
    g.setColour (colour.withMultipliedAlpha (isActive ? 0.92f : 0.34f));
    g.setFont (getPopupMenuFont());
    g.drawFittedText (text, textBox, juce::Justification::centredLeft, 1, 0.0f);
}

void OrvaneHeaderLookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
    // The base class prepares the window first, so the callback sees it ready to be shown.
    juce::LookAndFeel_V4::preparePopupMenuWindow (window);
    if (onMenuWindow != nullptr)
        onMenuWindow (window);
}

juce::Font OrvaneHeaderLookAndFeel::getPopupMenuFont()
{
    return headerFont (popupFontHeight, false);
}

void OrvaneHeaderLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int,
                                            int, juce::ComboBox& box)
{
    // The mouse is checked over the box and its children too, so hovering the text label still
    // highlights the box.
    const auto highlighted = box.isMouseOver (true);
    const auto enabled = box.isEnabled();
    drawHeaderButtonBackground (g, { 0.5f, 0.5f, static_cast<float> (width - 1), static_cast<float> (height - 1) },
                                highlighted, isButtonDown, enabled);

    // The arrow sits in a zone up to 23 px wide at the right end: at width 200 its centre is at x
    // 188.
    const auto a = static_cast<float> (std::min (width - 1, 23));
    const auto cx = static_cast<float> (width) - 0.5f - a / 2.0f;
    const auto cy = static_cast<float> (height - 1) / 2.0f + 0.5f;

    juce::Path arrow;
    arrow.startNewSubPath (cx - 3.5f, cy - 1.5f);
    arrow.lineTo (cx, cy + 2.0f);
    arrow.lineTo (cx + 3.5f, cy - 1.5f);

    g.setColour (iconColour (enabled, highlighted, isButtonDown));
    g.strokePath (arrow, iconStroke (1.25f));
}

juce::Font OrvaneHeaderLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return headerFont (comboBoxFontHeight, true);
}

void OrvaneHeaderLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto bounds = box.getLocalBounds();
    // The label starts 9 px in and stops 27 px from the right end: at width 200 it spans 9..173,
    // which keeps it clear of the arrow centred at 188.
    label.setBounds (bounds.getX() + 9, bounds.getY() + 2, std::max (std::max (bounds.getWidth() - 18, 0) - 18, 0),
                     std::max (bounds.getHeight() - 4, 0));
    label.setFont (headerFont (comboBoxFontHeight, true));
    label.setJustificationType (juce::Justification::centredLeft);
    // With no border, the text begins exactly at the label's left edge.
    label.setBorderSize (juce::BorderSize<int> (0));
}

// The slider keeps its bounds and still takes mouse input there; only its drawing is empty.
void OrvaneHeaderLookAndFeel::drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float,
                                                juce::Slider::SliderStyle, juce::Slider&)
{
    // The header paints its own trim read-out.
}

} // namespace orvane::dsp
