#pragma once

#include "AnalysisSnapshot.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace orvane::dsp::ui::displaytests
{

// What the engine publishes for a few seconds of music-like audio: a bass line with harmonics,
// a chord, hats and a pink noise bed, wider in the highs. Each entry is one accepted analyser
// frame (about 10.7 ms apart at 48 kHz), as the editor's timer would copy it.
struct RealisticFeed
{
    std::vector<AnalysisSnapshot> frames;
};

const RealisticFeed& realisticFeed();

// The display's size inside an editor of this size: the workspace below the 86-pixel header,
// the largest 5:3 panel in it, the display window where the panel's table puts it.
struct DisplaySize
{
    int width = 0;
    int height = 0;
};

DisplaySize displaySizeInEditor (int editorWidth, int editorHeight);

// The display window's part of panel art of any size, as the workspace crops the backdrop.
juce::Rectangle<float> backdropCropOf (const juce::Image& panelArt);

// The display's design width: lengths inside the display scale by its width over this.
float windowDesignWidth();

} // namespace orvane::dsp::ui::displaytests
