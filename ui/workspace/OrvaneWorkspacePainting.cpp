// The workspace's painting: the lighting pass or the chassis image, the software glow, the
// captions and readout, and the engraved wordmarks; and the spectrum glow handed to the dials.

#include "OrvaneWorkspaceComponent.h"

#include "EditorSource.h"
#include "LightingPathChoice.h"
#include "PanelGeometry.h"
#include "PanelPalette.h"
#include "PanelTypefaces.h"
#include "TarnSceneLighting.h"
#include "TarnSpectralDisplay.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp
{

namespace
{
juce::Font panelFont (const juce::String& typeface, float height, float kerning, const juce::String& style = {})
{
    juce::Font font (typeface.isEmpty() ? juce::Font::getDefaultSansSerifFontName() : typeface, height, juce::Font::plain);
    if (style.isNotEmpty())
        font.setTypefaceStyle (style);
    font.setExtraKerningFactor (kerning);
    return font;
}

float unitOrZero (float value) noexcept
{
    return std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.0f;
}
} // namespace

void OrvaneWorkspaceComponent::paint (juce::Graphics& g)
{
    if (! processor.getEditorTheme().hardwareMode)
        drawPlainPresentation (g);
    else if (display != nullptr)
        drawHardwarePanel (g);
}

void OrvaneWorkspaceComponent::updateKnobAngles()
{
    for (size_t i = 0; i < panel::table::dials.size(); ++i)
    {
        if (const auto* parameter = findParameter (panel::table::dials[i].parameterId))
        {
            paintedKnobValues[i] = parameter->getValue();
            if (lighting != nullptr)
                lighting->knobAngles[i] = ui::TarnSceneLighting::knobAngle ((int) i, paintedKnobValues[i]);
        }
    }
}

void OrvaneWorkspaceComponent::drawHardwarePanel (juce::Graphics& g)
{
    const auto p = getPanelBounds();
    updateKnobAngles();

    auto drewLighting = false;
    if (lighting != nullptr)
    {
        lighting->renderedThisFrame = false;
        // On a software rasteriser the pass costs many times the image path, so it is left out,
        // and so is the OpenGL renderer itself: the context is let go after this frame.
        const auto onOpenGL = juce::OpenGLContext::getCurrentContext() != nullptr;
        const auto passAllowed = onOpenGL && ui::LightingPathChoice::shouldRunLightingPass();
        if (onOpenGL && ! passAllowed && ! openGLDeclined)
        {
            openGLDeclined = true;
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<OrvaneWorkspaceComponent> (this)] {
                if (safe != nullptr)
                    safe->declineOpenGL();
            });
        }
        if (passAllowed && isBuiltInArtwork())
            drewLighting = lighting->render (g, p);
    }

    display->gpuLightingActive = drewLighting;
    chassisDrawnAt = {};
    if (drewLighting)
        return;

    if (panelArt.isValid())
    {
        // While the glow shows, the chassis comes with the glow already over it (GlowingPanel).
        const auto target = panel::wholePixels (p);
        if (composeGlowingPanel (g, target))
            glowingPanel.drawPanel (g, target.getPosition());
        else
            scaledPanelArt.draw (g, panelArt, panelArt.getBounds(), target);
        if (g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f
            && scaledPanelArt.isReady (panelArt, panelArt.getBounds(), target.getWidth(), target.getHeight()))
            chassisDrawnAt = target;
    }
    else
    {
        g.fillAll (juce::Colour (0xff252c24));
    }
}

std::vector<std::pair<size_t, float>> OrvaneWorkspaceComponent::softwareGlowLayers() const
{
    // The light responses in drawing order with their opacities; none while the glow is out.
    const auto lightingDrew = lighting != nullptr && lighting->renderedThisFrame;
    if (! isBuiltInPanel() || ! lightResponses[0].isValid() || ! (glowLevel > 0.002f) || lightingDrew)
        return {};

    const auto c = std::clamp (glowLevel * 1.2f, 0.0f, 1.0f);
    if (! lightResponses[1].isValid() || ! lightResponses[2].isValid())
        return { { 0, c } };

    std::vector<std::pair<size_t, float>> layers;
    for (const auto& [index, weight] : { std::pair<size_t, float> { 1, bandWeights[0] }, { 0, bandWeights[1] }, { 2, bandWeights[2] } })
        if (weight > 0.001f)
            layers.emplace_back (index, weight * c);
    return layers;
}

std::vector<size_t> OrvaneWorkspaceComponent::lightResponseOrder() const
{
    // Left, centre and right over each other, or the centre alone.
    if (lightResponses[1].isValid() && lightResponses[2].isValid())
        return { 1, 0, 2 };
    return { 0 };
}

juce::RectangleList<int> OrvaneWorkspaceComponent::childAreasOnPanel (juce::Rectangle<int> target) const
{
    juce::RectangleList<int> children;
    for (auto* child : getChildren())
        if (child != display.get() && child->isVisible())
            children.add (child->getBounds() - target.getPosition());
    return children;
}

std::vector<juce::uint32> OrvaneWorkspaceComponent::glowLayerAlphas() const
{
    // Each light response's opacity, in drawing order, as the framework turns it into an image
    // draw's alpha (1 ... 256); 0 leaves it out.
    const auto glowLayers = softwareGlowLayers();
    std::vector<juce::uint32> alphas;
    for (const auto index : lightResponseOrder())
    {
        juce::uint32 extraAlpha = 0;
        for (const auto& [drawn, opacity] : glowLayers)
            if (drawn == index)
                extraAlpha = (juce::uint32) juce::Colours::black.withAlpha (opacity).getAlpha() + 1;
        alphas.push_back (extraAlpha);
    }
    return alphas;
}

std::vector<juce::uint32> OrvaneWorkspaceComponent::composedGlowAlphas() const
{
    if (! glowChangeHeld)
        return glowLayerAlphas();
    // Nothing shown yet (or other light responses since): the panel stays unlit until the change.
    const auto count = lightResponseOrder().size();
    return shownGlowAlphas.size() == count ? shownGlowAlphas : std::vector<juce::uint32> (count, 0);
}

bool OrvaneWorkspaceComponent::composeGlowingPanel (juce::Graphics& g, juce::Rectangle<int> target)
{
    const auto alphas = composedGlowAlphas();
    const auto lightingDrew = lighting != nullptr && lighting->renderedThisFrame;
    if (lightingDrew || ! isBuiltInPanel() || std::all_of (alphas.begin(), alphas.end(), [] (auto alpha) { return alpha == 0; })
        || target.isEmpty() || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f
        || ! scaledPanelArt.isReady (panelArt, panelArt.getBounds(), target.getWidth(), target.getHeight()))
        return false;

    const auto order = lightResponseOrder();
    std::vector<GlowingPanel::Layer> layers;
    for (size_t i = 0; i < order.size(); ++i)
    {
        const auto& image = lightResponses[order[i]];
        auto& scaled = scaledLightResponses[order[i]];
        if (! scaled.isReady (image, image.getBounds(), target.getWidth(), target.getHeight()))
            return false;
        layers.push_back ({ &scaled.get (image, image.getBounds(), target.getWidth(), target.getHeight()), alphas[i] });
    }

    glowingPanel.compose (scaledPanelArt.get (panelArt, panelArt.getBounds(), target.getWidth(), target.getHeight()), layers,
                          childAreasOnPanel (target), display->getBounds() - target.getPosition());
    return true;
}

void OrvaneWorkspaceComponent::prepareScaledArt()
{
    // The chassis and its light responses are resampled here, between frames, and the glowing
    // panel finds where they show, rather than the first frame that glows doing it: at the
    // largest sizes that takes tens of milliseconds.
    const auto target = panel::wholePixels (getPanelBounds());
    if (target.isEmpty() || display == nullptr)
        return;

    std::vector<const juce::Image*> images;
    for (const auto index : lightResponseOrder())
    {
        const auto& image = lightResponses[index];
        if (! image.isValid())
            return;
        images.push_back (&scaledLightResponses[index].get (image, image.getBounds(), target.getWidth(), target.getHeight()));
    }
    const auto children = childAreasOnPanel (target);
    const auto covered = display->getBounds() - target.getPosition();
    glowingPanel.prepare (images, children, covered);
    if (! panelArt.isValid())
        return;

    // Composing the whole panel stands for what a change of the glow costs, until one has been
    // drawn in a blank of its own and measured.
    const auto& chassis = scaledPanelArt.get (panelArt, panelArt.getBounds(), target.getWidth(), target.getHeight());
    const auto started = display->now();
    glowingPanel.composeUnlit (chassis, images, children, covered);
    glowChangeSeconds = display->now() - started;
}

void OrvaneWorkspaceComponent::paintOverChildren (juce::Graphics& g)
{
    if (display == nullptr)
        return;

    // The last painting over the display: the frame's work, for its pacing, ends here, and so
    // does the cost of a glow change drawn in a blank of its own.
    const juce::ScopeGuard painted { [this] {
        display->framePainted();
        if (glowChangeStartedAt > 0.0)
            glowChangeSeconds = display->now() - glowChangeStartedAt;
        glowChangeStartedAt = 0.0;
    } };

    const auto p = getPanelBounds();
    if (p.isEmpty())
        return;

    // Nothing of the overlay may spill past the panel at extreme sizes.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (p.getSmallestIntegerContainer());

    drawSoftwareGlow (g, p);
    drawPanelOverlay (g);

    // Where the lighting pass does not paint the panel, the display covers its area itself; as an
    // opaque component its frames then repaint only it and what lies over it, not the panel
    // under it. Changed after the children have painted, so a frame never leaves a hole.
    display->setOpaque (lighting == nullptr || ! lighting->renderedThisFrame);
}

void OrvaneWorkspaceComponent::drawSoftwareGlow (juce::Graphics& g, juce::Rectangle<float> p)
{
    // Composed with the chassis in this frame: the chassis already holds the glow, and the glow
    // alone goes over the children.
    const auto target = panel::wholePixels (p);
    if (composeGlowingPanel (g, target))
    {
        juce::Graphics::ScopedSaveState state (g);
        auto areas = glowingPanel.getGlowAreas();
        areas.offsetAll (target.getPosition());
        if (g.reduceClipRegion (areas))
            g.drawImageAt (glowingPanel.getGlow(), target.getX(), target.getY());
        return;
    }

    // While a change is held the panel shows the glow it had, here none.
    const auto layers = softwareGlowLayers();
    if (layers.empty() || glowChangeHeld)
        return;

    // Otherwise each light response over everything, resampled once per panel size when drawn one
    // to one onto the device, and copied at whole pixels like the chassis under it.
    const auto atSize = g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
    for (const auto& [index, opacity] : layers)
    {
        g.setOpacity (opacity);
        const auto& image = lightResponses[index];
        auto& scaled = scaledLightResponses[index];
        if (! atSize)
            g.drawImage (image, p, juce::RectanglePlacement::stretchToFit);
        else if (scaled.isReady (image, image.getBounds(), target.getWidth(), target.getHeight()))
            g.drawImageAt (scaled.get (image, image.getBounds(), target.getWidth(), target.getHeight()), target.getX(), target.getY());
        else // not resampled for this size yet (prepareScaledArt): the same pixels, resampled now
            g.drawImage (image, target.getX(), target.getY(), target.getWidth(), target.getHeight(), 0, 0, image.getWidth(), image.getHeight());
    }

    g.setOpacity (1.0f);
}

void OrvaneWorkspaceComponent::drawPanelOverlay (juce::Graphics& g)
{
    const auto p = getPanelBounds();
    const auto sx = p.getWidth() / panel::designWidth, sy = p.getHeight() / panel::designHeight;
    const auto at = [p] (float x, float y, float w, float h) { return panel::toScreen (p, { x, y, w, h }); };
    constexpr auto centredLeft = juce::Justification::centredLeft;
    constexpr auto centred = juce::Justification::centred;

    g.setFont (panelFont (panel::serifTypefaceName(), 88.0f * sx, 0.075f));
    wordmarkLettering.draw (g, "TARN", at (92, 35, 450, 106), { 92, 35, 450, 106 }, centredLeft, juce::Colour (0xffc8ba95), panelArt);

    g.setFont (panelFont ({}, std::max (17.0f * sx, 8.5f), 0.18f));
    g.setColour (juce::Colour (0xffafa98f).withAlpha (0.78f));
    g.drawText ("SPECTRAL STEREO FIELD", at (96, 139, 520, 24), centredLeft, true);

    g.setColour (juce::Colour (0xffaaa78e).withAlpha (0.52f));
    const auto ruleY = p.getY() + p.getHeight() * 0.598f;
    const auto thickness = std::max (sx, 0.7f);
    for (const auto& [from, to] : { std::pair { p.getWidth() * 0.055f, p.getWidth() * 0.146f },
                                    std::pair { p.getWidth() * 0.243f, p.getWidth() * 0.355f },
                                    std::pair { 1205.92f * sx, 1353.92f * sx },
                                    std::pair { 1517.92f * sx, 1665.92f * sx } })
        g.drawLine (p.getX() + from, ruleY, p.getX() + to, ruleY, thickness);

    g.setFont (panelFont ({}, std::max (24.0f * sx, 10.0f), 0.12f, "Bold"));
    g.setColour (juce::Colour (panelPalette::engraving).withAlpha (0.92f));
    g.drawText ("BODY", at (270, 626, 160, 44), centred, true);
    g.drawText ("OUTPUT", at (1335.92f, 606, 200, 44), centred, true);

    const auto bw = std::max (150.0f * sx, 60.0f), bh = std::max (30.0f * sy, 18.0f);
    const auto centreX = p.getX() + 900.0f * sx;
    const juce::Rectangle<float> box (centreX - bw / 2.0f, p.getY() + 627.0f * sy - bh / 2.0f, bw, bh);
    if (sx < 0.45f)
    {
        // A small panel's readout sits on a dark lens so it stays legible.
        juce::Path lens;
        lens.startNewSubPath (box.getX() - 5.0f, box.getCentreY());
        lens.quadraticTo (centreX, box.getY() - 6.0f, box.getRight() + 5.0f, box.getCentreY());
        lens.quadraticTo (centreX, box.getBottom() + 6.0f, box.getX() - 5.0f, box.getCentreY());
        g.setColour (juce::Colour (0xff080d09));
        g.fillPath (lens);
        g.setColour (juce::Colour (0xff676950));
        g.strokePath (lens, juce::PathStrokeType (0.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
    paintedReadout = panel::mainDialReadout (rawValue ("tarn", 0.5f));
    g.setFont (panelFont (panel::monospacedTypefaceName(), std::max (22.0f * sx, 11.0f), 0.0f));
    g.setColour (juce::Colour (0xffc7c7a2));
    g.drawText (paintedReadout, box, centred, true);

    g.setFont (panelFont ({}, 28.0f * sx, 0.0f));
    g.setColour (juce::Colour (panelPalette::engraving));
    g.drawText ("-", at (714.692f, 762.892f, 34, 40), centred, true);
    g.drawText ("+", at (1051.308f, 762.892f, 34, 40), centred, true);

    g.setFont (panelFont (panel::serifTypefaceName(), std::max (31.0f * sx, 13.0f), 0.1f));
    badgeLettering.draw (g, "TARN", at (790, 934, 220, 40), { 790, 934, 220, 40 }, centred,
                         juce::Colour (panelPalette::engraving).withAlpha (0.94f), panelArt);

    juce::Path chevron;
    chevron.startNewSubPath (panel::pointToScreen ({ 877, 981 }, p));
    for (const auto point : { juce::Point<float> { 892, 981 }, { 900, 987 }, { 908, 981 }, { 923, 981 } })
        chevron.lineTo (panel::pointToScreen (point, p));
    g.setColour (juce::Colour (0xff15180f).withAlpha (0.8f));
    g.strokePath (chevron, juce::PathStrokeType (2.0f * sx, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (juce::Colour (0xffc5a877).withAlpha (0.48f));
    g.strokePath (chevron, juce::PathStrokeType (0.8f * sx, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                  juce::AffineTransform::translation (0.0f, 1.3f * sy));
}

void OrvaneWorkspaceComponent::applySpectrumGlow (float level, const std::array<float, 5>& rawBands)
{
    // A misbehaving feed must not reach the look-and-feels' drawing.
    const auto safeLevel = std::isfinite (level) ? level : 0.0f;
    std::array<float, 5> b {};
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = unitOrZero (rawBands[i]);

    const auto previous = glowLevel;
    glowLevel = safeLevel;
    bandWeights = { b[0] + b[1] / 2.0f, b[2] + (b[1] + b[3]) / 2.0f, b[4] + b[3] / 2.0f };

    const auto h = isBuiltInPanel() ? unitOrZero (safeLevel) : 0.0f;
    if (mainDialLookAndFeel != nullptr)
    {
        mainDialLookAndFeel->glowLevel = h;
        mainDialLookAndFeel->glowWeights = bandWeights;
    }
    smallDialLookAndFeel.glowLevel = h;
    smallDialLookAndFeel.glowBands = b;
    smallDialLookAndFeel.glowWeights = bandWeights;

    if (isShowing() && (safeLevel > 0.002f || std::abs (previous - safeLevel) > 0.001f))
        repaintGlow();
}

void OrvaneWorkspaceComponent::repaintGlow()
{
    // Drawn one to one in software, the glow changes the panel only where a light response shows,
    // and only when an opacity changes as drawn: a steady glow leaves the panel as it is. The
    // dials' light strips flicker, so they are repainted each time.
    auto alphas = glowLayerAlphas();
    const auto panelChanged = alphas != shownGlowAlphas;
    if (panelChanged && canRepaintGlowInParts() && display->wouldCrowdAFrame (glowChangeSeconds))
    {
        // The panel and the dials keep the light they show until the next blank
        // (showHeldGlowChange).
        glowChangeHeld = true;
        return;
    }

    glowChangeHeld = false;
    repaintForGlowAlphas (std::move (alphas), panelChanged, false);
}

void OrvaneWorkspaceComponent::repaintForGlowAlphas (std::vector<juce::uint32> alphas, bool panelChanged, bool leaveTheDisplay)
{
    // The framework's software renderer draws a path's antialiased edges a little differently
    // depending on where the area a repaint covers starts (the peer draws that area into an image
    // of its own, offset by its corner): after the parts the glow repaints (the lit tiles, the
    // controls), the edges of what lies over them (a control's outline, the window's resize
    // corner) stay up to ten levels off. When the glow goes out the window is repainted whole, as
    // it was when it opened, so that it shows again exactly what it showed before the glow lit.
    const auto dark = [] (const std::vector<juce::uint32>& a) { return std::all_of (a.begin(), a.end(), [] (auto alpha) { return alpha == 0; }); };
    const auto goesOut = panelChanged && dark (alphas) && ! dark (shownGlowAlphas);
    shownGlowAlphas = std::move (alphas);
    if (! goesOut)
    {
        repaintGlowAreas (panelChanged, leaveTheDisplay);
        return;
    }
    if (auto* window = getTopLevelComponent())
        window->repaint();
    else
        repaint();
}

bool OrvaneWorkspaceComponent::showHeldGlowChange()
{
    if (! glowChangeHeld)
        return false;

    glowChangeHeld = false;
    auto alphas = glowLayerAlphas();
    if (alphas == shownGlowAlphas)
        return false;
    // The display draws its next frame in the next blank, with the glow over it as it is then;
    // repainting it now would draw that frame twice.
    repaintForGlowAlphas (std::move (alphas), true, display->isAnimating());
    glowChangeStartedAt = display->now();
    return true;
}

bool OrvaneWorkspaceComponent::canRepaintGlowInParts() const
{
    // Elsewhere (the lighting pass, another scale, art not resampled or the glow not prepared for
    // this size yet) the glow changes the whole panel.
    const auto target = chassisDrawnAt;
    return ! target.isEmpty() && display != nullptr && ! display->glContext.isAttached() && isBuiltInPanel()
        && glowingPanel.getPreparedBounds() == target.withZeroOrigin() && target == panel::wholePixels (getPanelBounds());
}

void OrvaneWorkspaceComponent::repaintGlowAreas (bool panelChanged, bool leaveTheDisplay)
{
    if (! canRepaintGlowInParts())
    {
        repaint();
        return;
    }

    juce::RectangleList<int> areas;
    if (panelChanged)
    {
        areas = glowingPanel.getLitAreas();
        areas.offsetAll (chassisDrawnAt.getPosition());
        if (leaveTheDisplay)
            areas.subtract (display->getBounds());
    }
    for (auto* child : getChildren())
        if (child != display.get() && child->isVisible())
            areas.add (child->getBounds());
    for (const auto& area : areas)
        repaint (area);
}

} // namespace orvane::dsp
