#include "PanelGeometry.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp::panel
{

static_assert (static_cast<float> (table::width / table::height) == 1.6666666f, "the panel is 5:3, as its artwork is checked");

juce::Rectangle<float> panelRectangle (juce::Rectangle<float> bounds) noexcept
{
    constexpr auto aspect = static_cast<float> (table::width / table::height);
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    if (! (w > 0.0f) || ! (h > 0.0f))
        return { x, y, 0.0f, 0.0f };

    // Compared by multiplying, so a zero or tiny height never divides.
    if (w > h * aspect)
    {
        const auto width = h * aspect;
        return { x + w * 0.5f - width * 0.5f, y, width, h };
    }

    const auto height = w / aspect;
    return { x, y + h * 0.5f - height * 0.5f, w, height };
}

juce::Rectangle<float> toScreen (juce::Rectangle<float> panel, juce::Rectangle<float> units) noexcept
{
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
    PanelLayout layout;
    const auto x = p.getX(), y = p.getY(), w = p.getWidth(), h = p.getHeight();

    const auto window = displayWindowIn (w, h);
    layout.display = wholePixels ({ x + window.getX(), y + window.getY(), window.getWidth(), window.getHeight() });

    // The small dials share one row and one size (the first dial's). A dial's component is wider
    // and taller than its knob, which fills 0.828125 of the filmstrip frame; its top sits 4
    // pixels above the knob's square.
    const auto dialW = w * 0.13f;
    const auto dialH = std::max (h * 0.29f, 86.0f);
    constexpr auto knobDiameter = table::ofWidth (2.0 * table::smallDials[0].radius);
    layout.dialSize = w * knobDiameter / 0.828125f;
    const auto dialY = y + h * table::ofHeight (table::smallDials[0].centreY) - layout.dialSize / 2.0f - 4.0f;
    for (size_t i = 0; i < table::smallDials.size(); ++i)
        layout.smallDials[i] = wholePixels ({ x + w * table::ofWidth (table::smallDials[i].centreX) - dialW / 2.0f, dialY, dialW, dialH });

    const auto& selector = table::selector;
    layout.selector = wholePixels ({ x + w * table::ofWidth (selector.x), y + h * table::ofHeight (selector.y), w * table::ofWidth (selector.w),
                                     std::max (h * table::ofHeight (selector.h), 28.0f) });

    // The main dial's component: 317.34 panel units square, centred at (900, 782.892).
    const auto s = std::min (h * 0.34f, w * 0.17630188f);
    layout.mainDial = wholePixels ({ x + w * 0.5f - s / 2.0f, y + h * 0.7249f - s / 2.0f, s, s });
    return layout;
}

// The left edge keeps the single-precision proportion the press area has always had, one float
// step below the table's 130 / 1800 (at 1440 pixels wide it puts the edge just before pixel 104,
// not just after it); the check below ties it to the table.
constexpr float spectrumLeft = 0.07222222f;
static_assert (spectrumLeft < table::ofWidth (table::spectrum.x) && table::ofWidth (table::spectrum.x) - spectrumLeft < 1.0e-8f);

juce::Rectangle<float> spectrumArea (juce::Rectangle<float> p) noexcept
{
    const auto& area = table::spectrum;
    return { p.getX() + p.getWidth() * spectrumLeft, p.getY() + p.getHeight() * table::ofHeight (area.y),
             p.getWidth() * table::ofWidth (area.w), p.getHeight() * table::ofHeight (area.h) };
}

juce::String mainDialReadout (float rawValue)
{
    const auto v = std::isfinite (rawValue) ? std::clamp (rawValue, 0.0f, 1.0f) : 0.5f;
    const auto degrees = juce::roundToInt ((v - 0.5f) * 360.0f);
    return (degrees >= 1 ? "+" : "") + juce::String (degrees) + juce::String::charToString ((juce::juce_wchar) 0x00b0);
}

} // namespace orvane::dsp::panel
