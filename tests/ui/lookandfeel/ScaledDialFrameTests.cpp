#include "ScaledDialFrame.h"

#include "LitFrame.h"
#include "ReusedAddressImage.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane::dsp::ui;

// A lit blend is made again for strips whose pixels are new, even where a freed strip's pixels
// lay: the dial is shown unlit in between (its plain frame takes the resampled slot the lit
// strip had), the theme's strips are replaced, and the new main strip's pixels are placed where
// the old one's were if nothing holds those any more.
TEST (ScaledDialFrameCache, NewStripsAtAFreedStripsAddressAreBlendedAgain)
{
    constexpr int frame = 8, size = 8;
    const int weights[] = { fullLightWeight, 0, 0, 0 };
    juce::Image plainStrip (juce::Image::ARGB, frame, frame, true, juce::SoftwareImageType());
    plainStrip.clear (plainStrip.getBounds(), juce::Colours::blue);
    ScaledDialFrame dial;

    // The other light strips stay as they are; only the main one is new each time.
    std::array<juce::Image, 4> strips;
    for (auto& strip : strips)
        strip = juce::Image (juce::Image::ARGB, frame, frame, true, juce::SoftwareImageType());

    const auto blendOf = [&] (juce::Colour main) {
        strips[0] = tarn::test::imageAtReusedAddress (juce::Image::ARGB, frame, frame, main);
        const auto colour = dial.lit (strips.data(), weights, 4, 0, frame, frame, size).getPixelAt (4, 4);
        // Unlit for a while: the plain frame now holds the first resampled slot.
        dial.plain (plainStrip, 0, frame, frame, size);
        strips[0] = {};
        return colour;
    };

    EXPECT_EQ (blendOf (juce::Colours::red), juce::Colours::red);
    EXPECT_EQ (blendOf (juce::Colours::green), juce::Colours::green);
    EXPECT_EQ (blendOf (juce::Colours::red), juce::Colours::red);
}
