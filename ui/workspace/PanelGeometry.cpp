/*
 * Fits the panel's design space into a rectangle and maps the product's panel table onto it.
 * panelRectangle finds the largest 5:3 rectangle in the workspace, and layOutPanel uses it to
 * place each child in whole pixels. toScreen, pointToScreen and spectrumArea give unrounded
 * positions from the same proportional mapping. mainDialReadout turns the main dial's raw value
 * into signed degrees.
 */
#include "PanelGeometry.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp::panel
{

// Checked at compile time, so the ratio panelRectangle centres on is the single-precision 5:3
// value that UserArtwork::isAcceptedChassisSize also tests.
static_assert (static_cast<float> (table::width / table::height) == 1.6666666f, "the panel is 5:3, as its artwork is checked");

juce::Rectangle<float> panelRectangle (juce::Rectangle<float> bounds) noexcept
{
    constexpr auto aspect = static_cast<float> (table::width / table::height);
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    // Written as negated comparisons so a NaN size also gives an empty rectangle at the bounds'
    // origin.
    if (! (w > 0.0f) || ! (h > 0.0f))
        return { x, y, 0.0f, 0.0f };

    // Compared by multiplying, so a zero or tiny height never divides.
    if (w > h * aspect)
    {
        // Too wide: keep the full height and centre horizontally. For 1000 x 400, width is about
        // 666.7 and x moves right by about 166.7.
        const auto width = h * aspect;
        return { x + w * 0.5f - width * 0.5f, y, width, h };
    }

    // Too tall, or exactly 5:3: keep the full width and centre vertically. For 500 x 600, height
    // is 300 and y moves down by 150.
    const auto height = w / aspect;
    return { x, y + h * 0.5f - height * 0.5f, w, height };
}

juce::Rectangle<float> toScreen (juce::Rectangle<float> panel, juce::Rectangle<float> units) noexcept
{
    // Each axis is scaled by the panel's size over the design size, so a unit at half the design
    // width lands at the panel's horizontal middle.
    const auto sx = panel.getWidth() / designWidth, sy = panel.getHeight() / designHeight;
    return { panel.getX() + units.getX() * sx, panel.getY() + units.getY() * sy, units.getWidth() * sx, units.getHeight() * sy };
}

juce::Point<float> pointToScreen (juce::Point<float> units, juce::Rectangle<float> panel) noexcept
{
    return { panel.getX() + units.x * panel.getWidth() / designWidth, panel.getY() + units.y * panel.getHeight() / designHeight };
}

juce::Rectangle<int> wholePixels (juce::Rectangle<float> r) noexcept
{
    return { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()) };
}

juce::Rectangle<float> displayWindowIn (float width, float height) noexcept
{
    const auto& f = displayProportions;
    return { width * f[0], height * f[1], width * f[2], height * f[3] };
}

PanelLayout layOutPanel (juce::Rectangle<float> p) noexcept
{
    return layOutPanel (p, table::dials);
}

PanelLayout layOutPanel (juce::Rectangle<float> p, const Dials& dials) noexcept
{
    PanelLayout layout;
    const auto x = p.getX(), y = p.getY(), w = p.getWidth(), h = p.getHeight();

    const auto window = displayWindowIn (w, h);
    // The window's proportions are taken from the panel's size and then shifted by the panel's
    // origin.
    layout.display = wholePixels ({ x + window.getX(), y + window.getY(), window.getWidth(), window.getHeight() });

    // A small dial's box is wider and taller than its knob's frame, which is the size the knob
    // strips are drawn at. The frames share one size, the first small dial's.
    const auto& box = table::smallDialBox;
    const auto dialW = w * table::ofWidth (box.w);
    const auto dialH = std::max (h * table::ofHeight (box.h), static_cast<float> (box.minHeightPixels));
    constexpr auto frameShare = static_cast<float> (2.0 * table::knobRadiusInFrame);
    // The knob's diameter on screen divided by its share of the frame gives the frame's side. For
    // example, a 60-pixel knob with knobRadiusInFrame 0.375 has a share of 0.75 and an 80-pixel
    // frame.
    layout.dialSize = w * table::ofWidth (2.0 * dials[1].radius) / frameShare;
    for (size_t i = 0; i < layout.smallDials.size(); ++i)
    {
        // dials[0] is the main dial, so the small dials start at index 1.
        const auto& dial = dials[i + 1];
        // The box starts topPixels above the top of the knob's frame, and the frame is centred on
        // the dial's centre.
        const auto top = y + h * table::ofHeight (dial.centreY) - layout.dialSize / 2.0f - static_cast<float> (box.topPixels);
        layout.smallDials[i] = wholePixels ({ x + w * table::ofWidth (dial.centreX) - dialW / 2.0f, top, dialW, dialH });
    }

    const auto& selector = table::selector;
    layout.selector = wholePixels ({ x + w * table::ofWidth (selector.x), y + h * table::ofHeight (selector.y), w * table::ofWidth (selector.w),
                                     std::max (h * table::ofHeight (selector.h), static_cast<float> (table::selectorMinHeightPixels)) });

    const auto& main = dials[0];
    const auto& mainBox = table::mainDialBox;
    // Taking the smaller side keeps the square inside both the height limit and the width share.
    const auto s = std::min (h * table::ofHeight (mainBox.maxSide), w * table::ofWidth (mainBox.side));
    // The square is centred on the dial's centre, raised by mainBox.rise in panel units.
    layout.mainDial = wholePixels ({ x + w * table::ofWidth (main.centreX) - s / 2.0f, y + h * table::ofHeight (main.centreY - mainBox.rise) - s / 2.0f, s, s });
    return layout;
}

juce::Rectangle<float> spectrumArea (juce::Rectangle<float> p) noexcept
{
    const auto& area = table::spectrum;
    return { p.getX() + p.getWidth() * table::ofWidth (area.x), p.getY() + p.getHeight() * table::ofHeight (area.y),
             p.getWidth() * table::ofWidth (area.w), p.getHeight() * table::ofHeight (area.h) };
}

juce::String mainDialReadout (float rawValue)
{
    // Infinite and NaN values read as the middle, 0.5, which shows "0°".
    const auto v = std::isfinite (rawValue) ? std::clamp (rawValue, 0.0f, 1.0f) : 0.5f;
    // For example, 0.75 gives +90 and 0 gives -180.
    const auto degrees = juce::roundToInt ((v - 0.5f) * 360.0f);
    // Only positive values get a "+" sign added, because negative numbers already carry "-" from
    // juce::String and zero shows plain "0°".
    return (degrees >= 1 ? "+" : "") + juce::String (degrees) + juce::String::charToString ((juce::juce_wchar) 0x00b0);
}

} // namespace orvane::dsp::panel
