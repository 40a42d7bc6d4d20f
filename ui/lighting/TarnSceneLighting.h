#pragma once

#include "DeferredImage.h"
#include "EditorTheme.h"
#include "TarnPanel.h"
#include "TarnSceneLight.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <memory>

namespace orvane::dsp::ui
{

// Relights the photographed panel on the GPU and draws the six knobs as turned metal caps,
// from two room lights and the display's eight scene lights (mirrored into the upper inset).
// render returns false, and the workspace draws the flat panel instead, when no OpenGL context
// is current, a material image is missing or the shader does not compile.
class TarnSceneLighting
{
public:
    // Materials are decoded from the theme (which must outlive this object) on the first pass.
    explicit TarnSceneLighting (const EditorTheme& theme);
    // A different fragment program, for checking how the pass handles one that fails.
    TarnSceneLighting (const EditorTheme& theme, juce::String fragmentShaderSource);
    ~TarnSceneLighting();

    // One pass over area (the panel rectangle, logical coordinates) while the framework's
    // OpenGL renderer paints; true when it drew.
    bool render (juce::Graphics& g, juce::Rectangle<float> area);

    // Sets the uniforms and binds the five textures; the shader's activation callback.
    void uploadUniforms (juce::OpenGLShaderProgram& program);

    // Written by the workspace: the scene lights, the knob angles in radians (main dial, then
    // body, body frequency, body decay, output trim, flavour amount) and the per-frame flag.
    TarnSceneLights lights {};
    std::array<float, products::tarn::panel::dials.size()> knobAngles {};
    bool renderedThisFrame = false;

    static constexpr const char* shaderErrorPrefix = "Tarn live lighting shader: ";
    static constexpr const char* activeMessage = "Tarn live lighting GPU active: six independent materials / sixteen contour lights";

    // The angle in radians for knob 0 (the main dial) or knobs 1 ... 5 (the small dials) at a
    // normalised parameter value, over the dial's sweep in the panel's table; 0.5 points
    // straight up.
    static float knobAngle (int knob, float normalisedValue) noexcept;

    // Key of this object's textures among the context's associated objects.
    juce::String resourceKey() const;

private:
    struct Resources;

    bool materialsReady();

    juce::String fragmentSource;
    juce::String lastShaderError;
    bool activeLogged = false;
    std::array<DeferredImage, 5> materials; // panel, albedo, roughness, height, normal
    std::unique_ptr<juce::OpenGLGraphicsContextCustomShader> shader;
    Resources* activeResources = nullptr;
    juce::Rectangle<float> activeBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnSceneLighting)
};

} // namespace orvane::dsp::ui
