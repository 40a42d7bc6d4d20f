// The separable binomial blur of the glow and bloom images.

#include "TarnSpectralDisplayDrawing.h"

#include <algorithm>
#include <vector>

namespace orvane::dsp::ui
{

using namespace spectral;
using namespace displaydrawing;

void TarnSpectralDisplay::blurGlowImage()
{
    blurImage (glowImage, glowScratch, glowBlurred);
}

void TarnSpectralDisplay::blurImage (const juce::Image& source, juce::Image& scratch, juce::Image& blurred)
{
    // Separable 7-tap binomial (1 6 15 20 15 6 1) / 64 on every byte; edges repeat. Each pass
    // runs over whole lines of bytes so the compiler can vectorise it.
    const auto filter = [] (const juce::uint8* const* taps, juce::uint8* out, int count) {
        for (int j = 0; j < count; ++j)
            out[j] = (juce::uint8) ((taps[0][j] + 6 * taps[1][j] + 15 * taps[2][j] + 20 * taps[3][j]
                                     + 15 * taps[4][j] + 6 * taps[5][j] + taps[6][j])
                                    >> 6);
    };

    {
        const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData out (scratch, juce::Image::BitmapData::writeOnly);
        const auto bytes = in.width * in.pixelStride;
        std::vector<juce::uint8> padded ((size_t) (bytes + 6 * in.pixelStride));
        for (int y = 0; y < in.height; ++y)
        {
            // The row with its edge pixels repeated three times on either side.
            const auto* row = in.getLinePointer (y);
            for (int e = 0; e < 3; ++e)
            {
                std::copy_n (row, in.pixelStride, padded.data() + e * in.pixelStride);
                std::copy_n (row + bytes - in.pixelStride, in.pixelStride, padded.data() + bytes + (3 + e) * in.pixelStride);
            }
            std::copy_n (row, bytes, padded.data() + 3 * in.pixelStride);
            const juce::uint8* taps[7];
            for (int t = 0; t < 7; ++t)
                taps[t] = padded.data() + t * in.pixelStride;
            filter (taps, out.getLinePointer (y), bytes);
        }
    }
    {
        const juce::Image::BitmapData in (scratch, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData out (blurred, juce::Image::BitmapData::writeOnly);
        const auto bytes = in.width * in.pixelStride;
        for (int y = 0; y < in.height; ++y)
        {
            const juce::uint8* taps[7];
            for (int t = 0; t < 7; ++t)
                taps[t] = in.getLinePointer (std::clamp (y + t - 3, 0, in.height - 1));
            filter (taps, out.getLinePointer (y), bytes);
        }
    }
}

} // namespace orvane::dsp::ui
