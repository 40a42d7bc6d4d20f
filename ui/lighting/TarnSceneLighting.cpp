/*
 * Draws the relit panel through a custom fragment shader on the framework's OpenGL renderer. The
 * constructor only stores the program text and the five theme images, which are decoded lazily. On
 * each paint, render checks that a context is current and every material decodes, and creates the
 * shader once. It uploads the materials as mipmapped textures, kept with the context under a key
 * unique to this object, then fills the area. The fill calls back into uploadUniforms, which reads
 * the lights and knob angles the workspace wrote plus the bounds and textures render stored just
 * before, so render must set those before fillRect.
 */
#include "TarnSceneLighting.h"

#include "TarnLightingShader.h"
#include "TarnPanel.h"

#include <algorithm>
#include <numbers>

namespace orvane::dsp::ui
{

using namespace juce::gl;

namespace
{
// Sampler uniform names in the order of materials and of Resources::textures; entry j is bound to
// texture unit firstTextureUnit + j.
const char* const samplerNames[] = { "panelTex", "albedoTex", "roughTex", "heightTex", "normalTex" };
constexpr int firstTextureUnit = 3;
// Index of the normal image in materials, the last of the five.
constexpr int normalMap = 4;

// Each dial's travel from its minimum to its maximum, in radians.
constexpr auto knobSweeps = [] {
    // Built at compile time from the panel's dial table, one entry per dial, degrees converted to
    // radians.
    std::array<float, products::tarn::panel::dials.size()> sweeps {};
    for (size_t i = 0; i < sweeps.size(); ++i)
        sweeps[i] = static_cast<float> (products::tarn::panel::dials[i].sweepDegrees * std::numbers::pi / 180.0);
    return sweeps;
}();
} // namespace

// The material textures of one lighting object in one OpenGL context; the context releases
// them when it goes.
struct TarnSceneLighting::Resources : public juce::ReferenceCountedObject
{
    // One texture per material, in the same order as materials.
    std::array<juce::OpenGLTexture, 5> textures;
};

TarnSceneLighting::TarnSceneLighting (const EditorTheme& theme)
    : TarnSceneLighting (theme, tarnLightingShaderSource())
{
}

TarnSceneLighting::TarnSceneLighting (const EditorTheme& theme, juce::String source)
    : fragmentSource (std::move (source)),
      materials { DeferredImage (theme.panelImage), DeferredImage (theme.albedoImage), DeferredImage (theme.roughnessImage),
                  DeferredImage (theme.heightImage), DeferredImage (theme.normalImage) }
{
}

TarnSceneLighting::~TarnSceneLighting()
{
    // The shader goes first, then the materials drop their decoded images, and only then is the
    // shared cache asked to release unused ones.
    shader.reset();
    for (auto& material : materials)
        material.reset();
    SharedImageCache::releaseUnused();
}

float TarnSceneLighting::knobAngle (int knob, float normalisedValue) noexcept
{
    // Knob 0 uses entry 0; any other index, negative or past the table, is clamped to 1 ... last.
    // With a sweep of 270 degrees (4.712 rad), a value of 1 gives 0.5 x 4.712 = 2.356 rad and a
    // value of 0 gives -2.356.
    const auto last = (int) knobSweeps.size() - 1;
    return (normalisedValue - 0.5f) * knobSweeps[knob == 0 ? 0 : (size_t) std::clamp (knob, 1, last)];
}

juce::String TarnSceneLighting::resourceKey() const
{
    // The object's address makes the key distinct for each live lighting object sharing one
    // context.
    return "TarnLiveSurface-v2-" + juce::String::toHexString ((juce::pointer_sized_int) this);
}

bool TarnSceneLighting::materialsReady()
{
    // Sampling an unbound material would light the knobs from garbage: all five or none.
    if (! materials[normalMap].get().isValid())
        return false;

    // The normal map is decoded first, so if it fails the other four are never decoded; each get
    // decodes at most once, so asking for it again here costs nothing.
    for (auto& material : materials)
        if (! material.get().isValid())
            return false;

    return true;
}

bool TarnSceneLighting::render (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Cleared first so that every early return leaves the flag false for this frame.
    renderedThisFrame = false;

    auto* context = juce::OpenGLContext::getCurrentContext();
    if (context == nullptr || ! materialsReady())
        return false;

    // Created on the first pass that gets this far, when a context is current.
    if (shader == nullptr)
        shader = std::make_unique<juce::OpenGLGraphicsContextCustomShader> (fragmentSource);

    auto& lowLevel = g.getInternalContext();
    const auto compiled = shader->checkCompilation (lowLevel);
    if (compiled.failed())
    {
        // A failing program fails on every frame; logging only a new message keeps the log to one
        // line per distinct error.
        if (compiled.getErrorMessage() != lastShaderError)
            juce::Logger::writeToLog (shaderErrorPrefix + compiled.getErrorMessage());
        lastShaderError = compiled.getErrorMessage();
        return false;
    }

    const auto key = resourceKey();
    auto* resources = dynamic_cast<Resources*> (context->getAssociatedObject (key.toRawUTF8()));
    // First pass in this context: the textures are created here, and the context keeps them alive
    // through its reference to the associated object.
    if (resources == nullptr)
    {
        juce::ReferenceCountedObjectPtr<Resources> created (new Resources());
        for (size_t i = 0; i < materials.size(); ++i)
        {
            auto& texture = created->textures[i];
            texture.loadImage (materials[i].get());
            texture.bind();
            glGenerateMipmap (GL_TEXTURE_2D);
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            // Albedo, roughness and height stop their mipmap chain at level 4; panel and normal
            // use every generated level.
            if (i >= 1 && i <= 3)
                glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 4);
            texture.unbind();
        }
        context->setAssociatedObject (key.toRawUTF8(), created.get());
        resources = created.get();
    }

    const auto scale = lowLevel.getPhysicalPixelScaleFactor();
    activeResources = resources;
    // Bounds go to the shader in physical pixels, e.g. area (10, 20, 900, 540) at scale 2 becomes
    // (20, 40, 1800, 1080).
    activeBounds = { area.getX() * scale, area.getY() * scale, area.getWidth() * scale, area.getHeight() * scale };
    // The callback runs inside fillRect, once the program is bound, and reads the activeResources
    // and activeBounds set just above.
    shader->onShaderActivated = [this] (juce::OpenGLShaderProgram& program) { uploadUniforms (program); };

    // The fill rectangle stays in logical coordinates, rounded to whole pixels.
    shader->fillRect (lowLevel, { juce::roundToInt (area.getX()), juce::roundToInt (area.getY()), juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()) });

    renderedThisFrame = true;
    // The success message is logged once per object.
    if (! activeLogged)
    {
        juce::Logger::writeToLog (activeMessage);
        activeLogged = true;
    }
    return true;
}

void TarnSceneLighting::uploadUniforms (juce::OpenGLShaderProgram& program)
{
    program.setUniform ("bounds", activeBounds.getX(), activeBounds.getY(), activeBounds.getWidth(), activeBounds.getHeight());

    // Each light goes to a vec4 uniform l0 ... l7 as (x, y, power, warmth).
    for (size_t i = 0; i < lights.size(); ++i)
    {
        const auto& light = lights[i];
        program.setUniform (("l" + juce::String ((int) i)).toRawUTF8(), light.x, light.y, light.power, light.warmth);
    }

    // One float uniform per dial, a0 upwards, in the order of knobAngles.
    for (size_t j = 0; j < knobAngles.size(); ++j)
        program.setUniform (("a" + juce::String ((int) j)).toRawUTF8(), knobAngles[j]);

    if (activeResources != nullptr)
    {
        for (int j = 0; j < 5; ++j)
        {
            // The textures occupy units 3 ... 7, and each sampler uniform is set to its unit
            // number.
            glActiveTexture ((GLenum) (GL_TEXTURE0 + (GLenum) (firstTextureUnit + j)));
            activeResources->textures[(size_t) j].bind();
            program.setUniform (samplerNames[j], (GLint) (firstTextureUnit + j));
        }
    }

    // Unit 0 is made active again so that later texture binds land on it.
    glActiveTexture (GL_TEXTURE0);
}

} // namespace orvane::dsp::ui
