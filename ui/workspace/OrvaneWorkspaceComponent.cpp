/*
 * Builds and runs the hardware panel: the constructor decodes the theme's chassis and its three
 * light responses, makes one control for each parameter descriptor except the main dial and low
 * cut, binds the main filmstrip dial to its parameter, and wires the spectral display's callbacks
 * to the lighting, the low-cut parameter and the spectrum glow. A theme without hardwareMode stops
 * after title and description, so display, dials and lighting stay null and most methods return
 * early on a null display. The editor's timer drives updateFromSnapshot and refreshPanelValues.
 * resized lays out the children, refreshes the backdrop and restarts the resampling timer. The
 * destructor clears every callback that captures this before it releases the members.
 */
#include "OrvaneWorkspaceComponent.h"

#include "EditorSource.h"
#include "OrvaneParameterControl.h"
#include "PanelGeometry.h"
#include "SharedImageCache.h"
#include "TarnSceneLighting.h"
#include "TarnSpectralDisplay.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp
{

namespace
{
// These two parameters are shown by the main dial and the display, so the constructor makes no
// generic control for them.
constexpr const char* mainParameterId = panel::table::mainDial.parameterId;
constexpr const char* lowCutParameterId = "lowCut";

// A software image of theme PNG bytes (decoded once per process), or a null image.
juce::Image decodeThemeImage (const ImageBytes& bytes)
{
    // Empty bytes give a null image without asking the cache.
    if (bytes.empty())
        return {};
    auto image = ui::SharedImageCache::decode (bytes);
    // A failed decode also gives a null image, so callers only need isValid().
    return image.isValid() ? juce::SoftwareImageType().convert (image) : juce::Image();
}

// Replaces NaN or infinity with the fallback: finiteOr (NaN, 0.5f) gives 0.5f.
float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}
} // namespace

OrvaneWorkspaceComponent::OrvaneWorkspaceComponent (EditorSource& p)
    : processor (p)
{
    const auto& theme = processor.getEditorTheme();
    setTitle (theme.title);
    setDescription (theme.helpText);

    // Plain themes return here: lighting, display, mainDial and both look-and-feel pointers stay
    // null.
    if (! theme.hardwareMode)
        return;

    lighting = std::make_unique<ui::TarnSceneLighting> (theme);

    // Captures this, which is why the destructor clears it first.
    smallDialLookAndFeel.isLiveLightingActive = [this] { return lighting != nullptr && lighting->renderedThisFrame; };
    smallDialLookAndFeel.applyTheme (theme);

    panelArt = decodeThemeImage (theme.panelImage);
    // Shares pixel data with panelArt, so isBuiltInPanel stays true until user art replaces
    // panelArt.
    builtInPanelArt = panelArt;
    lightResponses[0] = decodeThemeImage (theme.panelLightImage);
    lightResponses[1] = decodeThemeImage (theme.panelLightLeftImage);
    lightResponses[2] = decodeThemeImage (theme.panelLightRightImage);

    for (const auto& descriptor : processor.getParameterDescriptors())
    {
        if (descriptor.id == mainParameterId || descriptor.id == lowCutParameterId)
            continue;

        auto control = std::make_unique<OrvaneParameterControl> (descriptor, processor.findParameter (descriptor.id));
        // flavourMode becomes the selector; every other control is a dial on the shared small
        // look-and-feel.
        if (descriptor.id == "flavourMode")
            control->configureAsHardwareSelector();
        else
            control->configureAsHardwareDial (smallDialLookAndFeel);
        parameterControls.push_back (std::move (control));
    }
    for (auto& control : parameterControls)
        addAndMakeVisible (*control);

    mainDial = std::make_unique<juce::Slider>();
    mainDialLookAndFeel = std::make_unique<ui::TarnFilmstripLookAndFeel> (&theme);
    mainDialLookAndFeel->isLiveLightingActive = [this] { return lighting != nullptr && lighting->renderedThisFrame; };
    mainDial->setName ("Tarn stereo field");
    mainDial->setTooltip ("Centre: neutral. Clockwise: centre the lows and widen the highs. Counterclockwise: reverse the contour. "
                          "The degree readout shows Tarn position, not audio phase rotation.");
    mainDial->setLookAndFeel (mainDialLookAndFeel.get());
    mainDial->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    mainDial->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Without the parameter the dial is shown but bound to nothing.
    if (auto* parameter = findParameter (mainParameterId))
        mainDialAttachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, *mainDial);
    addAndMakeVisible (*mainDial);

    display = std::make_unique<ui::TarnSpectralDisplay> (true);
    display->setOpaque (false);
    display->onSceneLights = [this] (const ui::TarnSceneLights& lights) {
        if (lighting != nullptr)
            lighting->lights = lights;
        // The lights show only through the lighting pass, which needs the OpenGL context; the
        // software panel does not change with them, and the display repaints itself.
        if (display->glContext.isAttached())
            repaint();
    };
    addAndMakeVisible (*display);
    // Puts the display behind the dials and the selector in the sibling order.
    display->toBack();

    display->onLowCutChanged = [this] (float hz) {
        // The display reports hertz; convertTo0to1 turns them into the host's normalised value.
        if (auto* parameter = findParameter (lowCutParameterId))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (hz));
    };
    display->onLowCutGesture = [this] (bool starting) {
        auto* parameter = findParameter (lowCutParameterId);
        if (parameter == nullptr)
            return;

        // Remembered so that the destructor can close a gesture still open.
        lowCutGestureActive = starting;
        if (starting)
            parameter->beginChangeGesture();
        else
            parameter->endChangeGesture();
    };
    display->onSpectrumGlow = [this] (float level, const std::array<float, 5>& bands) { applySpectrumGlow (level, bands); };
    // The display's blank callback reports whether a held glow change was shown.
    display->onBlank = [this] { return showHeldGlowChange(); };
}

OrvaneWorkspaceComponent::~OrvaneWorkspaceComponent()
{
    smallDialLookAndFeel.isLiveLightingActive = nullptr;
    if (mainDialLookAndFeel != nullptr)
        mainDialLookAndFeel->isLiveLightingActive = nullptr;

    if (display != nullptr)
    {
        display->onLowCutChanged = nullptr;
        display->onLowCutGesture = nullptr;
        display->onOverloadGlow = nullptr;
        display->onSceneLights = nullptr;
        display->onGlowWeights = nullptr;
        display->onSpectrumGlow = nullptr;
        display->onBlank = nullptr;
    }

    // A host must never be left with an open gesture.
    if (lowCutGestureActive)
        if (auto* parameter = findParameter (lowCutParameterId))
            parameter->endChangeGesture();

    // Order matters: the attachment goes before its slider, and the slider drops its look-and-feel
    // before mainDialLookAndFeel is destroyed.
    display.reset();
    mainDialAttachment.reset();
    if (mainDial != nullptr)
    {
        mainDial->onValueChange = nullptr;
        mainDial->setLookAndFeel (nullptr);
    }
    parameterControls.clear();
    mainDial.reset();
    mainDialLookAndFeel.reset();
    lighting.reset();
}

juce::RangedAudioParameter* OrvaneWorkspaceComponent::findParameter (const char* id) const
{
    return processor.findParameter (id);
}

float OrvaneWorkspaceComponent::rawValue (const char* id, float fallback) const
{
    const auto* value = processor.findParameterValue (id);
    // A missing or non-finite value gives the fallback.
    return value != nullptr ? finiteOr (value->load(), fallback) : fallback;
}

bool OrvaneWorkspaceComponent::isBuiltInPanel() const noexcept
{
    // Compares pixel data identity, not contents: the same PNG loaded as user art counts as not
    // built in. A finish other than 0 also counts as not built in.
    return panelArt.getPixelData() == builtInPanelArt.getPixelData() && finish == 0;
}

bool OrvaneWorkspaceComponent::isBuiltInArtwork() const noexcept
{
    // Always false for plain themes, which have no main dial look-and-feel.
    return isBuiltInPanel() && mainDialLookAndFeel != nullptr && mainDialLookAndFeel->isStripBuiltIn()
        && smallDialLookAndFeel.isSmallStripBuiltIn();
}

juce::Rectangle<float> OrvaneWorkspaceComponent::getPanelBounds() const noexcept
{
    return panel::panelRectangle (getLocalBounds().toFloat());
}

//==============================================================================
void OrvaneWorkspaceComponent::updateFromSnapshot (const AnalysisSnapshot& s)
{
    if (display == nullptr)
        return;

    // Non-finite peaks count as 0. The louder channel is clamped to 0 ... 1, so left 1.4 and right
    // NaN give level 1.
    const auto peak = std::max (finiteOr (s.outputPeakLeft, 0.0f), finiteOr (s.outputPeakRight, 0.0f));
    display->noteClipCount (s.clipCount, s.clipPeak);
    display->setLowCutHz (rawValue (lowCutParameterId, 0.0f));
    const auto level = std::clamp (peak, 0.0f, 1.0f);
    display->pushAnalyserSpectra (s.analyserLeft, s.analyserRight, level, processor.getProcessingSampleRate(), s.blockCount);
}

void OrvaneWorkspaceComponent::refreshPanelValues()
{
    // Without the hardware panel the views read the snapshot when they paint: every tick repaints.
    if (display == nullptr)
    {
        repaint();
        return;
    }

    // Compared with what the last paint recorded; the loop stops at the first dial that differs,
    // since one change is enough to repaint.
    auto changed = panel::mainDialReadout (rawValue (mainParameterId, 0.5f)) != paintedReadout;
    const auto& dials = panel::table::dials;
    for (size_t i = 0; i < dials.size() && ! changed; ++i)
        if (const auto* parameter = findParameter (dials[i].parameterId))
            changed = parameter->getValue() != paintedKnobValues[i];

    if (changed)
        repaint();
}

void OrvaneWorkspaceComponent::refreshDisplayBackdrop()
{
    if (display == nullptr)
        return;

    const auto w = (float) panelArt.getWidth(), h = (float) panelArt.getHeight();
    display->backdropImage = panelArt;
    // The window's crop follows the art's own size, so user art of another size gets its own crop.
    display->backdropCrop = panel::displayWindowIn (w, h);

    // From the first layout on the context renders the whole workspace, which lets paint run
    // the lighting pass under the children.
    if (display->usesOpenGL && ! openGLDeclined && display->getParentComponent() == this && display->glContext.getTargetComponent() != this)
        display->glContext.attachTo (*this);

    display->repaint();
}

void OrvaneWorkspaceComponent::declineOpenGL()
{
    // The workspace is then painted whole by the software path.
    if (display != nullptr)
        display->glContext.detach();
    repaint();
}

void OrvaneWorkspaceComponent::applyFinish (int newFinish, juce::Colour accent)
{
    accentColour = accent;
    // Out-of-range finishes are clamped: 5 becomes 2, -1 becomes 0. Finish 0 tints with
    // transparent black, which leaves the dials untinted.
    finish = std::clamp (newFinish, 0, 2);
    const auto tint = finish == 0 ? juce::Colours::transparentBlack : accent;
    smallDialLookAndFeel.finishTint = tint;
    if (mainDialLookAndFeel != nullptr)
        mainDialLookAndFeel->finishTint = tint;
    repaint();
}

void OrvaneWorkspaceComponent::restoreBuiltInArtwork()
{
    panelArt = builtInPanelArt;
    refreshDisplayBackdrop();
    // The backdrop is refreshed first; for plain themes the dials need nothing more.
    if (display == nullptr)
        return;

    // Re-applying the theme brings back the built-in small strip.
    smallDialLookAndFeel.applyTheme (processor.getEditorTheme());
    if (mainDialLookAndFeel != nullptr)
        mainDialLookAndFeel->restoreBuiltInStrip();
    repaint();
}

//==============================================================================
void OrvaneWorkspaceComponent::resized()
{
    if (display == nullptr)
        return;

    const auto layout = panel::layOutPanel (getPanelBounds());
    display->setBounds (layout.display);
    refreshDisplayBackdrop();

    // The glow's pictures are resampled for the new size once the size has settled: each layout
    // starts the wait again.
    artPreparation.startTimer (250);

    for (auto& control : parameterControls)
    {
        const auto& id = control->getDescriptor().id;
        if (id == "flavourMode")
        {
            control->setBounds (layout.selector);
            continue;
        }

        const auto& dials = panel::table::smallDials;
        // The dial's index in smallDials picks its bounds from the layout; a control not found
        // there keeps its old bounds.
        const auto* found = std::find_if (dials.begin(), dials.end(), [&id] (const auto& dial) { return id == dial.parameterId; });
        if (found == dials.end())
            continue;

        control->hardwareDialSize = layout.dialSize;
        control->setBounds (layout.smallDials[(size_t) (found - dials.begin())]);
    }

    // mainDial exists here, because a display implies the hardware constructor path.
    mainDial->setBounds (layout.mainDial);
}

void OrvaneWorkspaceComponent::mouseDown (const juce::MouseEvent& event)
{
    handlePanelMouse (event.position);
}

void OrvaneWorkspaceComponent::mouseDrag (const juce::MouseEvent& event)
{
    handlePanelMouse (event.position);
}

void OrvaneWorkspaceComponent::handlePanelMouse (juce::Point<float> position)
{
    if (! processor.getEditorTheme().hardwareMode)
        return handlePlainViewMouse (position);

    // Only view kind 0 maps mouse position to the main dial.
    if (display == nullptr || processor.getEditorTheme().viewKind != 0)
        return;

    const auto area = panel::spectrumArea (getPanelBounds());
    // Half-open test: the right and bottom edges lie outside the spectrum area.
    if (position.x < area.getX() || position.y < area.getY() || position.x >= area.getRight() || position.y >= area.getBottom())
        return;

    auto* parameter = findParameter (mainParameterId);
    if (parameter == nullptr)
        return;

    // The horizontal fraction is used as the parameter's plain value: a click a quarter of the way
    // across sets 0.25 before conversion to normalised.
    const auto f = std::clamp ((position.x - area.getX()) / area.getWidth(), 0.0f, 1.0f);
    // Each mouse event is a gesture of its own, so a drag sends many single-step gestures to the
    // host.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (f));
    parameter->endChangeGesture();
}

} // namespace orvane::dsp
