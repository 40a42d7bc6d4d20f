// The workspace of themes without the hardware panel: a dark grid, the title and help text, and
// one small view of the engine's snapshot chosen by the theme, with its mouse editing.

#include "OrvaneWorkspaceComponent.h"

#include "EditorPalette.h"
#include "EditorSource.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvane::dsp
{

namespace
{
constexpr juce::uint32 plainText = editorPalette::text;
constexpr juce::uint32 plainDim = editorPalette::neutral;
// Parameter ids of the ten bands, in the same order as bandLabels; index i is both the equaliser
// view's i-th point and the band that a click in the i-th tenth of the view edits.
constexpr std::array<const char*, 10> bandGainIds { "band31Gain", "band63Gain", "band125Gain", "band250Gain", "band500Gain",
                                                    "band1kGain", "band2kGain", "band4kGain", "band8kGain", "band16kGain" };
constexpr std::array<const char*, 10> bandLabels { "31", "63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k" };

// Each value taken to the nearest integer (halves to even) before the rectangle is built.
juce::Rectangle<int> roundedRectangle (float x, float y, float w, float h)
{
    const auto near = [] (float v) { return (int) std::nearbyint (v); };
    return { near (x), near (y), near (w), near (h) };
}

// Point number index of a curve; the first starts the path.
void extendPath (juce::Path& path, juce::Point<float> point, int index)
{
    if (index == 0)
        path.startNewSubPath (point);
    else
        path.lineTo (point);
}

// Mitered joins and butt ends, shared by every curve the plain views stroke.
void strokeView (juce::Graphics& g, const juce::Path& path, float width)
{
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace

juce::Rectangle<float> OrvaneWorkspaceComponent::getPlainViewArea() const noexcept
{
    // The view keeps a 20 px margin on each side, and the header takes up to 48 px off the top of
    // what is left. For a 400 × 300 workspace that gives {20, 68, 360, 212}; at 60 px high the
    // height left is 20, the header takes all of it, and the view comes out empty.
    // handlePlainViewMouse tests clicks against this same area.
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto viewWidth = std::max (w - 40.0f, 0.0f);
    const auto viewHeight = std::max (h - 40.0f, 0.0f);
    const auto top = std::min (viewHeight, 48.0f);
    return { 20.0f, 20.0f + top, viewWidth, viewHeight - top };
}

void OrvaneWorkspaceComponent::drawPlainPresentation (juce::Graphics& g)
{
    const auto& theme = processor.getEditorTheme();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Dark ground first, then a grid line every 40 px in both directions at 55% of the surface
    // colour.
    g.fillAll (juce::Colour (0xff181b20));
    g.setColour (juce::Colour (editorPalette::surface).withAlpha (0.55f));
    for (int x = 0; x < getWidth(); x += 40)
        g.drawVerticalLine (x, 0.0f, h);
    for (int y = 0; y < getHeight(); y += 40)
        g.drawHorizontalLine (y, 0.0f, w);

    // The header is at most 42 px and shrinks once the height drops below 78; the title takes its
    // first 21 px and the help text the rest. At h = 60 the header is 24 px, leaving 3 px for the
    // help text.
    const auto headerHeight = std::min (std::max (h - 36.0f, 0.0f), 42.0f);
    const auto titleHeight = std::min (headerHeight, 21.0f);
    const auto textWidth = std::max (getWidth() - 36, 0);

    g.setColour (juce::Colour (plainText));
    juce::Font titleFont (16.0f);
    titleFont.setTypefaceStyle ("Bold");
    g.setFont (titleFont);
    g.drawText (theme.title, juce::Rectangle<int> (18, 18, textWidth, (int) titleHeight), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (plainDim));
    g.setFont (juce::Font (11.0f));
    g.drawText (theme.helpText, juce::Rectangle<int> (18, 18 + (int) titleHeight, textWidth, (int) (headerHeight - titleHeight)),
                juce::Justification::centredLeft, true);

    // Too small a workspace has no view: the equaliser's halos would otherwise show at its corner.
    const auto view = getPlainViewArea();
    if (view.isEmpty())
        return;

    // Kinds 0 to 4 each have a view method, kind 5 draws two output peak bars inline, and any
    // other kind shows only the grid and header.
    switch (theme.viewKind)
    {
        case 0: drawFieldBarsView (g, view); break;
        case 1: drawModulationView (g, view); break;
        case 2: drawDynamicsView (g, view); break;
        case 3: drawEqualiserView (g, view); break;
        case 4: drawTimeView (g, view); break;
        case 5:
        {
            const auto snapshot = processor.getAnalysisSnapshot();
            // A non-finite peak reads as 0, and clamping to 0 ... 1 keeps each bar within the
            // view's width.
            const auto left = std::isfinite (snapshot.outputPeakLeft) ? std::clamp (snapshot.outputPeakLeft, 0.0f, 1.0f) : 0.0f;
            const auto right = std::isfinite (snapshot.outputPeakRight) ? std::clamp (snapshot.outputPeakRight, 0.0f, 1.0f) : 0.0f;
            const auto cy = view.getY() + view.getHeight() * 0.5f;
            g.setColour (juce::Colour (theme.accentColour));
            // The left channel's bar runs from 24 to 8 px above the centre line and the right
            // channel's from 8 to 24 px below it.
            g.fillRect (view.getX(), cy - 24.0f, view.getWidth() * left, 16.0f);
            g.fillRect (view.getX(), cy + 8.0f, view.getWidth() * right, 16.0f);
            break;
        }
        default: break;
    }
}

void OrvaneWorkspaceComponent::drawFieldBarsView (juce::Graphics& g, juce::Rectangle<float> v)
{
    const auto snapshot = processor.getAnalysisSnapshot();
    const juce::Colour accent (processor.getEditorTheme().accentColour);
    const auto a = rawValue ("tarn", 0.5f);
    // Thirty-two bars, each one thirty-second of the width, drawn 2 px narrower to leave a gap but
    // never under 1 px wide.
    const auto barWidth = v.getWidth() * 0.03125f;
    const auto drawnWidth = std::max (barWidth - 2.0f, 1.0f);

    for (int i = 0; i < 32; ++i)
    {
        // Each coarse curve value is taken as a fraction of the view's height, measured up from
        // its bottom.
        const auto c = snapshot.coarseCurveBefore[i];
        const auto x = v.getX() + (float) i * barWidth;
        g.setColour (juce::Colour (plainDim).withAlpha (0.35f));
        g.fillRect (x, v.getBottom() - v.getHeight() * c, drawnWidth, v.getHeight() * c);
        // The marker tilts about the middle of the row: with a = 1 and fieldWidth = 1, bar 0 drops
        // by 0.25 and bar 31 rises by 0.25, while a = 0.5 leaves every marker on its bar's top.
        // Clamping at zero keeps a marker from falling below the view.
        const auto tilted = (a - 0.5f) * snapshot.fieldWidth * ((float) i / 31.0f - 0.5f) + c;
        g.setColour (accent.withAlpha (0.85f));
        g.fillRect (x, v.getBottom() - std::max (tilted, 0.0f) * v.getHeight(), drawnWidth, 2.0f);
    }

    g.setColour (accent);
    g.drawVerticalLine ((int) (v.getX() + v.getWidth() * a), v.getY(), v.getBottom());
    // The band from 0.48 to 0.52 reads as neutral, so small offsets from the centre do not flip
    // the label.
    const auto* label = a < 0.48f ? "UNTARN" : (a > 0.52f ? "TARN" : "NEUTRAL");
    auto labelArea = roundedRectangle (v.getX(), v.getY(), v.getWidth(), v.getHeight());
    labelArea.setHeight (std::min (labelArea.getHeight(), 24));
    g.drawText (label, labelArea, juce::Justification::centredRight, true);
}

void OrvaneWorkspaceComponent::drawModulationView (juce::Graphics& g, juce::Rectangle<float> v)
{
    const auto phase = processor.getAnalysisSnapshot().modulationPhase;
    // Shape 1 soft-clips the sine with tanh, rescaled so the peaks stay at ±1; shape 2 turns it
    // into a triangle through asin; any other value leaves the plain sine.
    const auto shape = (int) rawValue ("shape", 0.0f);
    const auto depth = rawValue ("depth", 35.0f);
    const juce::Colour accent (processor.getEditorTheme().accentColour);

    juce::Path path;
    for (int i = 0; i < 160; ++i)
    {
        // 160 points span one full cycle across the width, shifted along by the snapshot's phase.
        const auto p = (float) i / 159.0f;
        auto o = std::sin ((p + phase) * 6.2831855f);
        if (shape == 1)
            o = std::tanh (3.0f * o) / std::tanh (3.0f);
        else if (shape == 2)
            o = 2.0f * std::asin (o) / 3.1415927f;
        // Depth is a percentage: at 100 the wave swings 42% of the height either side of the
        // centre, and the default of 35 gives about 14.7%.
        const juce::Point<float> point (v.getX() + p * v.getWidth(), v.getY() + v.getHeight() * 0.5f - depth * 0.01f * o * v.getHeight() * 0.42f);
        extendPath (path, point, i);
    }

    // A wide faint stroke under the narrow full-colour one gives the curve a halo.
    g.setColour (accent.withAlpha (0.2f));
    strokeView (g, path, 8.0f);
    g.setColour (accent);
    strokeView (g, path, 2.0f);
}

void OrvaneWorkspaceComponent::drawDynamicsView (juce::Graphics& g, juce::Rectangle<float> v)
{
    const auto snapshot = processor.getAnalysisSnapshot();
    const juce::Colour accent (processor.getEditorTheme().accentColour);
    const auto threshold = rawValue ("threshold", -18.0f);
    // Flooring the ratio at 1 keeps the division from expanding the curve above the threshold and
    // keeps it away from zero.
    const auto ratio = std::max (rawValue ("ratio", 3.0f), 1.0f);

    // The transfer curve takes the left 58% of the width and the level history the rest.
    const auto m = std::min (v.getWidth(), v.getWidth() * 0.58f);
    const auto left = v.getX() + 12.0f;
    const auto top = v.getY() + 12.0f;
    const auto right = left + std::max (m - 24.0f, 0.0f);
    const auto height = std::max (v.getHeight() - 24.0f, 0.0f);
    const auto base = top + height;

    juce::Path curve;
    for (int i = 0; i <= 120; ++i)
    {
        // Input runs from -60 to 0 dB in 0.5 dB steps over 121 points; above the threshold the
        // slope is 1 / ratio. With threshold -18 and ratio 3, an input of 0 dB comes out at -12
        // dB.
        const auto in = (float) i * 60.0f / 120.0f - 60.0f;
        const auto out = in <= threshold ? in : threshold + (in - threshold) / ratio;
        // -60 dB maps to the bottom-left and 0 dB to the top-right, so the diagonal drawn next is
        // the unity reference.
        const juce::Point<float> point (left + (in + 60.0f) * (right - left) / 60.0f, base + (out + 60.0f) * (top - base) / 60.0f);
        extendPath (curve, point, i);
    }

    g.setColour (juce::Colour (plainDim).withAlpha (0.35f));
    g.drawLine (left, base, right, top, 1.0f);
    g.setColour (accent);
    strokeView (g, curve, 2.5f);

    const auto historyX = v.getX() + m + 12.0f;
    const auto historyWidth = std::max (v.getWidth() - m - 24.0f, 0.0f);
    juce::Path history;
    for (int j = 0; j < 64; ++j)
    {
        // Each of the 64 history values is a fraction of the curve area's height, measured up from
        // its base.
        const juce::Point<float> point (historyX + (float) j / 63.0f * historyWidth, base - height * snapshot.levelHistory[j]);
        extendPath (history, point, j);
    }
    g.setColour (accent.withAlpha (0.75f));
    strokeView (g, history, 2.0f);

    g.setColour (juce::Colour (plainText));
    auto readoutArea = roundedRectangle (historyX, top, historyWidth, height);
    readoutArea.setHeight (std::min (readoutArea.getHeight(), 28));
    g.drawFittedText (juce::String (snapshot.gainReductionDb, 1) + " dB GR", readoutArea, juce::Justification::centredRight, 1);
}

void OrvaneWorkspaceComponent::drawEqualiserView (juce::Graphics& g, juce::Rectangle<float> v)
{
    const auto snapshot = processor.getAnalysisSnapshot();
    const juce::Colour accent (processor.getEditorTheme().accentColour);

    juce::Path path;
    for (size_t i = 0; i < bandGainIds.size(); ++i)
    {
        // The band's gain plus the snapshot's reserved value maps -18 ... +18 dB onto bottom ...
        // top, so 0 dB sits on the centre line drawn last.
        const auto gain = rawValue (bandGainIds[i], 0.0f) + snapshot.reservedValues[i];
        // Each point sits at the centre of its tenth of the width, the same tenth
        // handlePlainViewMouse picks for a click.
        const auto x = v.getX() + ((float) i + 0.5f) / 10.0f * v.getWidth();
        const auto y = v.getBottom() - v.getHeight() * (gain + 18.0f) / 36.0f;
        extendPath (path, { x, y }, (int) i);

        g.setColour (accent.withAlpha (0.22f));
        g.fillEllipse (x - 9.0f, y - 9.0f, 18.0f, 18.0f);
        g.setColour (accent);
        g.fillEllipse (x - 3.5f, y - 3.5f, 7.0f, 7.0f);
        g.setColour (juce::Colour (plainDim));
        g.drawText (bandLabels[i], juce::Rectangle<int> ((int) (x - 24.0f), (int) (v.getBottom() - 18.0f), 48, 18),
                    juce::Justification::centred, true);
    }

    g.setColour (accent);
    strokeView (g, path, 2.0f);
    g.setColour (juce::Colour (plainDim).withAlpha (0.5f));
    g.drawHorizontalLine ((int) (v.getY() + v.getHeight() * 0.5f), v.getX(), v.getRight());
}

void OrvaneWorkspaceComponent::drawTimeView (juce::Graphics& g, juce::Rectangle<float> v)
{
    const auto tail = processor.getAnalysisSnapshot().tailReadout;
    const juce::Colour accent (processor.getEditorTheme().accentColour);
    const auto engine = (int) rawValue ("engine", 0.0f);
    const auto time = rawValue ("time", 375.0f);
    const auto feedback = rawValue ("feedback", 35.0f);

    // Engine 3 shows 8 taps, engine 2 shows 6 and any other engine 12, spaced at k / (count + 1)
    // of the width.
    const auto count = engine == 3 ? 8 : (engine == 2 ? 6 : 12);
    const auto n = (float) (count + 1);
    const auto f = std::max (feedback * 0.01f, 0.05f);

    for (int k = 1; k <= count; ++k)
    {
        // The height decays as f raised to 4k / n. With the default feedback of 35 and 12 taps,
        // the first tap is about 0.72 and the last about 0.02. The 0.05 floor keeps zero feedback
        // from flattening every bar.
        const auto u = std::pow (f, (float) k / n * 4.0f);
        g.setColour (accent.withAlpha (u * 0.55f + 0.35f));
        const auto barHeight = std::max (v.getHeight() * u * 0.72f, 4.0f);
        const auto x = v.getX() + (float) k / n * v.getWidth() - 2.0f;
        // For engine 3, every second tap hangs down from the centre line at 65% of its height.
        if (engine == 3 && k % 2 == 0)
            g.fillRect (x, v.getY() + v.getHeight() * 0.5f, 4.0f, barHeight * 0.65f);
        else
            g.fillRect (x, v.getBottom() - barHeight, 4.0f, barHeight);
    }

    g.setColour (juce::Colour (plainText));
    auto readoutArea = roundedRectangle (v.getX(), v.getY(), v.getWidth(), v.getHeight());
    readoutArea.setHeight (std::min (readoutArea.getHeight(), 24));
    g.drawText (juce::String (time) + " ms  |  tail " + juce::String (tail, 2), readoutArea, juce::Justification::centredRight, true);
}

void OrvaneWorkspaceComponent::handlePlainViewMouse (juce::Point<float> position)
{
    const auto v = getPlainViewArea();
    // Clicks outside the view are ignored; its right and bottom edges count as outside.
    if (position.x < v.getX() || position.y < v.getY() || position.x >= v.getRight() || position.y >= v.getBottom())
        return;

    const auto fx = (position.x - v.getX()) / v.getWidth();
    const auto viewKind = processor.getEditorTheme().viewKind;
    juce::RangedAudioParameter* parameter = nullptr;
    float value = 0.0f;

    if (viewKind == 3)
    {
        // min (fx, 0.999) keeps a click at the right edge in band 9.
        const auto band = fx < 0.0f ? 0 : std::clamp ((int) (std::min (fx, 0.999f) * 10.0f), 0, 9);
        const auto fy = std::clamp ((position.y - v.getY()) / v.getHeight(), 0.0f, 1.0f);
        parameter = findParameter (bandGainIds[(size_t) band]);
        // Mirrors the drawn mapping: the top edge sets +18 dB, the bottom -18 dB.
        value = 18.0f - fy * 36.0f;
    }
    else if (viewKind == 0)
    {
        parameter = findParameter ("tarn");
        // The horizontal fraction becomes the value directly, matching the vertical marker drawn
        // at width × a.
        value = std::clamp (fx, 0.0f, 1.0f);
    }

    // Views other than 0 and 3 set no parameter, so their clicks stop here.
    if (parameter == nullptr)
        return;

    // Each click is sent to the host as one complete gesture around a single value change.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
}

} // namespace orvane::dsp
