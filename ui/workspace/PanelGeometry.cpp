#include "PanelGeometry.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp::panel
{

juce::Rectangle<float> panelRectangle (juce::Rectangle<float> bounds) noexcept
{
    constexpr float aspect = 1.6666666f;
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

PanelLayout layOutPanel (juce::Rectangle<float> p) noexcept
{
    PanelLayout layout;
    const auto x = p.getX(), y = p.getY(), w = p.getWidth(), h = p.getHeight();

    layout.display = wholePixels ({ x + w * 0.04222222f, y + h * 0.06481481f, w * 0.91555554f, h * 0.5092593f });

    const auto dialW = w * 0.13f;
    const auto dialH = std::max (h * 0.29f, 86.0f);
    layout.dialSize = w * 0.087f / 0.828125f;
    const auto dialY = y + h * 0.785f - layout.dialSize / 2.0f - 4.0f;
    for (size_t i = 0; i < smallDialCentres.size(); ++i)
        layout.smallDials[i] = wholePixels ({ x + w * smallDialCentres[i] - dialW / 2.0f, dialY, dialW, dialH });

    layout.selector = wholePixels ({ x + w * 0.63f, y + h * 0.615f, w * 0.305f, std::max (h * 0.058f, 28.0f) });

    const auto s = std::min (h * 0.34f, w * 0.17630188f);
    layout.mainDial = wholePixels ({ x + w * 0.5f - s / 2.0f, y + h * 0.7249f - s / 2.0f, s, s });
    return layout;
}

juce::Rectangle<float> spectrumArea (juce::Rectangle<float> p) noexcept
{
    return { p.getX() + p.getWidth() * 0.07222222f, p.getY() + p.getHeight() * 0.19629629f,
             p.getWidth() * 0.85444444f, p.getHeight() * 0.30185184f };
}

juce::String mainDialReadout (float rawValue)
{
    const auto v = std::isfinite (rawValue) ? std::clamp (rawValue, 0.0f, 1.0f) : 0.5f;
    const auto degrees = juce::roundToInt ((v - 0.5f) * 360.0f);
    return (degrees >= 1 ? "+" : "") + juce::String (degrees) + juce::String::charToString ((juce::juce_wchar) 0x00b0);
}

} // namespace orvane::dsp::panel
