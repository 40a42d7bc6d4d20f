/*
 * Pins the product module's public records: descriptor, parameter table in host order, factory
 * presets, channel identity, tail length, payload defaults and engine creation. Expected values
 * sit in two file-local tables compared field by field, with SCOPED_TRACE naming the entry so a
 * failure points at the parameter or preset that drifted. Later tests check that every query gives
 * equal records on repeated calls and that each created engine keeps its own parameter values.
 */
#include "TarnModule.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using orvane::dsp::ParameterDescriptor;
using orvane::dsp::products::tarn::TarnModule;

namespace
{
// One row of the expected parameter table; kind, controlStyle and section are the raw integers the
// descriptor exposes and are compared as such.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    const char* shortName;
    const char* unit;
    int kind;
    int controlStyle;
    int section;
    float minimum;
    float maximum;
    float interval;
    float skew;
    float defaultValue;
};

// Host order.
const ExpectedParameter expectedParameters[] = {
    { "tarn", "Tarn", "Tarn", "", 0, 0, 3, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f },
    { "outputTrim", "Output Trim", "Trim", "dB", 0, 1, 5, -12.0f, 12.0f, 0.1f, 1.0f, 0.0f },
    { "body", "Body", "Body", "%", 0, 1, 3, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f },
    { "bodyFrequency", "Body Frequency", "Freq", "Hz", 0, 1, 4, 50.0f, 800.0f, 1.0f, 0.35f, 180.0f },
    { "bodyDecay", "Body Damping", "Damp", "", 0, 1, 4, 0.05f, 0.95f, 0.01f, 1.0f, 0.25f },
    { "flavourMode", "Flavour", "Flavour", "", 2, 4, 4, 0.0f, 4.0f, 1.0f, 1.0f, 0.0f },
    { "flavourAmount", "Flavour Amount", "Amount", "%", 0, 1, 4, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f },
    { "lowCut", "Low Cut", "Low Cut", "Hz", 0, 6, 4, 0.0f, 300.0f, 1.0f, 0.4f, 0.0f },
};

// Presets differ only in texts, tags and the single "tarn" value; the test checks the other stored
// parameters as zero.
struct ExpectedPreset
{
    const char* name;
    const char* description;
    std::vector<std::string> tags;
    float tarn;
};

// Listed in the order factoryPresets returns them, which is also the program index order that
// ProgramsTests checks by name.
const ExpectedPreset expectedPresets[] = {
    { "Neutral Reference", "Original stereo field with matched 1024-sample latency.", { "utility", "reference" }, 0.5f },
    { "Open Highs", "Centred bass with broader upper-frequency side content.", { "stereo", "wide" }, 0.82f },
    { "Subtle Focus", "Gently centres the lows and opens the upper field.", { "stereo", "subtle" }, 0.64f },
    { "Inverse Field", "Broadens bass side content and narrows the highs.", { "stereo", "inverse" }, 0.22f },
    { "Full Contour", "Strong low-centre/high-width contour; existing mono content stays centred.", { "stereo", "creative" }, 1.0f },
};
} // namespace

TEST (TarnModule, DescribesTheProduct)
{
    const auto descriptor = TarnModule().describeProduct();

    EXPECT_EQ (descriptor.name, "Tarn");
    EXPECT_EQ (descriptor.displayName, "Tarn");
    EXPECT_EQ (descriptor.description, "Frequency-shaped stereo field with resonant and selectable flavour stages.");
    EXPECT_EQ (descriptor.version, TARN_VERSION);
    EXPECT_EQ (descriptor.vendor, "Orvane DSP");
    EXPECT_EQ (descriptor.pluginCode, TARN_PLUGIN_CODE);
    EXPECT_EQ (descriptor.manufacturerCode, TARN_MANUFACTURER_CODE);
    EXPECT_EQ (descriptor.productId, "tarn");
    EXPECT_EQ (descriptor.wordmark, "TARN");
    EXPECT_EQ (descriptor.productKey, "orvane.tarn");
    EXPECT_TRUE (descriptor.productFlag);
    EXPECT_FALSE (descriptor.bundleIdentifier.empty());
    EXPECT_EQ (descriptor.formats, (std::vector<std::string> { "AU", "VST3", "Standalone" }));
    EXPECT_EQ (descriptor.categories, (std::vector<std::string> { "Fx Spatial", "Fx Spectral" }));
}

TEST (TarnModule, ParameterTableInHostOrder)
{
    const auto parameters = TarnModule().describeParameters();
    // ASSERT ends the test on a size mismatch, so the indexed loop below never reads past either
    // array.
    ASSERT_EQ (parameters.size(), std::size (expectedParameters));

    for (std::size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& actual = parameters[i];
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);

        EXPECT_EQ (actual.id, expected.id);
        EXPECT_EQ (actual.name, expected.name);
        EXPECT_EQ (actual.shortName, expected.shortName);
        EXPECT_EQ (actual.unit, expected.unit);
        EXPECT_EQ (actual.kind, expected.kind);
        EXPECT_EQ (actual.controlStyle, expected.controlStyle);
        EXPECT_EQ (actual.section, expected.section);
        // Exact float comparison: each expected literal must equal the module's constant bit for
        // bit, so even a rounding change in a range fails.
        EXPECT_EQ (actual.minimum, expected.minimum);
        EXPECT_EQ (actual.maximum, expected.maximum);
        EXPECT_EQ (actual.interval, expected.interval);
        EXPECT_EQ (actual.skew, expected.skew);
        EXPECT_EQ (actual.defaultValue, expected.defaultValue);
        EXPECT_TRUE (actual.automatable);
        EXPECT_TRUE (actual.presetRelevant);

        // Independent of the table, each default must lie in its range; for example
        // bodyFrequency's 180 sits inside 50 to 800.
        EXPECT_GE (actual.defaultValue, actual.minimum);
        EXPECT_LE (actual.defaultValue, actual.maximum);

        // Only the choice parameter (kind 2) carries labels, five of them to match its 0 to 4
        // range with interval 1.
        if (actual.id == "flavourMode")
            EXPECT_EQ (actual.choices, (std::vector<std::string> { "Off", "Saturation", "Broad Tone", "Stereo Field", "Phase Shift" }));
        else
            EXPECT_TRUE (actual.choices.empty());
    }

    // Duplicate IDs would collapse in the set, leaving its size below the parameter count.
    std::set<std::string> ids;
    for (const auto& parameter : parameters)
        ids.insert (parameter.id);
    EXPECT_EQ (ids.size(), parameters.size());
}

TEST (TarnModule, FactoryPresetsSetFieldTrimBodyAndLowCutOnly)
{
    const auto presets = TarnModule().factoryPresets();
    ASSERT_EQ (presets.size(), std::size (expectedPresets));

    for (std::size_t i = 0; i < presets.size(); ++i)
    {
        const auto& actual = presets[i];
        const auto& expected = expectedPresets[i];
        SCOPED_TRACE (expected.name);

        EXPECT_EQ (actual.name, expected.name);
        EXPECT_EQ (actual.description, expected.description);
        EXPECT_EQ (actual.tags, expected.tags);
        // Map equality means every preset stores exactly these four entries; flavour and
        // body-tuning parameters are absent, not just zero.
        EXPECT_EQ (actual.parameters, (std::map<std::string, float> { { "tarn", expected.tarn }, { "outputTrim", 0.0f }, { "body", 0.0f }, { "lowCut", 0.0f } }));
        EXPECT_TRUE (actual.payload.empty());
    }
}

TEST (TarnModule, IdentityTailAndPayloadDefaults)
{
    const TarnModule module;

    const auto identity = module.channelIdentity();
    EXPECT_EQ (identity.product, "tarn");
    EXPECT_EQ (identity.version, TARN_VERSION);
    EXPECT_EQ (identity.platformRuntime, "1.1.1");

    EXPECT_EQ (module.tailLengthSeconds(), 0.0);
    EXPECT_EQ (module.payloadDefaults(), (std::map<std::string, std::string> { { "dspTopology", "frequency-ms-field-v2" }, { "spectrumView", "final-output-lr-shared-reference" } }));
}

TEST (TarnModule, EveryQueryReturnsEqualRecordsOnEveryCall)
{
    const TarnModule module;

    // Needs operator== on every record type; a query whose result changed between calls would fail
    // here.
    EXPECT_EQ (module.describeProduct(), module.describeProduct());
    EXPECT_EQ (module.describeParameters(), module.describeParameters());
    EXPECT_EQ (module.channelIdentity(), module.channelIdentity());
    EXPECT_EQ (module.factoryPresets(), module.factoryPresets());
    EXPECT_EQ (module.payloadDefaults(), module.payloadDefaults());
    EXPECT_EQ (module.tailLengthSeconds(), module.tailLengthSeconds());
    EXPECT_EQ (module.editorTheme(), module.editorTheme());
}

TEST (TarnModule, CreatesAnIndependentEngineHoldingEveryDefault)
{
    const TarnModule module;
    // Two engines from one const module must be separate objects.
    auto first = module.createEngine();
    auto second = module.createEngine();

    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first.get(), second.get());

    // A fresh engine reports each table default through getParameter by ID.
    for (const auto& expected : expectedParameters)
        EXPECT_EQ (first->getParameter (expected.id), expected.defaultValue) << expected.id;

    // Changing lowCut on one engine leaves the other at its default of 0, so engines share no
    // parameter storage.
    first->setParameter ("lowCut", 120.0f);
    EXPECT_EQ (first->getParameter ("lowCut"), 120.0f);
    EXPECT_EQ (second->getParameter ("lowCut"), 0.0f);
}
