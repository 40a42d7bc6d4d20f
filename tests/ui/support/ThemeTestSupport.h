#pragma once

#include "EditorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarn::test
{

// The product's real theme, built once per test program and kept for its whole run (the
// look-and-feels and the lighting read the theme's bytes while they live).
const orvane::dsp::EditorTheme& realTheme();

// PNG bytes of an image (RGB or RGBA after its format).
orvane::dsp::ImageBytes encodePng (const juce::Image& image);

// The image decoded straight from bytes, without the shared cache.
juce::Image decodePng (const orvane::dsp::ImageBytes& bytes);

// The leftmost width columns of an image, as a new software image of the same format.
juce::Image leftColumns (const juce::Image& image, int width);

// An image of the same size in the RGB format (no alpha channel).
juce::Image withoutAlpha (const juce::Image& image);

// Mean absolute difference of the stored bytes of two same-sized areas.
double meanByteDifference (const juce::Image& a, juce::Rectangle<int> areaA, const juce::Image& b, juce::Rectangle<int> areaB);

// One frame of a rotary slider drawn by a look-and-feel into a new size x size image; the
// slider sits in a parent named parentName, as a parameter control names itself after its ID.
juce::Image drawDial (juce::LookAndFeel_V4& lookAndFeel, const juce::String& parentName, int size, float position);

// Saves an image as PNG into the folder named by TARN_UI_SNAPSHOT_DIR, when that is set.
void saveSnapshot (const juce::Image& image, const juce::String& name);

} // namespace tarn::test
