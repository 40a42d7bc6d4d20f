#pragma once

#include "AnalysisSnapshot.h"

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
// the largest 5:3 panel in it, the display window at (76, 70, 1648, 550) of 1800 x 1080.
struct DisplaySize
{
    int width = 0;
    int height = 0;
};

DisplaySize displaySizeInEditor (int editorWidth, int editorHeight);

} // namespace orvane::dsp::ui::displaytests
