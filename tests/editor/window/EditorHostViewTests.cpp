// The built Tarn.vst3 in tarn-host with its editor open: the window's size and limits, and
// a screenshot that shows the header over the panel. Needs an X display (xvfb-run).
#include "ToolRun.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
using tarn::test::runTool;

struct Shot
{
    std::string editorLine;
    juce::Image image;
};

Shot view (const std::vector<std::string>& sizeOption)
{
    const auto file = juce::File::createTempFile (".png");
    std::vector<std::string> arguments { "view", "--seconds", "1", "--screenshot", file.getFullPathName().toStdString() };
    arguments.insert (arguments.end(), sizeOption.begin(), sizeOption.end());
    const auto run = runTool (arguments);
    EXPECT_EQ (run.exitCode, 0);
    Shot shot { run.after ("editor: "), juce::ImageFileFormat::loadFrom (file) };
    file.deleteFile();
    return shot;
}

size_t distinctColours (const juce::Image& image, juce::Rectangle<int> area)
{
    std::set<juce::uint32> colours;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return colours.size();
}

TEST (EditorInHost, OpensAtItsSizeWithinItsLimitsShowingHeaderAndPanel)
{
    struct Case
    {
        std::vector<std::string> sizeOption;
        std::string editor;
        int width, height;
    };
    const Case cases[] = {
        { {}, "450x360", 450, 360 },
        { { "--size", "1000x700" }, "1000x700", 1000, 700 },
        { { "--size", "300x200" }, "450x360 (asked for 300x200, the plug-in's limits)", 450, 360 },
        { { "--size", "1800x1200" }, "1440x980 (asked for 1800x1200, the plug-in's limits)", 1440, 980 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.editor);
        const auto shot = view (c.sizeOption);
        EXPECT_EQ (shot.editorLine, c.editor);
        ASSERT_TRUE (shot.image.isValid());
        EXPECT_EQ (shot.image.getWidth(), c.width);
        EXPECT_EQ (shot.image.getHeight(), c.height);

        // The header: wordmark, title and buttons in many shades.
        EXPECT_GT (distinctColours (shot.image, { 0, 0, c.width, 80 }), 30u);
        // Below it the editor paints the panel, not the host's empty window.
        const auto panel = shot.image.getPixelAt (c.width / 3, c.height - 30);
        EXPECT_NE (panel, juce::Colours::black);
        EXPECT_NE (panel, juce::Colours::white);
    }
}

} // namespace
