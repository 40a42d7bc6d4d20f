// The live lighting pass on Mesa's llvmpipe under Xvfb, read back from a frame buffer, and the
// choice between it and the software path.
#include "GlTestWindow.h"
#include "LightingPathChoice.h"
#include "SharedImageCache.h"
#include "TarnLightingShader.h"
#include "TarnPanel.h"
#include "TarnSceneLighting.h"
#include "ThemeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>

using namespace orvane::dsp;
using namespace orvane::dsp::ui;
using tarn::test::GlWindow;
using tarn::test::realTheme;
namespace table = orvane::dsp::products::tarn::panel;

namespace
{
// Keeps the log lines written while it is installed.
class CapturingLogger : public juce::Logger
{
public:
    // Installing in the constructor and clearing in the destructor ties capture to the object's
    // scope, so each test declares it first and it stays current for the whole test body.
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        // The lock makes adding a line and counting lines exclusive, so a count never runs while a
        // line is being added.
        const juce::ScopedLock lock (mutex);
        lines.add (message);
    }

    // Counts the captured lines that begin with the prefix; each test compares it with an exact
    // number, so a message logged twice fails just as one that is missing does.
    int count (const juce::String& prefix) const
    {
        const juce::ScopedLock lock (mutex);
        int n = 0;
        for (const auto& line : lines)
            n += line.startsWith (prefix) ? 1 : 0;
        return n;
    }

private:
    juce::CriticalSection mutex;
    juce::StringArray lines;
};

// Mean absolute difference of two images over a rectangle, in 8-bit units.
double difference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // The same rectangle is read from both images, so they must have the same pass size for the
    // comparison to mean anything.
    return tarn::test::meanByteDifference (a, area, b, area);
}

// Samples every third pixel in each direction and counts the image as blank only if none is
// brighter than 0.02; an image with no pixels is blank.
bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            if (image.getPixelAt (x, y).getBrightness() > 0.02f)
                return false;
    return true;
}

// A panel point (panel units) in a pass of the given size.
juce::Point<int> at (double x, double y, int width, int height)
{
    // Scales panel units by the pass size over the panel size, then truncates toward zero, so
    // points near an edge round inward.
    return { (int) (x / table::width * (float) width), (int) (y / table::height * (float) height) };
}

// The square around a dial's knob in a pass of the given size.
juce::Rectangle<int> knobSquare (const table::Dial& dial, int width, int height)
{
    // Built from the two opposite corners of the dial's bounding square, each mapped through at().
    return { at (dial.centreX - dial.radius, dial.centreY - dial.radius, width, height),
             at (dial.centreX + dial.radius, dial.centreY + dial.radius, width, height) };
}
} // namespace

TEST (LightingPathChoice, GlxIsThereUnderXvfb)
{
    // Every later test that opens a GlWindow depends on this holding.
    EXPECT_TRUE (canAttachOpenGLContext());
}

TEST (LightingPathChoice, SoftwareRasterisersTakeTheSoftwarePath)
{
    struct Case
    {
        const char* renderer;
        bool software;
    };
    // Each renderer string is paired with the expected answer; hardware names such as the AMD one
    // also mention LLVM, so matching on LLVM alone would give a wrong answer, and the empty string
    // counts as hardware.
    const Case cases[] = {
        { "llvmpipe (LLVM 15.0.6, 256 bits)", true },
        { "softpipe", true },
        { "Software Rasterizer", true },
        { "Mesa swrast", true },
        { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
        { "NVIDIA GeForce RTX 3060/PCIe/SSE2", false },
        { "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LightingPathChoice::isSoftwareRenderer (c.renderer), c.software) << c.renderer;

    // Without a current context there is nothing to run the pass on, unless it is forced.
    EXPECT_FALSE (LightingPathChoice::shouldRunLightingPass());
    // The forced flag is shared state, so every test that sets it clears it again before the next
    // check or test.
    LightingPathChoice::setLightingPassForced (true);
    EXPECT_TRUE (LightingPathChoice::shouldRunLightingPass());
    LightingPathChoice::setLightingPassForced (false);

    GlWindow gl;
    // Each flag starts at the opposite of its expected value, so a lambda that never assigned it
    // would fail the checks below.
    bool onLlvmpipe = true, forced = false;
    ASSERT_TRUE (gl.run ([&] {
        // Inside a current llvmpipe context the pass is refused on its own, and forcing still
        // overrides that.
        onLlvmpipe = LightingPathChoice::shouldRunLightingPass();
        LightingPathChoice::setLightingPassForced (true);
        forced = LightingPathChoice::shouldRunLightingPass();
        LightingPathChoice::setLightingPassForced (false);
    }));
    EXPECT_FALSE (onLlvmpipe);
    EXPECT_TRUE (forced);
}

TEST (SceneLighting, KnobAnglesSpanTheDialTravelAroundUp)
{
    struct Case
    {
        int knob;
        float value;
        float angle;
    };
    // Knob 0 travels 120 degrees either side of up (0.75 gives 60 degrees); knobs 2, 3 and 5
    // travel 135 degrees, so knob 2 at 0.25 is half of -135, about -1.178.
    const Case cases[] = {
        { 0, 0.5f, 0.0f },
        { 0, 1.0f, 2.0943952f },
        { 0, 0.0f, -2.0943952f },
        { 0, 0.75f, 1.0471976f },
        { 1, 0.5f, 0.0f },
        { 3, 1.0f, 2.3561945f },
        { 5, 0.0f, -2.3561945f },
        { 2, 0.25f, -1.1780972f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (TarnSceneLighting::knobAngle (c.knob, c.value), c.angle, 1.0e-6f) << c.knob << " at " << c.value;
}

TEST (SceneLighting, TheShadersKnobsAreThePanelsDials)
{
    // Each knob of the shader's table, in order, at the centre and radius of the panel's dial,
    // with its own angle uniform; the loops over the knobs cover them all.
    const std::string source = tarnLightingShaderSource();
    // Captures a knob's centre x, centre y and radius and the index of its angle uniform from each
    // line that returns that knob.
    const std::regex knobLine (R"(return vec4 \(([0-9.]+), ([0-9.]+), ([0-9.]+), a([0-9]+)\);)");
    size_t knob = 0;
    for (std::sregex_iterator it (source.begin(), source.end(), knobLine), end; it != end; ++it, ++knob)
    {
        // Stops before indexing past the table if the shader holds more knob lines than the panel
        // has dials.
        ASSERT_LT (knob, table::dials.size());
        const auto& dial = table::dials[knob];
        EXPECT_EQ (std::stof ((*it)[1]), (float) dial.centreX) << knob;
        EXPECT_EQ (std::stof ((*it)[2]), (float) dial.centreY) << knob;
        EXPECT_EQ (std::stof ((*it)[3]), (float) dial.radius) << knob;
        // The uniform index must equal the match's position, so the knob lines are in table order.
        EXPECT_EQ (std::stoul ((*it)[4]), knob);
        EXPECT_NE (source.find ("uniform float a" + std::to_string (knob) + ";"), std::string::npos) << knob;
    }
    // Equal counts show that no dial is missing from the shader.
    EXPECT_EQ (knob, table::dials.size());
    EXPECT_NE (source.find ("i < " + std::to_string (table::dials.size()) + ";"), std::string::npos);
    EXPECT_EQ (source.find ('@'), std::string::npos);
}

TEST (SceneLighting, NeedsAnOpenGLContextAndAllFiveMaterials)
{
    CapturingLogger log;
    TarnSceneLighting lighting (realTheme());

    juce::Image image (juce::Image::ARGB, 90, 54, true);
    juce::Graphics g (image);
    // Set beforehand so that the render call clearing it can be seen.
    lighting.renderedThisFrame = true;
    // No OpenGL context is current here, so the render call returns false.
    EXPECT_FALSE (lighting.render (g, { 0.0f, 0.0f, 90.0f, 54.0f }));
    EXPECT_FALSE (lighting.renderedThisFrame);

    GlWindow gl;
    // Pointer-to-member loop: each pass empties one image field in a fresh copy of the theme,
    // leaving the others whole.
    for (auto field : { &EditorTheme::normalImage, &EditorTheme::albedoImage, &EditorTheme::panelImage })
    {
        auto theme = realTheme();
        (theme.*field).clear();
        TarnSceneLighting incomplete (theme);
        bool drew = true;
        gl.renderPass (incomplete, 90, 54, drew);
        EXPECT_FALSE (drew);
    }

    auto broken = realTheme();
    // Keeps only the first 100 bytes of the image data.
    broken.roughnessImage.resize (100); // a header, then nothing
    TarnSceneLighting truncated (broken);
    bool drew = true;
    gl.renderPass (truncated, 90, 54, drew);
    EXPECT_FALSE (drew);
    // Missing or broken images fail without writing a single log line.
    EXPECT_EQ (log.count (""), 0);
}

TEST (SceneLighting, ABrokenShaderFailsAndIsLoggedOnce)
{
    CapturingLogger log;
    GlWindow gl;
    // The second argument replaces the shader source with one that cannot compile.
    TarnSceneLighting lighting (realTheme(), "void main() { gl_FragColor = undefinedThing; }");

    bool drew = true;
    gl.renderPass (lighting, 90, 54, drew);
    EXPECT_FALSE (drew);
    // A second pass still fails, yet the error line is counted only once over both passes.
    gl.renderPass (lighting, 90, 54, drew);
    EXPECT_FALSE (drew);
    EXPECT_EQ (log.count (TarnSceneLighting::shaderErrorPrefix), 1);
    EXPECT_EQ (log.count (TarnSceneLighting::activeMessage), 0);
}

TEST (SceneLighting, DrawsThePanelAndTurnsTheKnobsOnLlvmpipe)
{
    CapturingLogger log;
    GlWindow gl;
    TarnSceneLighting lighting (realTheme());
    constexpr int width = 450, height = 270;

    bool drew = false;
    // renderPass returns the pass read back from the frame buffer and reports through drew whether
    // the lighting drew.
    const auto neutral = gl.renderPass (lighting, width, height, drew);
    ASSERT_TRUE (drew);
    EXPECT_TRUE (lighting.renderedThisFrame);
    EXPECT_FALSE (isBlank (neutral));
    // The pass fills the centre fully opaque.
    EXPECT_EQ (neutral.getPixelAt (width / 2, height / 2).getAlpha(), 255);

    // The main dial's end of travel: its cap changes, the small knobs and the panel do not.
    lighting.knobAngles[0] = TarnSceneLighting::knobAngle (0, 1.0f);
    const auto turned = gl.renderPass (lighting, width, height, drew);
    ASSERT_TRUE (drew);
    const auto mainKnob = knobSquare (table::mainDial, width, height);
    const auto smallKnob = knobSquare (table::smallDials[0], width, height);
    // A band of the panel, from (100, 100) to (1700, 500) in panel units, that no knob square
    // covers.
    const auto displayWindow = juce::Rectangle<int> (at (100, 100, width, height), at (1700, 500, width, height));
    // Thresholds are mean differences in 8-bit units, so 0.1 needs a visible change and 0.05
    // allows little more than rounding noise.
    EXPECT_GT (difference (neutral, turned, mainKnob), 0.1);
    EXPECT_LT (difference (neutral, turned, smallKnob), 0.05);
    EXPECT_LT (difference (neutral, turned, displayWindow), 0.05);

    // A small knob turns with its own angle.
    lighting.knobAngles[1] = TarnSceneLighting::knobAngle (1, 0.0f);
    const auto smallTurned = gl.renderPass (lighting, width, height, drew);
    EXPECT_GT (difference (turned, smallTurned, smallKnob), 0.1);

    // Three successful passes, yet the active message is counted once.
    EXPECT_EQ (log.count (TarnSceneLighting::activeMessage), 1);
    EXPECT_EQ (log.count (TarnSceneLighting::shaderErrorPrefix), 0);
    tarn::test::saveSnapshot (smallTurned, "lighting-pass-450");
}

TEST (SceneLighting, PointerMarkPointsUpAndTurnsClockwise)
{
    GlWindow gl (900, 540);
    TarnSceneLighting lighting (realTheme());
    bool drew = false;
    const auto up = gl.renderPass (lighting, 900, 540, drew);
    // About 120 degrees, the main dial's end of travel, as knobAngle (0, 1.0f) gives.
    lighting.knobAngles[0] = 2.0944f;
    const auto turned = gl.renderPass (lighting, 900, 540, drew);
    ASSERT_TRUE (drew);

    // The mark sits 95 knob units (of 143) from the centre: at 12 o'clock, then 120 degrees
    // clockwise; nothing changes where neither mark is (240 degrees).
    auto changeAround = [&] (float degrees) {
        const float radians = juce::degreesToRadians (degrees);
        // The mark's distance from the centre scaled to the dial's radius in panel units; a radius
        // of 143 would give 95.
        const auto reach = 95.0 / 143.0 * table::mainDial.radius;
        // Sine moves right and minus cosine moves up because y grows downward, so 0 degrees is
        // straight above the centre and 90 is to its right: clockwise.
        const auto centre = at (table::mainDial.centreX + reach * std::sin (radians), table::mainDial.centreY - reach * std::cos (radians), 900, 540);
        // A 7 by 7 pixel square centred on the point.
        return difference (up, turned, juce::Rectangle<int> (centre.x - 3, centre.y - 3, 7, 7));
    };
    // At 240 degrees neither the upright mark nor the turned one lies, so both mark positions must
    // change more than three times as much, plus 0.5.
    EXPECT_GT (changeAround (0.0f), 3.0 * changeAround (240.0f) + 0.5);
    EXPECT_GT (changeAround (120.0f), 3.0 * changeAround (240.0f) + 0.5);
}

TEST (SceneLighting, WithoutSceneLightsThePanelKeepsItsPhotograph)
{
    GlWindow gl;
    TarnSceneLighting lighting (realTheme());
    constexpr int width = 450, height = 270;
    bool drew = false;
    const auto image = gl.renderPass (lighting, width, height, drew);
    ASSERT_TRUE (drew);

    // Flat panel points far from the knobs: the photograph, 3 % darker.
    const auto panel = SharedImageCache::decode (realTheme().panelImage);
    for (const auto& point : { juce::Point<float> (900, 300), juce::Point<float> (1750, 300), juce::Point<float> (700, 1040),
                               juce::Point<float> (60, 560) })
    {
        const auto p = at (point.x, point.y, width, height);
        const auto drawn = image.getPixelAt (p.x, p.y);
        float red = 0, green = 0, blue = 0;
        for (int dy = 0; dy < 4; ++dy)
            for (int dx = 0; dx < 4; ++dx)
            {
                // Each pass pixel is compared with the mean of a 4 by 4 block of the photograph,
                // 16 pixels, which assumes the decoded panel is four times the pass size in each
                // direction.
                const auto source = panel.getPixelAt (p.x * 4 + dx, p.y * 4 + dy);
                red += source.getFloatRed() / 16.0f;
                green += source.getFloatGreen() / 16.0f;
                blue += source.getFloatBlue() / 16.0f;
            }
        // Tolerance 0.03 on the 0 to 1 colour scale, after applying the 3 % darkening.
        EXPECT_NEAR (drawn.getFloatRed(), red * 0.97f, 0.03f) << point.toString();
        EXPECT_NEAR (drawn.getFloatGreen(), green * 0.97f, 0.03f) << point.toString();
        EXPECT_NEAR (drawn.getFloatBlue(), blue * 0.97f, 0.03f) << point.toString();
    }
}

TEST (SceneLighting, SceneLightsPlayOverTheKnobsAndWarmthTurnsThemOrange)
{
    GlWindow gl;
    TarnSceneLighting lighting (realTheme());
    constexpr int width = 450, height = 270;
    bool drew = false;
    const auto dark = gl.renderPass (lighting, width, height, drew);

    // The fourth field is the warmth, raised to 1 below; the first two place the light in panel
    // units, over the main knob.
    lighting.lights[0] = { 900.0f, 700.0f, 1.0f, 0.0f };
    const auto neutralLight = gl.renderPass (lighting, width, height, drew);
    lighting.lights[0].warmth = 1.0f;
    const auto warmLight = gl.renderPass (lighting, width, height, drew);
    ASSERT_TRUE (drew);

    // The main knob's square in panel units, from (820, 700) to (980, 860).
    const auto mainKnob = juce::Rectangle<int> (at (820, 700, width, height), at (980, 860, width, height));
    EXPECT_GT (difference (dark, neutralLight, mainKnob), 1.0);

    double redGain = 0.0, blueGain = 0.0;
    // Sums over the knob how much warmth raises red and lowers blue; the sums, not single pixels,
    // must move the right way.
    for (int y = mainKnob.getY(); y < mainKnob.getBottom(); ++y)
        for (int x = mainKnob.getX(); x < mainKnob.getRight(); ++x)
        {
            redGain += warmLight.getPixelAt (x, y).getFloatRed() - neutralLight.getPixelAt (x, y).getFloatRed();
            blueGain += warmLight.getPixelAt (x, y).getFloatBlue() - neutralLight.getPixelAt (x, y).getFloatBlue();
        }
    EXPECT_GT (redGain, 0.0);
    EXPECT_LT (blueGain, 0.0);
}

TEST (SceneLighting, TwoLightingObjectsKeepTheirOwnTextures)
{
    GlWindow gl;
    TarnSceneLighting first (realTheme());
    TarnSceneLighting second (realTheme());
    // Keys differ because each ends with the owning object's address.
    EXPECT_NE (first.resourceKey(), second.resourceKey());
    EXPECT_TRUE (first.resourceKey().startsWith ("TarnLiveSurface-v2-"));
    // Character 19 is where the prefix checked above ends, so the rest is the address in
    // hexadecimal.
    EXPECT_EQ (first.resourceKey().substring (19), juce::String::toHexString ((juce::pointer_sized_int) &first));

    bool drewFirst = false, drewSecond = false;
    gl.renderPass (first, 90, 54, drewFirst);
    gl.renderPass (second, 90, 54, drewSecond);
    EXPECT_TRUE (drewFirst && drewSecond);

    juce::ReferenceCountedObject* a = nullptr;
    juce::ReferenceCountedObject* b = nullptr;
    // The context's associated objects are read inside gl.run, the same way the render passes
    // reach the context.
    gl.run ([&] {
        a = gl.context.getAssociatedObject (first.resourceKey().toRawUTF8());
        b = gl.context.getAssociatedObject (second.resourceKey().toRawUTF8());
    });
    EXPECT_NE (a, nullptr);
    EXPECT_NE (b, nullptr);
    // Two live objects own two separate texture objects in one context.
    EXPECT_NE (a, b);
}

TEST (SceneLighting, LitPanelSnapshotAtDoubleSize)
{
    GlWindow gl (900, 540);
    TarnSceneLighting lighting (realTheme());
    const float xs[] = { 250, 480, 700, 900, 1100, 1300, 1500, 1650 };
    // Eight lights along y = 560, their warmth stepping from 0 to 1 in sevenths.
    for (size_t i = 0; i < 8; ++i)
        lighting.lights[i] = { xs[i], 560.0f, 0.8f, (float) i / 7.0f };
    // One angle for each of the six knobs.
    lighting.knobAngles = { 0.6f, -1.2f, 0.0f, 1.5f, -0.4f, 2.2f };

    bool drew = false;
    const auto image = gl.renderPass (lighting, 900, 540, drew);
    ASSERT_TRUE (drew);
    EXPECT_FALSE (isBlank (image));
    tarn::test::saveSnapshot (image, "lighting-pass-900");
    // A 180 pixel square crop of the 900 by 540 pass, saved as the main-knob snapshot.
    tarn::test::saveSnapshot (image.getClippedImage ({ 360, 300, 180, 180 }).createCopy(), "lighting-pass-900-main-knob");
}
