#pragma once

#include "AnalysisSnapshot.h"
#include "EngravedLettering.h"
#include "GlowingPanel.h"
#include "PanelPalette.h"
#include "PrescaledImage.h"
#include "TarnFilmstripLookAndFeel.h"
#include "TarnPanel.h"
#include "TarnSmallDialLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvane::dsp
{

class EditorSource;
class OrvaneParameterControl;

namespace ui
{
class TarnSceneLighting;
class TarnSpectralDisplay;
} // namespace ui

// The hardware panel below the product header: the chassis in a 5:3 rectangle, the spectral
// display in its window, the main dial, five small dials and the flavour selector, the GPU
// lighting pass (or the chassis image and a software glow) and the engraved lettering over it.
// It turns the display's low-cut edits into host parameter changes and hands the display's scene
// lights to the lighting and its spectrum glow to the dials' look-and-feels.
class OrvaneWorkspaceComponent : public juce::Component
{
public:
    explicit OrvaneWorkspaceComponent (EditorSource& processor);
    ~OrvaneWorkspaceComponent() override;

    // The editor's 30 Hz timer: feeds the display from the engine's snapshot.
    void updateFromSnapshot (const AnalysisSnapshot& snapshot);

    // The editor's timer, in place of an unconditional repaint: repaints when a value the panel
    // paints itself (the main dial's readout, the knob angles of the lighting pass) changed since
    // the last paint, so a settled panel in silence draws no frames. The plain views of a theme
    // without the hardware panel are repainted on every call.
    void refreshPanelValues();

    void refreshDisplayBackdrop();
    void applyFinish (int finish, juce::Colour accent);
    void restoreBuiltInArtwork();

    // User artwork, replacing the built-in pictures in memory. Each refuses what its picture
    // does not accept and then changes nothing.
    bool setPanelArtFromFile (const juce::File& file);
    bool setKnobStripFromFile (const juce::File& file, bool main);
    // All three pictures at once, or none; finishOut gets the pack's finish.
    bool loadAppearancePack (const juce::File& manifest, int& finishOut);
    // Writes the pictures shown now and the finish as a pack beside the manifest.
    bool exportAppearancePack (const juce::File& manifest, int finish);

    juce::Rectangle<float> getPanelBounds() const noexcept;
    // The area of the view of a theme without the hardware panel.
    juce::Rectangle<float> getPlainViewArea() const noexcept;

    // For the editor and tests.
    ui::TarnSpectralDisplay* getDisplay() const noexcept { return display.get(); }
    juce::Slider* getMainDial() const noexcept { return mainDial.get(); }
    const std::vector<std::unique_ptr<OrvaneParameterControl>>& getParameterControls() const noexcept { return parameterControls; }
    ui::TarnSceneLighting* getLighting() const noexcept { return lighting.get(); }
    const EngravedLettering& getWordmarkLettering() const noexcept { return wordmarkLettering; }
    const EngravedLettering& getBadgeLettering() const noexcept { return badgeLettering; }
    float getGlowLevel() const noexcept { return glowLevel; }
    const std::array<float, 3>& getBandWeights() const noexcept { return bandWeights; }
    const juce::Image& getPanelArt() const noexcept { return panelArt; }
    ui::TarnFilmstripLookAndFeel* getMainDialLookAndFeel() const noexcept { return mainDialLookAndFeel.get(); }
    const ui::TarnSmallDialLookAndFeel& getSmallDialLookAndFeel() const noexcept { return smallDialLookAndFeel; }
    bool isBuiltInPanel() const noexcept;
    bool isBuiltInArtwork() const noexcept;

    // Component
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

private:
    friend struct OrvaneWorkspaceTestAccess;

    void drawHardwarePanel (juce::Graphics&);
    void drawSoftwareGlow (juce::Graphics&, juce::Rectangle<float> panel);
    std::vector<std::pair<size_t, float>> softwareGlowLayers() const;
    std::vector<size_t> lightResponseOrder() const;
    std::vector<juce::uint32> glowLayerAlphas() const;
    juce::RectangleList<int> childAreasOnPanel (juce::Rectangle<int> panelPixels) const;
    // Composes glowingPanel for this frame; false when the glow is out or cannot be composed
    // (not one to one, or not resampled for this size yet).
    bool composeGlowingPanel (juce::Graphics&, juce::Rectangle<int> target);
    void prepareScaledArt();
    void drawPanelOverlay (juce::Graphics&);
    void applySpectrumGlow (float level, const std::array<float, 5>& bands);
    // Repaints what a change of the glow's strength changes. When recomposing the panel with the
    // display's frame would take most of a refresh period, the change (panel and dials) is held
    // for a vertical blank of its own (showHeldGlowChange), the next one.
    void repaintGlow();
    // Repaints the panel and the dials for a held change of the glow; false when none is held.
    bool showHeldGlowChange();
    // The lit areas (when the panel changed; without the display's, which repaints itself) and
    // the children, or the whole workspace where the glow cannot be repainted in parts.
    bool canRepaintGlowInParts() const;
    void repaintGlowAreas (bool panelChanged, bool leaveTheDisplay = false);
    // Shows new opacities: the areas they change, or the whole window when they put the glow
    // out (see the definition).
    void repaintForGlowAlphas (std::vector<juce::uint32> alphas, bool panelChanged, bool leaveTheDisplay);
    // The opacities the panel is composed at: the shown ones, which trail the light's while a
    // change is held.
    std::vector<juce::uint32> composedGlowAlphas() const;
    void handlePanelMouse (juce::Point<float>);
    // Themes without the hardware panel.
    void drawPlainPresentation (juce::Graphics&);
    void drawFieldBarsView (juce::Graphics&, juce::Rectangle<float> view);
    void drawModulationView (juce::Graphics&, juce::Rectangle<float> view);
    void drawDynamicsView (juce::Graphics&, juce::Rectangle<float> view);
    void drawEqualiserView (juce::Graphics&, juce::Rectangle<float> view);
    void drawTimeView (juce::Graphics&, juce::Rectangle<float> view);
    void handlePlainViewMouse (juce::Point<float>);
    void updateKnobAngles();
    void applyPanelArt (juce::Image image);
    void applyKnobStrip (juce::Image strip, bool main);
    void declineOpenGL();
    juce::RangedAudioParameter* findParameter (const char* id) const;
    float rawValue (const char* id, float fallback) const;

    EditorSource& processor; // the plug-in, as far as the panel reads it
    juce::Colour accentColour { panelPalette::finishAccentColours[0] };
    int finish = 0;
    juce::Image panelArt;
    juce::Image builtInPanelArt;
    std::array<juce::Image, 3> lightResponses; // centre, left, right
    EngravedLettering wordmarkLettering;
    EngravedLettering badgeLettering;
    std::array<float, 3> bandWeights { 0.0f, 1.0f, 0.0f };
    float glowLevel = 0.0f;
    std::unique_ptr<ui::TarnFilmstripLookAndFeel> mainDialLookAndFeel;
    ui::TarnSmallDialLookAndFeel smallDialLookAndFeel;
    std::unique_ptr<ui::TarnSceneLighting> lighting;
    bool lowCutGestureActive = false;
    std::unique_ptr<ui::TarnSpectralDisplay> display;
    std::unique_ptr<juce::Slider> mainDial;
    std::unique_ptr<juce::SliderParameterAttachment> mainDialAttachment;
    std::vector<std::unique_ptr<OrvaneParameterControl>> parameterControls;

    // Set once the OpenGL renderer turned out to be a software rasteriser: the lighting pass
    // would not run there, and its renderer costs several times the software path per frame.
    bool openGLDeclined = false;

    // The chassis and its light responses at the size they are drawn at.
    ui::PrescaledImage scaledPanelArt;
    std::array<ui::PrescaledImage, 3> scaledLightResponses;
    GlowingPanel glowingPanel;
    // Where the last paint drew the chassis one to one at whole pixels (the glow composed or the
    // resampled chassis), or empty.
    juce::Rectangle<int> chassisDrawnAt;
    std::vector<juce::uint32> shownGlowAlphas; // the light responses' opacities the panel was last repainted at
    bool glowChangeHeld = false;
    // What repainting the panel for a change of its glow costs, in seconds, and when the one
    // being drawn in a blank of its own started (0: none).
    double glowChangeSeconds = 0.0, glowChangeStartedAt = 0.0;
    // Resamples the glow's pictures once, a moment after the last layout. A member, so nothing
    // waits on it once the workspace has gone.
    struct ArtPreparation : juce::Timer
    {
        explicit ArtPreparation (OrvaneWorkspaceComponent& w) : workspace (w) {}
        void timerCallback() override
        {
            stopTimer();
            workspace.prepareScaledArt();
        }
        OrvaneWorkspaceComponent& workspace;
    } artPreparation { *this };

    // What the last paint showed of the parameters it draws itself.
    juce::String paintedReadout;
    std::array<float, products::tarn::panel::dials.size()> paintedKnobValues {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneWorkspaceComponent)
};

} // namespace orvane::dsp
