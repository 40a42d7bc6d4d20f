// The workspace of a theme without the hardware panel: the view area, every view kind painted
// inside it (pixels checked by colour), and the mouse editing the main parameter and band gains.
#include "OrvanePluginProcessor.h"
#include "OrvaneWorkspaceComponent.h"
#include "TarnModule.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvane::dsp;

namespace
{
// Pure red, so isAccent can tell painted accent from the greys and the dark background.
constexpr juce::uint32 testAccent = 0xffff0000;
// The order matters: the equaliser view places band i at the (i + 0.5) / 10 point of the width, so
// index 5, band1kGain, is the sixth column.
const char* const bandIds[] = { "band31Gain", "band63Gain", "band125Gain", "band250Gain", "band500Gain",
                                "band1kGain", "band2kGain", "band4kGain", "band8kGain", "band16kGain" };

// Tarn's engine and parameters, a theme without the hardware panel showing the given view, and
// ten band gains of -18 to +18 dB for the equaliser view.
class PlainViewModule final : public ProductModule
{
public:
    explicit PlainViewModule (int kind) : viewKind (kind) {}

    ProductDescriptor describeProduct() const override { return tarn.describeProduct(); }
    std::unique_ptr<AudioEngine> createEngine() const override { return tarn.createEngine(); }
    ChannelIdentity channelIdentity() const override { return tarn.channelIdentity(); }
    std::vector<FactoryPreset> factoryPresets() const override { return {}; }
    double tailLengthSeconds() const override { return tarn.tailLengthSeconds(); }
    std::map<std::string, std::string> payloadDefaults() const override { return tarn.payloadDefaults(); }

    // Appends the ten band gains, each ranging from -18 to +18 dB, after Tarn's own parameters;
    // other descriptor fields keep their defaults.
    std::vector<ParameterDescriptor> describeParameters() const override
    {
        auto parameters = tarn.describeParameters();
        for (const auto* id : bandIds)
        {
            ParameterDescriptor band;
            band.id = band.name = band.shortName = id;
            band.unit = "dB";
            band.minimum = -18.0f;
            band.maximum = 18.0f;
            parameters.push_back (band);
        }
        return parameters;
    }

    EditorTheme editorTheme() const override
    {
        auto theme = tarn.editorTheme();
        // With hardwareMode off, the workspace shows the plain view: no children and no display
        // component, as the bounds test expects.
        theme.hardwareMode = false;
        theme.viewKind = viewKind;
        theme.accentColour = testAccent;
        theme.title = "Plain test";
        return theme;
    }

private:
    int viewKind;
    products::tarn::TarnModule tarn;
};

struct PlainWorkspace
{
    explicit PlainWorkspace (int kind, int width = 400, int height = 300)
        : processor (std::make_unique<PlainViewModule> (kind))
    {
        // The processor is configured and prepared before the component is built from it.
        processor.setPlayConfigDetails (2, 2, 48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        workspace = std::make_unique<OrvaneWorkspaceComponent> (processor);
        workspace->setSize (width, height);
    }

    // The component is destroyed before the processor releases its resources, since the component
    // was constructed from that processor.
    ~PlainWorkspace()
    {
        workspace.reset();
        processor.releaseResources();
    }

    void playLoudBlock()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.8f * std::sin ((float) i * 0.2f));
        juce::MidiBuffer midi;
        // The engine's first blocks fade in.
        for (int block = 0; block < 20; ++block)
        {
            // processBlock works in place, so each of the 20 blocks gets a fresh copy of the same
            // 0.8-amplitude sine.
            auto copy = buffer;
            processor.processBlock (copy, midi);
        }
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, workspace->getWidth(), workspace->getHeight(), true);
        juce::Graphics g (image);
        workspace->paintEntireComponent (g, false);
        return image;
    }

    void press (juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        workspace->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                                0.0f, workspace.get(), workspace.get(), now, position, now, 1, false));
    }

    // Returns the plain parameter value, such as dB or the tarn position, not the normalised 0 to
    // 1 value.
    float raw (const char* id) { return processor.getValueTreeState().getRawParameterValue (id)->load(); }

    void setRaw (const char* id, float value)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        // The plain value is converted through the parameter's range to 0 to 1 before setting,
        // which also notifies the host.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    OrvanePluginProcessor processor;
    std::unique_ptr<OrvaneWorkspaceComponent> workspace;
};

bool isAccent (juce::Colour c)
{
    // These thresholds accept the red accent and reject the 0xff181b20 background and grey text.
    return c.getRed() > 140 && c.getGreen() < 90 && c.getBlue() < 90;
}

// Accent pixels inside and outside the area.
std::pair<int, int> accentPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    // first counts accent pixels inside the area, second those outside it.
    std::pair<int, int> counts;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (isAccent (image.getPixelAt (x, y)))
                ++(area.contains (x, y) ? counts.first : counts.second);
    return counts;
}
} // namespace

TEST (WorkspacePlainViews, ViewAreaFollowsTheBounds)
{
    // The view is inset 20 pixels at the sides and bottom and starts at y 68. For 400 x 300 that
    // gives 400 - 40 = 360 wide and 300 - 68 - 20 = 212 tall; 300 x 100 leaves 12. Windows too
    // small give an empty area at (20, 20).
    const struct
    {
        int width, height;
        juce::Rectangle<float> expected;
    } cases[] = {
        { 400, 300, { 20.0f, 68.0f, 360.0f, 212.0f } },
        { 300, 100, { 20.0f, 68.0f, 260.0f, 12.0f } }, // header band 42, 12 pixels of view left
        { 40, 40, { 20.0f, 20.0f, 0.0f, 0.0f } },
        { 10, 10, { 20.0f, 20.0f, 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        PlainWorkspace plain (3, c.width, c.height);
        EXPECT_EQ (plain.workspace->getPlainViewArea(), c.expected) << c.width << " x " << c.height;
        EXPECT_EQ (plain.workspace->getNumChildComponents(), 0);
        EXPECT_EQ (plain.workspace->getDisplay(), nullptr);
    }
}

TEST (WorkspacePlainViews, EveryViewKindDrawsInsideItsAreaOnly)
{
    // Kinds 0 to 5 paint accent content, while 6 and -1 must paint none.
    for (int kind : { 0, 1, 2, 3, 4, 5, 6, -1 })
    {
        SCOPED_TRACE (kind);
        PlainWorkspace plain (kind);
        plain.playLoudBlock();
        const auto image = plain.paint();
        // The 10-pixel margin allows strokes that spill slightly past the view edge.
        const auto area = plain.workspace->getPlainViewArea().getSmallestIntegerContainer().expanded (10);
        const auto [inside, outside] = accentPixels (image, area);

        EXPECT_EQ (outside, 0);
        if (kind >= 0 && kind <= 5)
            EXPECT_GT (inside, 20);
        else
            EXPECT_EQ (inside, 0) << "grid, title and help text only";

        // The background between grid lines.
        EXPECT_EQ (image.getPixelAt (5, 290), juce::Colour (0xff181b20));
    }
}

TEST (WorkspacePlainViews, OutputBarsFollowThePeaks)
{
    PlainWorkspace silent (5);
    EXPECT_EQ (accentPixels (silent.paint(), silent.workspace->getBounds()).first, 0);

    PlainWorkspace loud (5);
    loud.playLoudBlock();
    const auto snapshot = loud.processor.getAnalysisSnapshot();
    ASSERT_GT (snapshot.outputPeakLeft, 0.1f);
    const auto image = loud.paint();
    const auto v = loud.workspace->getPlainViewArea();
    const auto cy = v.getCentreY();
    // The left bar runs from the view's left edge for the clamped peak's share of the width. The
    // row 16 pixels above centre is checked 3 pixels either side of the bar's end.
    const auto leftEnd = v.getX() + v.getWidth() * std::min (snapshot.outputPeakLeft, 1.0f);
    EXPECT_TRUE (isAccent (image.getPixelAt ((int) v.getX() + 2, (int) (cy - 16.0f))));
    EXPECT_TRUE (isAccent (image.getPixelAt ((int) leftEnd - 3, (int) (cy - 16.0f))));
    EXPECT_FALSE (isAccent (image.getPixelAt ((int) leftEnd + 3, (int) (cy - 16.0f))));
}

TEST (WorkspacePlainViews, EqualiserDotsSitOnTheirGains)
{
    PlainWorkspace plain (3);
    plain.setRaw ("band1kGain", 18.0f);
    const auto image = plain.paint();
    const auto v = plain.workspace->getPlainViewArea();

    for (int band = 0; band < 10; ++band)
    {
        const auto x = (int) (v.getX() + ((float) band + 0.5f) / 10.0f * v.getWidth());
        // Only the 1k band, set to +18, sits at the top edge; the other bands sit at 0 dB on the
        // centre row. The check below each dot avoids the dot itself.
        const auto y = band == 5 ? (int) v.getY() : (int) v.getCentreY();
        EXPECT_TRUE (isAccent (image.getPixelAt (x, y))) << band;
        EXPECT_FALSE (isAccent (image.getPixelAt (x, (int) v.getY() + (band == 5 ? 60 : 20)))) << band;
    }
}

TEST (WorkspacePlainViews, MouseSetsTheBandUnderThePointer)
{
    PlainWorkspace plain (3);
    const auto v = plain.workspace->getPlainViewArea();

    // x picks the band by tenths of the width, and y maps from top to bottom across +18 to -18 dB.
    // So 0.35 of the width is band index 3 (250 Hz), 0.45 is index 4 (500 Hz), and a quarter of
    // the way down is +9 dB.
    plain.press ({ v.getX() + 1.0f, v.getY() });
    EXPECT_NEAR (plain.raw ("band31Gain"), 18.0f, 0.01f);
    plain.press ({ v.getX() + v.getWidth() * 0.35f, v.getCentreY() });
    EXPECT_NEAR (plain.raw ("band250Gain"), 0.0f, 0.01f);
    plain.press ({ v.getX() + v.getWidth() * 0.45f, v.getBottom() - 0.01f });
    EXPECT_NEAR (plain.raw ("band500Gain"), -18.0f, 0.05f);
    plain.press ({ v.getRight() - 0.01f, v.getY() + v.getHeight() * 0.25f });
    EXPECT_NEAR (plain.raw ("band16kGain"), 9.0f, 0.05f);

    // Outside the view nothing changes.
    for (auto point : { juce::Point<float> { v.getX() - 1.0f, v.getY() }, { v.getRight(), v.getY() }, { v.getX() + 5.0f, v.getBottom() }, { v.getX() + 5.0f, v.getY() - 1.0f } })
    {
        plain.press (point);
        EXPECT_NEAR (plain.raw ("band31Gain"), 18.0f, 0.01f);
        EXPECT_NEAR (plain.raw ("band16kGain"), 9.0f, 0.05f);
    }
}

TEST (WorkspacePlainViews, MouseSetsTheMainParameterOnlyInTheFieldView)
{
    PlainWorkspace field (0);
    const auto v = field.workspace->getPlainViewArea();
    // In the field view, the press's fraction of the width sets the tarn value directly: 0.25
    // across gives 0.25.
    field.press ({ v.getX() + v.getWidth() * 0.25f, v.getCentreY() });
    EXPECT_NEAR (field.raw ("tarn"), 0.25f, 0.01f);

    for (int kind : { 1, 2, 4, 5, 7 })
    {
        PlainWorkspace other (kind);
        const auto before = other.raw ("tarn");
        // v comes from the field workspace, which is also 400 x 300, so the press lands inside
        // each other workspace's view too.
        other.press ({ v.getX() + v.getWidth() * 0.9f, v.getCentreY() });
        EXPECT_EQ (other.raw ("tarn"), before) << kind;
    }

    // A 40 x 40 workspace has an empty view, so a press there changes no band, and painting leaves
    // no accent pixels.
    PlainWorkspace tiny (3, 40, 40);
    tiny.press ({ 20.0f, 20.0f });
    EXPECT_EQ (tiny.raw ("band31Gain"), 0.0f);
    EXPECT_EQ (accentPixels (tiny.paint(), tiny.workspace->getBounds()).first, 0);
}
