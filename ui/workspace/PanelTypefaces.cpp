/*
 * Picks the panel's serif and monospaced face names by checking the installed fonts. Each name is
 * found once, on the first call, and is then kept in a function-local static for the rest of the
 * process.
 */
#include "PanelTypefaces.h"

#include <initializer_list>

namespace orvane::dsp::panel
{

namespace
{
juce::String firstInstalled (std::initializer_list<const char*> families, const juce::String& fallback)
{
    // Scans the system's fonts. That is why the callers cache the result.
    const auto installed = juce::Font::findAllTypefaceNames();
    // Families are tried in the order given, so the first one that is installed wins.
    for (const auto* family : families)
        if (installed.contains (family))
            return family;
    return fallback;
}
} // namespace

juce::String serifTypefaceName()
{
    // The installed fonts do not change while the plug-in runs.
    static const juce::String name = firstInstalled ({ "Georgia", "DejaVu Serif" }, juce::Font::getDefaultSerifFontName());
    return name;
}

juce::String monospacedTypefaceName()
{
    static const juce::String name = firstInstalled ({ "Menlo" }, juce::Font::getDefaultMonospacedFontName());
    return name;
}

} // namespace orvane::dsp::panel
