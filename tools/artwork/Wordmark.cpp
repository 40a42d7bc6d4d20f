/*
 * Renders the product name with FreeType into a transparent RGBA raster. Each letter is rasterised
 * and its coverage copied out. The letters are then laid out with equal gaps over a fixed text
 * width, centred in the image, and shaded with a vertical gradient from the cap top to the
 * baseline. The FreeType library and face are held by unique_ptrs with custom deleters, so every
 * early error return frees them. On failure the error string is filled and a 0 × 0 raster is
 * returned.
 */
#include "Wordmark.h"

#include "ArtMath.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <vector>

namespace orvane::artwork
{
namespace
{
constexpr int wordmarkWidth = 940;
constexpr int wordmarkHeight = 180;
constexpr const char* productName = "TARN";
constexpr int pixelSize = 168;
constexpr int textWidth = 720; // the letters are spread evenly over this width

// One rendered letter: its bitmap's offsets from the pen position and the baseline (top counts
// upward), its size, and a tightly packed copy of its coverage bytes.
struct Glyph
{
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<std::uint8_t> coverage;
};

struct LibraryCloser
{
    void operator() (FT_Library l) const { FT_Done_FreeType (l); }
};
struct FaceCloser
{
    void operator() (FT_Face f) const { FT_Done_Face (f); }
};
} // namespace

Raster renderWordmark (const std::string& fontPath, std::string& error)
{
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType (&rawLibrary) != 0)
    {
        error = "cannot initialise FreeType";
        return { 0, 0, PixelLayout::rgba };
    }
    // Declared before the face, so it is destroyed after it; the face must be done before the
    // library that owns it.
    std::unique_ptr<FT_LibraryRec_, LibraryCloser> library (rawLibrary);

    FT_Face rawFace = nullptr;
    if (FT_New_Face (library.get(), fontPath.c_str(), 0, &rawFace) != 0)
    {
        error = "cannot load the font " + fontPath;
        return { 0, 0, PixelLayout::rgba };
    }
    std::unique_ptr<FT_FaceRec_, FaceCloser> face (rawFace);
    FT_Set_Pixel_Sizes (face.get(), 0, pixelSize);

    std::vector<Glyph> glyphs;
    for (const char* c = productName; *c != 0; ++c)
    {
        if (FT_Load_Char (face.get(), static_cast<FT_ULong> (*c), FT_LOAD_RENDER) != 0)
        {
            error = std::string ("cannot render '") + *c + "' from " + fontPath;
            return { 0, 0, PixelLayout::rgba };
        }
        // The slot is overwritten by the next FT_Load_Char, so the bitmap is copied out here. Rows
        // are read with the bitmap's pitch, which may be wider than its width, and stored packed.
        const FT_GlyphSlot slot = face->glyph;
        Glyph g { slot->bitmap_left, slot->bitmap_top, static_cast<int> (slot->bitmap.width), static_cast<int> (slot->bitmap.rows), {} };
        g.coverage.resize (static_cast<std::size_t> (g.width * g.rows));
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x)
                g.coverage[static_cast<std::size_t> (y * g.width + x)] = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
        glyphs.push_back (std::move (g));
    }

    // Spread the inked boxes evenly, and centre the capitals vertically on their ink.
    int inkWidth = 0, capTop = 0;
    for (const auto& g : glyphs)
    {
        inkWidth += g.width;
        // capTop ends as the tallest bitmap_top, the height of the highest ink above the baseline.
        capTop = std::max (capTop, g.top);
    }
    const int gaps = static_cast<int> (glyphs.size()) - 1;
    // Example: with four letters and 480 pixels of ink, the three gaps are each (720 - 480) / 3 =
    // 80.
    const int gap = gaps > 0 ? (textWidth - inkWidth) / gaps : 0;
    // Example: with capTop 120 the baseline is 150, so the ink spans rows 30 to 150 and leaves 30
    // rows above and below.
    const int baseline = (wordmarkHeight + capTop) / 2;

    Raster out (wordmarkWidth, wordmarkHeight, PixelLayout::rgba);
    const Vec3 top { 0.965f, 0.945f, 0.890f }, bottom { 0.785f, 0.730f, 0.585f };
    // Centres the whole tracked line: for 480 ink plus 240 of gaps, the pen starts at (940 - 720)
    // / 2 = 110.
    int penX = (wordmarkWidth - (inkWidth + gap * gaps)) / 2;
    for (const auto& g : glyphs)
    {
        for (int y = 0; y < g.rows; ++y)
        {
            const int py = baseline - g.top + y;
            if (py < 0 || py >= wordmarkHeight)
                continue;
            // The gradient runs from the cap top (t 0, the light colour) down to the baseline (t
            // 1, the darker one).
            const float t = smoothstep (static_cast<float> (baseline - capTop), static_cast<float> (baseline), static_cast<float> (py));
            const Vec3 c = mix (top, bottom, t);
            for (int x = 0; x < g.width; ++x)
            {
                const int px = penX + x;
                const std::uint8_t a = g.coverage[static_cast<std::size_t> (y * g.width + x)];
                // Pixels with no coverage are left at the raster's zero fill, which is
                // transparent.
                if (px < 0 || px >= wordmarkWidth || a == 0)
                    continue;
                std::uint8_t* p = out.pixel (px, py);
                p[0] = toByte (c.x);
                p[1] = toByte (c.y);
                p[2] = toByte (c.z);
                // Straight alpha: the colour is written in full and the coverage alone sets the
                // opacity.
                p[3] = a;
            }
        }
        penX += g.width + gap;
    }
    return out;
}

} // namespace orvane::artwork
