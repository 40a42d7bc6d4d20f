/*
 * Builds the editor theme for the hardware-panel view: text, colour and size settings, copies of
 * the embedded surface, panel and light images, and one control visual per dial. Images are found
 * by name in the embedded resource table. A name that is not found yields an empty image rather
 * than an error. The small knobs' inner-light strips are attached in a second pass, after addKnob
 * has created each knob's visual.
 */
#include "TarnTheme.h"

#include "EmbeddedResources.h"
#include "TarnPanel.h"

#include <string>

namespace orvane::dsp::products::tarn
{

namespace
{
// Copies the resource's bytes into a new ImageBytes. An unknown name or a zero-size resource gives
// an empty ImageBytes.
ImageBytes imageBytes (const std::string& resourceName)
{
    const auto resource = resources::findResource (resourceName);
    if (resource.empty())
        return {};

    const auto* first = reinterpret_cast<const char*> (resource.data);
    return ImageBytes (first, first + resource.size);
}

// Looks up four images whose names are the stem plus a suffix; for example, stem "tarn_m_body"
// gives "tarn_m_body_base_png". Each pointer and size goes on as found. A name that is not found
// arrives as a null pointer with size 0.
void addKnob (EditorTheme& theme, std::string parameterId, const std::string& stem, int32_t frameCount, int32_t frameSize)
{
    const auto base = resources::findResource (stem + "_base_png");
    const auto light = resources::findResource (stem + "_light_png");
    const auto lightLeft = resources::findResource (stem + "_light_left_png");
    const auto lightRight = resources::findResource (stem + "_light_right_png");

    addControlVisual (theme, std::move (parameterId),
                      base.data, base.size,
                      light.data, light.size,
                      lightLeft.data, lightLeft.size,
                      lightRight.data, lightRight.size,
                      frameCount, frameSize);
}

struct SmallKnob
{
    const char* parameterId;
    const char* stem;
};

// The five small knobs with their resource stems. The builder walks this list twice: once to add
// the visuals, then again to attach their inner lights.
constexpr SmallKnob smallKnobs[] = {
    { "body", "tarn_m_body" },
    { "bodyFrequency", "tarn_m_freq" },
    { "bodyDecay", "tarn_m_decay" },
    { "outputTrim", "tarn_m_trim" },
    { "flavourAmount", "tarn_m_amount" },
};

constexpr int32_t mainKnobFrames = 65;
constexpr int32_t smallKnobFrames = 145;
constexpr int32_t mainKnobFrameSize = 256;
constexpr int32_t smallKnobFrameSize = 128;
} // namespace

EditorTheme buildTarnTheme()
{
    EditorTheme theme;

    theme.viewKind = 0;
    theme.title = "Stereo Frequency Field";
    theme.helpText = "Turn clockwise to centre lows and widen highs; turn left for the inverse stereo contour.";
    theme.mainParameterId = "tarn";
    theme.accentColour = 0xffe87868;
    theme.defaultWidth = 450;
    theme.defaultHeight = 360;
    theme.minimumWidth = 450;
    theme.minimumHeight = 360;
    theme.hardwareMode = true;

    theme.albedoImage = imageBytes ("tarn_surface_albedo_png");
    theme.roughnessImage = imageBytes ("tarn_surface_roughness_png");
    theme.heightImage = imageBytes ("tarn_surface_height_png");
    theme.normalImage = imageBytes ("tarn_surface_panel_png");
    theme.panelImage = imageBytes ("tarn_panel_background_png");
    // panel::width and panel::height are 1800 and 1080, both whole numbers, so the casts to
    // int32_t are exact.
    theme.panelWidth = static_cast<int32_t> (panel::width);
    theme.panelHeight = static_cast<int32_t> (panel::height);
    theme.mainKnobStrip = imageBytes ("tarn_main_knob_65x256_png");
    theme.knobFrameWidth = 256;
    theme.knobFrameHeight = 256;
    theme.mainKnobFrames = mainKnobFrames;
    theme.smallKnobStrip = imageBytes ("tarn_small_knob_145x256_png");
    theme.smallKnobFrames = smallKnobFrames;
    theme.panelLightImage = imageBytes ("tarn_panel_light_response_png");
    theme.panelLightLeftImage = imageBytes ("tarn_panel_light_response_left_png");
    theme.panelLightRightImage = imageBytes ("tarn_panel_light_response_right_png");
    theme.mainLightStrip = imageBytes ("tarn_main_light_65x256_png");
    theme.smallLightLeftStrip = imageBytes ("tarn_small_light_left_145x256_png");
    theme.smallLightRightStrip = imageBytes ("tarn_small_light_right_145x256_png");

    // The main knob uses 65 frames of size 256. Each small knob uses 145 frames of size 128.
    addKnob (theme, "tarn", "tarn_m_main", mainKnobFrames, mainKnobFrameSize);
    for (const auto& knob : smallKnobs)
        addKnob (theme, knob.parameterId, knob.stem, smallKnobFrames, smallKnobFrameSize);

    // A visual exists only once addKnob has run for that ID, so this loop must come after the one
    // above. If findControlVisual returns null, that knob is skipped.
    for (const auto& knob : smallKnobs)
    {
        if (auto* visual = findControlVisual (theme, knob.parameterId))
        {
            // Held as a std::string so that + appends to it. For example, "tarn_m_trim" gives
            // "tarn_m_trim_light_inner_left_png".
            const std::string stem = knob.stem;
            visual->innerLightLeftStrip = imageBytes (stem + "_light_inner_left_png");
            visual->innerLightRightStrip = imageBytes (stem + "_light_inner_right_png");
        }
    }

    return theme;
}

} // namespace orvane::dsp::products::tarn
