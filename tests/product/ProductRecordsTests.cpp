/*
 * Checks the default values of the product descriptor, editor theme and control-visual records,
 * and the two free functions that append and look up per-parameter knob visuals in a theme. Each
 * test builds records directly, with no product module involved, so a changed default in the
 * record headers must be matched here. The last test also shows how byte lengths, null data and
 * duplicate IDs pass through addControlVisual into the stored strips.
 */
#include "EditorTheme.h"
#include "ProductRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using orvane::dsp::ControlVisual;
using orvane::dsp::EditorTheme;
using orvane::dsp::ProductDescriptor;

TEST (ProductDescriptorRecord, DefaultsCarryTheMakersDetailsAndNothingOfTheProduct)
{
    const ProductDescriptor descriptor;

    EXPECT_EQ (descriptor.version, "0.1.0");
    EXPECT_EQ (descriptor.vendor, "Orvane DSP");
    EXPECT_FALSE (descriptor.legalName.empty());
    EXPECT_FALSE (descriptor.supportEmail.empty());
    EXPECT_FALSE (descriptor.website.empty());
    EXPECT_EQ (descriptor.manufacturerCode, TARN_MANUFACTURER_CODE);
    EXPECT_EQ (descriptor.formats, (std::vector<std::string> { "AU", "VST3", "Standalone" }));
    EXPECT_TRUE (descriptor.categories.empty());
    EXPECT_FALSE (descriptor.productFlag);

    // Collects the product-specific text fields by address so one loop checks them all; any
    // non-empty value is printed with the failure.
    for (const auto* text : { &descriptor.name, &descriptor.displayName, &descriptor.description,
                              &descriptor.bundleIdentifier, &descriptor.pluginCode, &descriptor.productId,
                              &descriptor.wordmark, &descriptor.productKey })
        EXPECT_TRUE (text->empty()) << *text;
}

TEST (EditorThemeRecord, DefaultSelectsThePlainPresentationWithoutImages)
{
    const EditorTheme theme;

    EXPECT_EQ (theme.viewKind, 0);
    EXPECT_TRUE (theme.title.empty());
    EXPECT_TRUE (theme.helpText.empty());
    EXPECT_TRUE (theme.mainParameterId.empty());
    EXPECT_EQ (theme.accentColour, 0xff9b76c7u);
    EXPECT_EQ (theme.defaultWidth, 980);
    EXPECT_EQ (theme.defaultHeight, 680);
    EXPECT_EQ (theme.minimumWidth, 680);
    EXPECT_EQ (theme.minimumHeight, 500);
    EXPECT_FALSE (theme.hardwareMode);
    EXPECT_EQ (theme.panelWidth, 0);
    EXPECT_EQ (theme.panelHeight, 0);
    EXPECT_EQ (theme.knobFrameWidth, 0);
    EXPECT_EQ (theme.knobFrameHeight, 0);
    EXPECT_EQ (theme.mainKnobFrames, 0);
    EXPECT_EQ (theme.smallKnobFrames, 0);
    EXPECT_TRUE (theme.controlVisuals.empty());

    // All thirteen image fields default empty, so a theme carries no image bytes until a product
    // fills them.
    for (const auto* image : { &theme.albedoImage, &theme.roughnessImage, &theme.heightImage, &theme.normalImage,
                               &theme.panelImage, &theme.mainKnobStrip, &theme.smallKnobStrip, &theme.panelLightImage,
                               &theme.panelLightLeftImage, &theme.panelLightRightImage, &theme.mainLightStrip,
                               &theme.smallLightLeftStrip, &theme.smallLightRightStrip })
        EXPECT_TRUE (image->empty());

    // A ControlVisual built directly is disabled with a 256-square frame and no frames, unlike the
    // entries addControlVisual creates below.
    const ControlVisual visual;
    EXPECT_EQ (visual.frameWidth, 256);
    EXPECT_EQ (visual.frameHeight, 256);
    EXPECT_EQ (visual.frameCount, 0);
    EXPECT_FALSE (visual.enabled);
}

TEST (EditorThemeRecord, AddedKnobsAreEnabledWithoutInnerStripsAndFoundFirstMatchFirst)
{
    // Each array is passed with a length one short of its size, so the strip contents show exactly
    // that many bytes are copied: "left!" has length 5 and sizeof 6, and the terminator is left
    // out.
    const char base[] = "base";
    const char light[] = "lt";
    const char left[] = "left!";
    const char right[] = "r";

    EditorTheme theme;
    // Arguments are the parameter ID, four data and length pairs for the base, light, left-light
    // and right-light strips, then frame count and one frame size that sets both frameWidth and
    // frameHeight.
    orvane::dsp::addControlVisual (theme, "gain", base, 4, light, 2, left, 5, right, 1, 65, 256);
    // The same ID added again is appended, not merged; null base data and a zero light length
    // exercise the empty-strip case.
    orvane::dsp::addControlVisual (theme, "gain", nullptr, 10, light, 0, left, 5, right, 1, 145, 128);

    ASSERT_EQ (theme.controlVisuals.size(), 2u);
    const auto& first = theme.controlVisuals[0];
    EXPECT_EQ (first.parameterId, "gain");
    EXPECT_EQ (std::string (first.baseStrip.begin(), first.baseStrip.end()), "base");
    EXPECT_EQ (std::string (first.lightStrip.begin(), first.lightStrip.end()), "lt");
    EXPECT_EQ (std::string (first.lightLeftStrip.begin(), first.lightLeftStrip.end()), "left!");
    EXPECT_EQ (std::string (first.lightRightStrip.begin(), first.lightRightStrip.end()), "r");
    EXPECT_EQ (first.frameCount, 65);
    EXPECT_EQ (first.frameWidth, 256);
    EXPECT_EQ (first.frameHeight, 256);
    EXPECT_TRUE (first.enabled);
    EXPECT_TRUE (first.innerLightLeftStrip.empty());
    EXPECT_TRUE (first.innerLightRightStrip.empty());

    // A missing resource (null data or zero length) gives an empty strip.
    const auto& second = theme.controlVisuals[1];
    EXPECT_TRUE (second.baseStrip.empty());
    EXPECT_TRUE (second.lightStrip.empty());
    EXPECT_EQ (second.frameWidth, 128);
    EXPECT_EQ (second.frameHeight, 128);

    // Lookup returns the first entry with a matching ID, so the 145-frame duplicate is shadowed;
    // matching is exact, so the prefix "gai" finds nothing.
    EXPECT_EQ (orvane::dsp::findControlVisual (theme, "gain"), &first);
    EXPECT_EQ (orvane::dsp::findControlVisual (theme, "gai"), nullptr);
    // Exercises lookup through a const theme.
    EXPECT_EQ (orvane::dsp::findControlVisual (std::as_const (theme), "other"), nullptr);
}
