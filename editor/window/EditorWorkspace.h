#pragma once

// The workspace the editor hosts under its header. While the workspace folder is not part of
// the build, a bare component with the same operations stands in for it, so the editor builds
// and runs with an empty panel.
#if __has_include("OrvaneWorkspaceComponent.h")
 #include "OrvaneWorkspaceComponent.h"
#else
 #include "AnalysisSnapshot.h"

 #include <juce_gui_basics/juce_gui_basics.h>

namespace orvane::dsp
{
class OrvanePluginProcessor;

class OrvaneWorkspaceComponent : public juce::Component
{
public:
    explicit OrvaneWorkspaceComponent (OrvanePluginProcessor&) {}
    void updateFromSnapshot (const AnalysisSnapshot&) {}
    void applyFinish (int, juce::Colour) { repaint(); }
};
} // namespace orvane::dsp
#endif
