#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::dsp
{

// Bytes of one PNG file; empty when absent.
using ImageBytes = std::vector<char>;

// The filmstrips of one knob. A strip holds frameCount frames of frameWidth x frameHeight
// side by side, frame 0 leftmost.
struct ControlVisual
{
    std::string parameterId;
    ImageBytes baseStrip;
    ImageBytes lightStrip;
    int32_t frameWidth = 256;
    int32_t frameHeight = 256;
    int32_t frameCount = 0;
    bool enabled = false;
    ImageBytes lightLeftStrip;
    ImageBytes lightRightStrip;
    ImageBytes innerLightLeftStrip;
    ImageBytes innerLightRightStrip;

    bool operator== (const ControlVisual&) const = default;
};

// How the editor presents a product.
struct EditorTheme
{
    int32_t viewKind = 0;
    std::string title;
    std::string helpText;
    std::string mainParameterId;
    uint32_t accentColour = 0xff9b76c7;
    int32_t defaultWidth = 980;
    int32_t defaultHeight = 680;
    int32_t minimumWidth = 680;
    int32_t minimumHeight = 500;
    bool hardwareMode = false;
    ImageBytes albedoImage;
    ImageBytes roughnessImage;
    ImageBytes heightImage;
    ImageBytes normalImage;
    ImageBytes panelImage;
    int32_t panelWidth = 0;
    int32_t panelHeight = 0;
    ImageBytes mainKnobStrip;
    int32_t knobFrameWidth = 0;
    int32_t knobFrameHeight = 0;
    int32_t mainKnobFrames = 0;
    ImageBytes smallKnobStrip;
    int32_t smallKnobFrames = 0;
    ImageBytes panelLightImage;
    ImageBytes panelLightLeftImage;
    ImageBytes panelLightRightImage;
    ImageBytes mainLightStrip;
    ImageBytes smallLightLeftStrip;
    ImageBytes smallLightRightStrip;
    std::vector<ControlVisual> controlVisuals;

    bool operator== (const EditorTheme&) const = default;
};

// Appends an enabled knob with the four main strips and no inner light strips.
void addControlVisual (EditorTheme& theme,
                       std::string parameterId,
                       const void* base, std::size_t baseSize,
                       const void* light, std::size_t lightSize,
                       const void* lightLeft, std::size_t lightLeftSize,
                       const void* lightRight, std::size_t lightRightSize,
                       int32_t frameCount,
                       int32_t frameSize);

// The first knob showing the given parameter, or nullptr.
const ControlVisual* findControlVisual (const EditorTheme& theme, std::string_view parameterId) noexcept;
ControlVisual* findControlVisual (EditorTheme& theme, std::string_view parameterId) noexcept;

} // namespace orvane::dsp
