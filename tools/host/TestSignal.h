#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tarn::host
{

// A stereo test signal with distinct mid and side content across the audio band: mid holds
// 110 Hz, 1 kHz and 6 kHz, side holds 60 Hz, 2.5 kHz and 10 kHz plus a slow sweep, so a
// frequency-dependent stereo change is visible in the output. Fades in and out over 10 ms.
juce::AudioBuffer<float> makeTestSignal (double sampleRate, double seconds);

} // namespace tarn::host
