/*
 * Builds and lays out the plain parameter controls for themes without the hardware panel.
 * createControlsPanel makes one control per descriptor. layoutForWidth walks the sections in
 * display order, places each section's controls in a grid under a caption and records the caption
 * rectangles. paint draws those captions, so a layout must come before any caption shows. Under
 * the hardware theme the panel holds no controls, is laid out with height 0 and paints a strip
 * with two fixed captions.
 */
#include "OrvaneControlsPanel.h"

#include "EditorPalette.h"
#include "EditorSource.h"

namespace orvane::dsp
{

namespace
{
// The order sections are shown in: focus first, required last.
constexpr int sectionOrder[] = { 6, 1, 2, 3, 4, 5, 0, 7 };
// The vertical distance between grid rows, and the width that layoutForWidth divides by to get the
// column count.
constexpr int cellPitch = 124;
} // namespace

OrvaneControlsPanel::OrvaneControlsPanel (EditorSource& owner)
    : processor (owner)
{
}

OrvaneControlsPanel::~OrvaneControlsPanel()
{
    captionBounds.clear();
    controls.clear();
}

bool OrvaneControlsPanel::hardwareTheme() const noexcept
{
    return processor.getEditorTheme().hardwareMode;
}

std::unique_ptr<OrvaneControlsPanel> createControlsPanel (EditorSource& processor)
{
    auto panel = std::make_unique<OrvaneControlsPanel> (processor);
    if (processor.getEditorTheme().hardwareMode)
        return panel;

    for (const auto& descriptor : processor.getParameterDescriptors())
    {
        auto control = std::make_unique<OrvaneParameterControl> (descriptor, processor.findParameter (descriptor.id));
        panel->addAndMakeVisible (*control);
        panel->controls.push_back (std::move (control));
    }
    return panel;
}

int OrvaneControlsPanel::layoutForWidth (int width)
{
    if (hardwareTheme())
    {
        setSize (width, 0);
        return 0;
    }

    int y = 8;
    // The 16 pixels are the side margins: width 400 gives 384 / 124 = 3 columns of 128, and any
    // width below 140 still gets one column.
    const int columns = std::max ((width - 16) / cellPitch, 1);
    const int columnWidth = (width - 16) / columns;

    for (const int section : sectionOrder)
    {
        std::vector<OrvaneParameterControl*> members;
        for (const auto& control : controls)
            if (control->getDescriptor().section == section)
                members.push_back (control.get());

        if (members.empty())
            continue;

        captionBounds[section] = { 12, y, width - 24, 24 };

        for (size_t i = 0; i < members.size(); ++i)
        {
            const int index = (int) i;
            const int kind = members[i]->getDescriptor().kind;
            // Toggles and choices take 58 pixels and other controls 118, both inside the 124-pixel
            // pitch.
            const int height = kind == ParameterKind::toggle || kind == ParameterKind::choice ? 58 : 118;
            // With 3 columns of 128, the fifth member (index 4) sits in column 1, row 1: x 136,
            // top 148 below the section's y.
            members[i]->setBounds (columnWidth * (index % columns) + 8, (index / columns) * cellPitch + y + 24, columnWidth - 8, height);
        }

        // Rows round up: 4 members in 3 columns make 2 rows, moving y on by 2 × 124 + 32 = 280.
        const int rows = ((int) members.size() + columns - 1) / columns;
        y += rows * cellPitch + 32;
    }

    setSize (width, y);
    return y;
}

void OrvaneControlsPanel::paint (juce::Graphics& g)
{
    if (! hardwareTheme())
    {
        g.fillAll (juce::Colour (editorPalette::background));
        g.setFont (juce::Font (11.0f, juce::Font::bold));

        for (const auto& [section, area] : captionBounds)
        {
            g.setColour (sectionColour (section));
            g.drawText (sectionCaption (section), area, juce::Justification::centredLeft, true);
            g.setColour (sectionColour (section).withAlpha (0.3f));
            const auto lineY = (float) (area.getY() + area.getHeight() - 2);
            g.drawLine ((float) area.getX(), lineY, (float) (area.getX() + area.getWidth()), lineY);
        }
        return;
    }

    g.fillAll (juce::Colour (0xff101715));
    g.setColour (juce::Colour (0xff39433c));
    g.drawLine (12.0f, 8.0f, (float) (getWidth() - 12), 8.0f);
    g.setColour (juce::Colour (0xff859080).withAlpha (0.16f));
    g.drawLine (12.0f, 9.0f, (float) (getWidth() - 12), 9.0f);
    g.setColour (juce::Colour (0xffa5aa94));
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.drawText ("BODY + TONE", juce::Rectangle<int> (14, 12, 170, 16), juce::Justification::centredLeft, true);
    g.drawText ("OUTPUT TRIM", juce::Rectangle<int> (getWidth() - 170, 12, 156, 16), juce::Justification::centredRight, true);
}

} // namespace orvane::dsp
