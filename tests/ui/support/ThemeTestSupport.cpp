/*
 * Test helpers for theme images: a cached copy of the product's theme, PNG encoding and decoding,
 * image edits that make broken strips, a pixel comparison, and a dial drawn through a
 * look-and-feel. The tests use them in order: they copy realTheme, replace strip bytes made by
 * encodePng from edited images, draw with drawDial, and compare areas with meanByteDifference.
 * saveSnapshot writes images out only when an environment variable names a folder.
 */
#include "ThemeTestSupport.h"

#include "TarnModule.h"

#include <cstdlib>

namespace tarn::test
{

const orvane::dsp::EditorTheme& realTheme()
{
    // Built on the first call and kept until the program ends, so references to it stay valid.
    static const auto theme = orvane::dsp::products::tarn::TarnModule().editorTheme();
    return theme;
}

orvane::dsp::ImageBytes encodePng (const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream (image, stream);
    const auto* data = static_cast<const char*> (stream.getData());
    return orvane::dsp::ImageBytes (data, data + stream.getDataSize());
}

juce::Image decodePng (const orvane::dsp::ImageBytes& bytes)
{
    // The format is found from the bytes; bytes that cannot be decoded give a null image.
    return juce::ImageFileFormat::loadFrom (bytes.data(), bytes.size());
}

juce::Image leftColumns (const juce::Image& image, int width)
{
    // The new image starts cleared, and drawing at the origin clips the source to the narrower
    // width.
    juce::Image result (image.getFormat(), width, image.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (result);
    g.drawImageAt (image, 0, 0);
    return result;
}

juce::Image withoutAlpha (const juce::Image& image)
{
    return image.convertedToFormat (juce::Image::RGB);
}

double meanByteDifference (const juce::Image& a, juce::Rectangle<int> areaA, const juce::Image& b, juce::Rectangle<int> areaB)
{
    // The loops below walk areaA's size, so areaB must be at least as large.
    const juce::Image::BitmapData da (a, areaA.getX(), areaA.getY(), areaA.getWidth(), areaA.getHeight());
    const juce::Image::BitmapData db (b, areaB.getX(), areaB.getY(), areaB.getWidth(), areaB.getHeight());
    double total = 0.0;
    int64_t count = 0;

    for (int y = 0; y < areaA.getHeight(); ++y)
        for (int x = 0; x < areaA.getWidth(); ++x)
        {
            const auto pa = da.getPixelColour (x, y);
            const auto pb = db.getPixelColour (x, y);
            total += std::abs ((int) pa.getAlpha() - (int) pb.getAlpha()) + std::abs ((int) pa.getRed() - (int) pb.getRed())
                + std::abs ((int) pa.getGreen() - (int) pb.getGreen()) + std::abs ((int) pa.getBlue() - (int) pb.getBlue());
            // Four channels are counted per pixel: one pixel that differs only by 8 in red gives
            // 8/4 = 2.0.
            count += 4;
        }

    // An empty area gives 0 rather than a division by zero.
    return count > 0 ? total / (double) count : 0.0;
}

juce::Image drawDial (juce::LookAndFeel_V4& lookAndFeel, const juce::String& parentName, int size, float position)
{
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // The parent carries the name a look-and-feel can read to pick a control's skin.
    juce::Component parent (parentName);
    juce::Slider slider;
    parent.addChildComponent (slider);
    // Angles 0 to 1 radians, and the slider only supplies context; position alone picks the frame.
    lookAndFeel.drawRotarySlider (g, 0, 0, size, size, position, 0.0f, 1.0f, slider);
    return image;
}

void saveSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto* folder = std::getenv ("TARN_UI_SNAPSHOT_DIR");
    // An unset or empty variable means nothing is written.
    if (folder == nullptr || *folder == 0)
        return;

    const auto file = juce::File (juce::String (folder)).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    // Removing the old file first keeps a shorter PNG from leaving stale bytes behind.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
}

} // namespace tarn::test
