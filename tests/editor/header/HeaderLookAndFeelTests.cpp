// The header's typefaces and what its look-and-feel draws, checked on pixels by property.
#include "ImageProbe.h"
#include "OrvaneHeaderLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using orvane::dsp::headerFont;
using orvane::dsp::headerFontFrom;
using orvane::dsp::OrvaneHeaderLookAndFeel;
using tarn::test::ImageProbe;
namespace palette = orvane::dsp::headerPalette;

// Icons are drawn magnified, so that sub-pixel offsets and stroke colours are measurable.
constexpr float magnification = 8.0f;

// Renders only drawButtonText into a transparent image scaled up by magnification, so the image
// holds the icon or text alone with no face; a 24 × 27 button gives a 192 × 216 image, and the
// transform maps button coordinates onto it.
juce::Image drawIcon (OrvaneHeaderLookAndFeel& lookAndFeel, juce::TextButton& button, bool highlighted, bool down)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (button.getWidth()) * magnification),
                       juce::roundToInt (static_cast<float> (button.getHeight()) * magnification), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (magnification));
    lookAndFeel.drawButtonText (g, button, highlighted, down);
    return image;
}

// The same as drawIcon, but for drawButtonBackground with red as the background colour argument;
// the face test below expects the base grey at the centre, so the drawn face does not take this
// argument's colour.
juce::Image drawFace (OrvaneHeaderLookAndFeel& lookAndFeel, juce::TextButton& button, bool highlighted, bool down)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (button.getWidth()) * magnification),
                       juce::roundToInt (static_cast<float> (button.getHeight()) * magnification), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (magnification));
    lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
    return image;
}

// One 220 × 24 item at natural size: not a separator, no submenu, no shortcut text, no icon and no
// text colour override, so only the active, highlighted and ticked flags vary between calls.
juce::Image drawMenuItem (OrvaneHeaderLookAndFeel& lookAndFeel, bool active, bool highlighted, bool ticked)
{
    juce::Image image (juce::Image::ARGB, 220, 24, true);
    juce::Graphics g (image);
    lookAndFeel.drawPopupMenuItem (g, image.getBounds(), false, active, highlighted, ticked, false, "Moss enamel", {},
                                   nullptr, nullptr);
    return image;
}

// Each of the four channels is checked separately, in 0..255 units, so a failure names the channel
// that is off.
void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance);
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance);
}

// Each test gets a new look-and-feel and a 24 × 27 button tagged with the "previous" role, the
// size of the compact previous button in the layout table.
class HeaderLookAndFeelTest : public ::testing::Test
{
protected:
    HeaderLookAndFeelTest()
    {
        button.setBounds (0, 0, 24, 27);
        button.getProperties().set (OrvaneHeaderLookAndFeel::roleProperty, "previous");
    }

    OrvaneHeaderLookAndFeel lookAndFeel;
    juce::TextButton button { "<" };
};

// headerFont (height, bold) passes the height through unchanged and picks the face by the flag
// alone.
TEST (HeaderFont, RegularIsTheThinFaceAndBoldTheExtraBoldOne)
{
    const auto regular = headerFont (7.8f, false);
    const auto bold = headerFont (13.4f, true);

    EXPECT_EQ (regular.getTypefaceName(), "JetBrains Mono");
    EXPECT_EQ (regular.getTypefaceStyle(), "Thin");
    EXPECT_FLOAT_EQ (regular.getHeight(), 7.8f);
    EXPECT_EQ (bold.getTypefaceName(), "JetBrains Mono");
    EXPECT_EQ (bold.getTypefaceStyle(), "ExtraBold");
    EXPECT_FLOAT_EQ (bold.getHeight(), 13.4f);
}

// Typeface pointers are compared rather than names, so the heights 10, 31 and 11.8 must all return
// the very same two typeface objects.
TEST (HeaderFont, EveryRequestSharesTheTwoTypefacesMadeOnce)
{
    const auto thin = headerFont (10.0f, false).getTypefacePtr();
    const auto bold = headerFont (10.0f, true).getTypefacePtr();
    ASSERT_NE (thin, nullptr);
    ASSERT_NE (bold, nullptr);
    EXPECT_NE (thin, bold);
    EXPECT_EQ (headerFont (31.0f, false).getTypefacePtr(), thin);
    EXPECT_EQ (headerFont (11.8f, true).getTypefacePtr(), bold);
}

// headerFontFrom takes the height, the bold flag, then the thin and bold typefaces to choose from;
// a null pointer stands for a face that is not there.
TEST (HeaderFont, FallsBackFromBoldToThinButNeverFromThinToBold)
{
    const auto thin = headerFont (10.0f, false).getTypefacePtr();
    const auto bold = headerFont (10.0f, true).getTypefacePtr();
    const juce::Typeface::Ptr none;

    // A bold request with only the thin face gets the thin one.
    EXPECT_EQ (headerFontFrom (9.0f, true, thin, none).getTypefacePtr(), thin);

    // No thin face: a regular request gets the framework's default face, not the bold one.
    const auto regularWithoutThin = headerFontFrom (9.0f, false, none, bold);
    EXPECT_NE (regularWithoutThin.getTypefacePtr(), bold);
    EXPECT_EQ (regularWithoutThin.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ (regularWithoutThin.getHeight(), 9.0f);
    // With the bold face present, a bold request still gets it even though the thin one is
    // missing.
    EXPECT_EQ (headerFontFrom (9.0f, true, none, bold).getTypefacePtr(), bold);

    // With neither face, the default sans-serif face is used, and the requested height is still
    // kept.
    const auto neither = headerFontFrom (12.0f, true, none, none);
    EXPECT_EQ (neither.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ (neither.getHeight(), 12.0f);
}

// Centroids are in magnified pixels, so dividing by magnification turns the shift into button
// pixels: about 0.35 up when hovered and 0.6 down when pressed, with no sideways shift.
TEST_F (HeaderLookAndFeelTest, ChevronRisesWhenHoveredAndSinksWhenPressed)
{
    const auto rest = ImageProbe::alphaCentroid (drawIcon (lookAndFeel, button, false, false));
    const auto hovered = ImageProbe::alphaCentroid (drawIcon (lookAndFeel, button, true, false));
    const auto pressed = ImageProbe::alphaCentroid (drawIcon (lookAndFeel, button, true, true));

    EXPECT_NEAR ((hovered.y - rest.y) / magnification, -0.35, 0.03);
    EXPECT_NEAR ((pressed.y - rest.y) / magnification, 0.6, 0.03);
    EXPECT_NEAR (hovered.x, rest.x, 0.01);
    // At rest the chevron is centred on the button.
    EXPECT_NEAR (rest.y / magnification, 27.0 / 2.0, 0.05);
}

// The most opaque pixel stands for the stroke at full coverage. Its alpha separates the states:
// neutral at 0.94 at rest, accent at 0.9 hovered, full accent pressed.
TEST_F (HeaderLookAndFeelTest, IconColourFollowsTheButtonState)
{
    const auto accent = juce::Colour (palette::accent);
    const auto neutral = juce::Colour (palette::neutral);

    expectColourNear (ImageProbe::mostOpaquePixel (drawIcon (lookAndFeel, button, false, false)),
                      neutral.withAlpha (0.94f), 2);
    expectColourNear (ImageProbe::mostOpaquePixel (drawIcon (lookAndFeel, button, true, false)), accent.withAlpha (0.9f), 2);
    expectColourNear (ImageProbe::mostOpaquePixel (drawIcon (lookAndFeel, button, true, true)), accent, 2);

    // Disabled wins over hover and press: even with both flags set, the icon is neutral at 0.32.
    button.setEnabled (false);
    expectColourNear (ImageProbe::mostOpaquePixel (drawIcon (lookAndFeel, button, true, true)),
                      neutral.withAlpha (0.32f), 2);
}

// Each known role must draw its own icon, and both a button without the property and one with an
// unrecognised role fall back to drawing their text. At 34 × 32 every image is 272 × 256, and each
// needs more than 20 strongly opaque pixels.
TEST_F (HeaderLookAndFeelTest, EachRoleDrawsItsOwnIconAndUnknownRolesTheirText)
{
    struct Case
    {
        const char* role;
        const char* text;
    };
    std::vector<juce::Image> drawn;
    for (const auto& c : { Case { "previous", "<" }, Case { "next", ">" }, Case { "save", "+" },
                           Case { "import", "IN" }, Case { "export", "OUT" }, Case { "privacy", "P" },
                           Case { "more", "..." }, Case { "", "ok" }, Case { "unknown", "ok" } })
    {
        juce::TextButton b (c.text);
        b.setBounds (0, 0, 34, 32);
        // An empty role leaves the property unset, which is a different case from the "unknown"
        // role set to an unrecognised value.
        if (*c.role != 0)
            b.getProperties().set (OrvaneHeaderLookAndFeel::roleProperty, c.role);
        drawn.push_back (drawIcon (lookAndFeel, b, false, false));
        EXPECT_GT (ImageProbe::countPixels (drawn.back(), drawn.back().getBounds(), [] (auto p) { return p.getAlpha() > 100; }),
                   20)
            << c.role;
    }

    // Distinct icons: no two roles draw the same picture (the two text buttons aside).
    for (size_t i = 0; i + 2 < drawn.size(); ++i)
        for (size_t j = i + 1; j + 2 < drawn.size(); ++j)
        {
            // Counts pixels whose alpha differs by more than 100 between two images of the same
            // size. The loop bounds stop before the last two entries, which both draw "ok".
            int differing = 0;
            for (int y = 0; y < drawn[i].getHeight(); ++y)
                for (int x = 0; x < drawn[i].getWidth(); ++x)
                    differing += std::abs (drawn[i].getPixelAt (x, y).getAlpha() - drawn[j].getPixelAt (x, y).getAlpha()) > 100;
            EXPECT_GT (differing, 100) << i << " and " << j;
        }

    // Import points up (its weight above the tray), export down onto it: the arrow heads differ
    // by where the most ink sits.
    const auto importCentre = ImageProbe::alphaCentroid (drawn[3]);
    // Index 3 is import and index 4 is export, following the order of the cases above.
    const auto exportCentre = ImageProbe::alphaCentroid (drawn[4]);
    EXPECT_LT (importCentre.y, exportCentre.y);
}

// The 40 × 27 button gives a 320 × 216 image, so centre (160, 104) is (20, 13) in button pixels.
// The rim stroke spans about 0.175 to 0.825 of a pixel from the edge, so x 2 (0.25 in button
// pixels) is covered by the rim alone.
TEST_F (HeaderLookAndFeelTest, FaceBrightensWhenHoveredAndDullsWhenDisabled)
{
    button.setBounds (0, 0, 40, 27);
    // Magnified: the centre of the face, and a pixel covered by the rim's stroke alone (the rim
    // runs along the face's edge half a pixel in, 0.65 wide).
    const juce::Point<int> centre (160, 104);
    const juce::Point<int> rimOnly (2, 104);
    const auto pixel = [] (const juce::Image& image, juce::Point<int> p) { return image.getPixelAt (p.x, p.y); };

    const auto rest = drawFace (lookAndFeel, button, false, false);
    const auto hovered = drawFace (lookAndFeel, button, true, false);
    const auto pressed = drawFace (lookAndFeel, button, true, true);
    // Hovered must be brighter than rest by more than 0.02, and pressed darker than hovered,
    // though not necessarily darker than rest.
    EXPECT_GT (ImageProbe::brightness (pixel (hovered, centre)), ImageProbe::brightness (pixel (rest, centre)) + 0.02f);
    EXPECT_LT (ImageProbe::brightness (pixel (pressed, centre)), ImageProbe::brightness (pixel (hovered, centre)));

    // At rest the face is the base grey; hovered it carries an accent outline, at rest none.
    expectColourNear (pixel (rest, centre), juce::Colour (palette::buttonBase), 8);
    EXPECT_EQ (ImageProbe::countPixels (rest, rest.getBounds(), ImageProbe::isAccentLike), 0);
    EXPECT_GT (ImageProbe::countPixels (hovered, hovered.getBounds(), ImageProbe::isAccentLike), 100);
    // The rim alone shows the rim colour at 0.78 alpha at rest, against 0.34 once the button is
    // disabled.
    expectColourNear (pixel (rest, rimOnly), juce::Colour (palette::rim).withAlpha (0.78f), 3);

    button.setEnabled (false);
    const auto disabled = drawFace (lookAndFeel, button, false, false);
    const auto disabledHovered = drawFace (lookAndFeel, button, true, false);
    // Disabled means below 85 % of the resting brightness, no more saturated, and no accent
    // outline even when hovered.
    EXPECT_LT (ImageProbe::brightness (pixel (disabled, centre)), ImageProbe::brightness (pixel (rest, centre)) * 0.85f);
    EXPECT_LE (pixel (disabled, centre).getSaturation(), pixel (rest, centre).getSaturation());
    EXPECT_EQ (ImageProbe::countPixels (disabledHovered, disabledHovered.getBounds(), ImageProbe::isAccentLike), 0);
    expectColourNear (pixel (disabled, rimOnly), juce::Colour (palette::rim).withAlpha (0.34f), 3);
}

// The text region starts at x 18, just past the tick region (x 12..18), and isText leaves out
// accent pixels, so the tick dot cannot be taken for text. In both items the first ink must fall
// in columns 25..28.
TEST_F (HeaderLookAndFeelTest, MenuItemTextStartsAtTheSamePlaceTickedOrNot)
{
    const auto isText = [] (juce::Colour c) { return c.getAlpha() > 60 && ! ImageProbe::isAccentLike (c); };
    const juce::Rectangle<int> textRegion (18, 0, 200, 24);

    const auto ticked = drawMenuItem (lookAndFeel, true, false, true);
    const auto plain = drawMenuItem (lookAndFeel, true, false, false);

    const auto tickedStart = ImageProbe::leftmostColumn (ticked, textRegion, isText);
    EXPECT_EQ (tickedStart, ImageProbe::leftmostColumn (plain, textRegion, isText));
    EXPECT_GE (tickedStart, 25);
    EXPECT_LE (tickedStart, 28);

    // The tick is an accent dot left of the text; an unticked item has none.
    const juce::Rectangle<int> tickRegion (12, 8, 7, 8);
    EXPECT_GT (ImageProbe::countPixels (ticked, tickRegion, ImageProbe::isAccentLike), 4);
    EXPECT_EQ (ImageProbe::countPixels (plain, plain.getBounds(), ImageProbe::isAccentLike), 0);
}

// Only an item that is both active and highlighted puts ink at the far right; highlighting an
// inactive item draws no box.
TEST_F (HeaderLookAndFeelTest, OnlyActiveItemsGetTheHighlightBox)
{
    // Far right of the item: only the highlight box reaches there.
    const juce::Rectangle<int> rightEnd (200, 4, 14, 16);
    const auto opaque = [] (juce::Colour c) { return c.getAlpha() > 10; };

    EXPECT_GT (ImageProbe::countPixels (drawMenuItem (lookAndFeel, true, true, false), rightEnd, opaque), 100);
    EXPECT_EQ (ImageProbe::countPixels (drawMenuItem (lookAndFeel, false, true, false), rightEnd, opaque), 0);
    EXPECT_EQ (ImageProbe::countPixels (drawMenuItem (lookAndFeel, true, false, false), rightEnd, opaque), 0);

    // Inactive text is faint: 0.34 of the text colour's alpha against 0.92 for active text.
    const auto inactiveInk = ImageProbe::mostOpaquePixel (drawMenuItem (lookAndFeel, false, false, false)).getFloatAlpha();
    const auto activeInk = ImageProbe::mostOpaquePixel (drawMenuItem (lookAndFeel, true, false, false)).getFloatAlpha();
    EXPECT_NEAR (inactiveInk / activeInk, 0.34f / 0.92f, 0.05f);
}

// A separator is drawn even with active, highlighted and ticked all set, and none of those flags
// add accent. In a 120 × 9 image the line stays out of the 8 columns at each end and out of the
// top three rows, and inks more than 100 of the 104 pixels in the middle row.
TEST_F (HeaderLookAndFeelTest, SeparatorIsOneFaintLineInset8Pixels)
{
    juce::Image image (juce::Image::ARGB, 120, 9, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawPopupMenuItem (g, image.getBounds(), true, true, true, true, false, "ignored", {}, nullptr,
                                       nullptr);
    }
    const auto opaque = [] (juce::Colour c) { return c.getAlpha() > 10; };
    EXPECT_EQ (ImageProbe::countPixels (image, { 0, 0, 8, 9 }, opaque), 0);
    EXPECT_EQ (ImageProbe::countPixels (image, { 112, 0, 8, 9 }, opaque), 0);
    EXPECT_GT (ImageProbe::countPixels (image, { 8, 4, 104, 1 }, opaque), 100);
    EXPECT_EQ (ImageProbe::countPixels (image, { 0, 0, 120, 3 }, opaque), 0);
    EXPECT_EQ (ImageProbe::countPixels (image, image.getBounds(), ImageProbe::isAccentLike), 0);
}

// Rows 3 and 116 are checked against the two gradient ends. At mid-height the edge column is
// brighter than column 3, which shows the rim.
TEST_F (HeaderLookAndFeelTest, PopupBackgroundDarkensDownwardsInsideARim)
{
    juce::Image image (juce::Image::ARGB, 160, 120, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawPopupMenuBackground (g, image.getWidth(), image.getHeight());
    }
    const auto top = image.getPixelAt (80, 3);
    const auto bottom = image.getPixelAt (80, 116);
    expectColourNear (top, juce::Colour (palette::popupTop), 3);
    expectColourNear (bottom, juce::Colour (palette::popupBottom), 3);
    EXPECT_GT (ImageProbe::brightness (image.getPixelAt (0, 60)), ImageProbe::brightness (image.getPixelAt (3, 60)));
}

// Button state and arrow-button bounds are passed as false and zeros. Icon pixels are those at
// least 0.15 brighter than the face at the centre: some must sit in x 177..199, and none inside
// the inset area x 4..173.
TEST_F (HeaderLookAndFeelTest, ComboBoxIsAButtonFaceWithADownArrowAtTheRight)
{
    juce::ComboBox box;
    box.setBounds (0, 0, 200, 27);
    juce::Image image (juce::Image::ARGB, 200, 27, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawComboBox (g, 200, 27, false, 0, 0, 0, 0, box);
    }
    const auto faceBrightness = ImageProbe::brightness (image.getPixelAt (100, 13));
    const auto isIcon = [faceBrightness] (juce::Colour c) { return ImageProbe::brightness (c) > faceBrightness + 0.15f; };

    // The arrow sits in the rightmost 23 pixels, nowhere else.
    EXPECT_GT (ImageProbe::countPixels (image, { 177, 8, 23, 12 }, isIcon), 5);
    EXPECT_EQ (ImageProbe::countPixels (image, { 4, 4, 170, 19 }, isIcon), 0);

    juce::Label label;
    lookAndFeel.positionComboBoxText (box, label);
    // The label spans x 9..173, which leaves the arrow's 27 pixels on the right, with a 2-pixel
    // inset at the top and bottom.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (9, 2, 164, 23));
    EXPECT_EQ (label.getFont().getTypefaceStyle(), "ExtraBold");
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centredLeft);
    EXPECT_TRUE (label.getBorderSize().isEmpty());
}

// 27 × 0.34 would be 9.18, yet a 27-pixel button expects 10.0, while 40 follows the 0.34 ratio
// exactly (13.6).
TEST_F (HeaderLookAndFeelTest, FontsOfTheDrawnTextComeFromTheEmbeddedFaces)
{
    juce::ComboBox box;
    EXPECT_EQ (lookAndFeel.getPopupMenuFont().getTypefaceStyle(), "Thin");
    EXPECT_FLOAT_EQ (lookAndFeel.getPopupMenuFont().getHeight(), 11.5f);
    EXPECT_EQ (lookAndFeel.getComboBoxFont (box).getTypefaceStyle(), "ExtraBold");
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 11.8f);
    EXPECT_EQ (lookAndFeel.getTextButtonFont (button, 27).getTypefaceStyle(), "ExtraBold");
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 27).getHeight(), 10.0f);
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 40).getHeight(), 40 * 0.34f);
}

// Every pixel must stay fully transparent, whatever the slider position, range and style passed.
TEST_F (HeaderLookAndFeelTest, SliderDrawsNothing)
{
    juce::Slider slider;
    slider.setBounds (0, 0, 100, 30);
    juce::Image image (juce::Image::ARGB, 100, 30, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawLinearSlider (g, 0, 0, 100, 30, 50.0f, 0.0f, 100.0f, juce::Slider::LinearHorizontal, slider);
    }
    EXPECT_EQ (ImageProbe::countPixels (image, image.getBounds(), [] (auto c) { return c.getAlpha() > 0; }), 0);
}

} // namespace
