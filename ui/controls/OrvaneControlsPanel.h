#pragma once

#include "OrvaneParameterControl.h"

#include <map>
#include <memory>
#include <vector>

namespace orvane::dsp
{

class EditorSource;

// One plain control per parameter, grouped under section captions; used by themes without the
// hardware panel (with it the panel stays empty and hidden).
class OrvaneControlsPanel : public juce::Component
{
public:
    explicit OrvaneControlsPanel (EditorSource& processor);
    ~OrvaneControlsPanel() override;

    // Places the controls in columns for the given width; returns (and sets) the panel height.
    int layoutForWidth (int width);

    void paint (juce::Graphics&) override;

    const std::vector<std::unique_ptr<OrvaneParameterControl>>& getControls() const noexcept { return controls; }
    const std::map<int, juce::Rectangle<int>>& getCaptionBounds() const noexcept { return captionBounds; }

private:
    friend std::unique_ptr<OrvaneControlsPanel> createControlsPanel (EditorSource&);

    bool hardwareTheme() const noexcept;

    EditorSource& processor;
    std::vector<std::unique_ptr<OrvaneParameterControl>> controls;
    std::map<int, juce::Rectangle<int>> captionBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneControlsPanel)
};

// A panel with one control per parameter descriptor, or an empty one for the hardware theme.
std::unique_ptr<OrvaneControlsPanel> createControlsPanel (EditorSource& processor);

} // namespace orvane::dsp
