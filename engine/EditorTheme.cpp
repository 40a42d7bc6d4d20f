/*
 * Builds and searches the knob visuals of an EditorTheme. addControlVisual copies caller-owned
 * image bytes into a new enabled ControlVisual with square frames. findControlVisual scans the
 * visuals in insertion order by parameter ID.
 */
#include "EditorTheme.h"

namespace orvane::dsp
{

namespace
{
// Null data or zero size gives an empty strip, which marks it absent. Any other bytes are copied,
// so the caller's buffer need not outlive the call.
ImageBytes copyBytes (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    const auto* first = static_cast<const char*> (data);
    return ImageBytes (first, first + size);
}
} // namespace

void addControlVisual (EditorTheme& theme,
                       std::string parameterId,
                       const void* base, std::size_t baseSize,
                       const void* light, std::size_t lightSize,
                       const void* lightLeft, std::size_t lightLeftSize,
                       const void* lightRight, std::size_t lightRightSize,
                       int32_t frameCount,
                       int32_t frameSize)
{
    ControlVisual visual;
    visual.parameterId = std::move (parameterId);
    visual.baseStrip = copyBytes (base, baseSize);
    visual.lightStrip = copyBytes (light, lightSize);
    visual.lightLeftStrip = copyBytes (lightLeft, lightLeftSize);
    visual.lightRightStrip = copyBytes (lightRight, lightRightSize);
    // One size serves both dimensions: a frameSize of 128 gives 128 x 128 frames.
    visual.frameWidth = frameSize;
    visual.frameHeight = frameSize;
    visual.frameCount = frameCount;
    visual.enabled = true;
    // Visuals are appended even when the ID already exists; findControlVisual then returns only
    // the earliest one.
    theme.controlVisuals.push_back (std::move (visual));
}

const ControlVisual* findControlVisual (const EditorTheme& theme, std::string_view parameterId) noexcept
{
    for (const auto& visual : theme.controlVisuals)
        if (visual.parameterId == parameterId)
            return &visual;

    return nullptr;
}

ControlVisual* findControlVisual (EditorTheme& theme, std::string_view parameterId) noexcept
{
    // The const_cast only restores the constness this overload's own non-const theme already had.
    return const_cast<ControlVisual*> (findControlVisual (static_cast<const EditorTheme&> (theme), parameterId));
}

} // namespace orvane::dsp
