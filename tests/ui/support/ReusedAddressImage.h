#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarn::test
{

// An image whose pixel data is placed at one fixed address whenever no other image made here
// holds it, and anywhere else while one does: the image made after the last one there was freed
// gets its address, as any allocator may give it. For caches that must not take pixels at an
// address they saw for the pixels seen there.
juce::Image imageAtReusedAddress (juce::Image::PixelFormat, int width, int height, juce::Colour fill);

} // namespace tarn::test
