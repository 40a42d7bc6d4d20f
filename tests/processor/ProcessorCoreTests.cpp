// Construction, parameter layout, text conversions and the bus rule of the processor.
#include "OrvanePluginEditor.h"
#include "OrvanePluginProcessor.h"
#include "PlatformServices.h"
#include "ScriptedModule.h"
#include "TarnModule.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
using orvane::dsp::OrvanePluginProcessor;
using orvane::dsp::ParameterDescriptor;
using orvane::dsp::ParameterKind;
using tarn::test::EngineScript;
using tarn::test::ScriptedModule;

// Wraps a ScriptedModule in a processor whose editor factory is OrvanePluginEditor::create. Each
// call makes its own EngineScript, so no two processors share engine state. The optional call log
// is handed to the module so that it can record its queries.
std::unique_ptr<OrvanePluginProcessor> makeProcessor (std::vector<ParameterDescriptor> parameters,
                                                      std::shared_ptr<std::vector<std::string>> callLog = {})
{
    return std::make_unique<OrvanePluginProcessor> (
        std::make_unique<ScriptedModule> (std::make_shared<EngineScript>(), std::move (parameters), std::move (callLog)),
        orvane::dsp::OrvanePluginEditor::create);
}

// Fetches the host parameter at index and downcasts it so a test can reach its id, range and text
// conversions. The cast result is dereferenced directly, and tests use this only where a ranged
// parameter is expected.
juce::RangedAudioParameter& parameterAt (OrvanePluginProcessor& processor, int index)
{
    return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
}

// Derives the display names from the id, so "freq" gives "freq name" and "freq short". Kind,
// interval, skew and automatable keep the descriptor's defaults.
ParameterDescriptor continuous (std::string id, std::string unit, float minimum, float maximum, float defaultValue)
{
    ParameterDescriptor d;
    d.id = id;
    d.name = id + " name";
    d.shortName = id + " short";
    d.unit = std::move (unit);
    d.minimum = minimum;
    d.maximum = maximum;
    d.defaultValue = defaultValue;
    return d;
}

// Sets the range to 0 up to one less than the number of choices. With { "X", "Y", "Z" } the range
// is 0..2, and with no choices it is 0..0.
ParameterDescriptor ofKind (std::string id, int kind, float defaultValue, std::vector<std::string> choices = {})
{
    // std::max keeps an empty choice list from wrapping the size_t subtraction. The maximum
    // becomes 1 - 1 = 0 instead of a huge value.
    auto d = continuous (std::move (id), "", 0.0f, static_cast<float> (std::max<size_t> (1, choices.size()) - 1), defaultValue);
    d.kind = kind;
    d.choices = std::move (choices);
    return d;
}

// Each test constructs its own TemporaryHome before the test body runs and destroys it afterwards.
class ProcessorCoreTest : public ::testing::Test
{
protected:
    tarn::test::TemporaryHome home;
};

// Constructing the processor alone must call each listed module query exactly once, in this order,
// with no other logged calls. tailLengthSeconds is not logged, so it can never appear here.
TEST_F (ProcessorCoreTest, QueriesTheModuleOnceForEachRecordInOrder)
{
    auto callLog = std::make_shared<std::vector<std::string>>();
    auto processor = makeProcessor (ScriptedModule::smallParameterSet(), callLog);

    const std::vector<std::string> expected { "describeProduct", "describeParameters", "editorTheme", "createEngine",
                                              "channelIdentity", "payloadDefaults", "factoryPresets" };
    EXPECT_EQ (*callLog, expected);
}

// With a default EngineScript, construction alone, before any prepareToPlay, must already report
// 1024 samples of latency.
TEST_F (ProcessorCoreTest, ReportsTheEngineLatencyFromConstruction)
{
    auto processor = makeProcessor (ScriptedModule::smallParameterSet());
    EXPECT_EQ (processor->getLatencySamples(), 1024);
}

TEST_F (ProcessorCoreTest, DescribesItselfFromTheModule)
{
    auto processor = makeProcessor (ScriptedModule::smallParameterSet());

    // The name comes from the product's displayName ("Scripted Display"), not its name
    // ("Scripted").
    EXPECT_EQ (processor->getName(), "Scripted Display");
    // The 0.75 s tail is the module's tailLengthSeconds.
    EXPECT_DOUBLE_EQ (processor->getTailLengthSeconds(), 0.75);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getProductDescriptor().productId, "scripted");
    EXPECT_EQ (processor->getParameterDescriptors(), ScriptedModule::smallParameterSet());
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor->getMainBusNumOutputChannels(), 2);
}

// Descriptors map to host parameters in their given order: freq, then toggle, then choice. A
// toggle kind must become AudioParameterBool, a choice kind must become AudioParameterChoice, and
// every parameter gets version hint 1.
TEST_F (ProcessorCoreTest, BuildsOneHostParameterPerDescriptorInOrder)
{
    auto toggle = ofKind ("toggle", ParameterKind::toggle, 1.0f);
    toggle.automatable = false;
    auto hertz = continuous ("freq", "Hz", 50.0f, 800.0f, 180.0f);
    hertz.interval = 1.0f;
    hertz.skew = 0.35f;
    auto processor = makeProcessor ({ hertz, toggle, ofKind ("choice", ParameterKind::choice, 1.0f, { "X", "Y", "Z" }) });

    ASSERT_EQ (processor->getParameters().size(), 3);

    auto& freq = parameterAt (*processor, 0);
    EXPECT_EQ (freq.getParameterID(), "freq");
    EXPECT_EQ (freq.getVersionHint(), 1);
    EXPECT_EQ (freq.getName (64), "freq name");
    EXPECT_EQ (freq.getLabel(), "Hz");
    EXPECT_TRUE (freq.isAutomatable());
    EXPECT_FALSE (freq.isMetaParameter());
    EXPECT_EQ (freq.getCategory(), juce::AudioProcessorParameter::genericParameter);
    EXPECT_FLOAT_EQ (freq.getNormalisableRange().skew, 0.35f);
    EXPECT_FLOAT_EQ (freq.getNormalisableRange().interval, 1.0f);
    // The 180 Hz default is stored normalised, so converting it back must give exactly 180 through
    // the skewed range.
    EXPECT_FLOAT_EQ (freq.convertFrom0to1 (freq.getDefaultValue()), 180.0f);
    // The value tree state must start at the plain default, not at the normalised one.
    EXPECT_FLOAT_EQ (processor->getValueTreeState().getRawParameterValue ("freq")->load(), 180.0f);

    auto& onOff = parameterAt (*processor, 1);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&onOff), nullptr);
    EXPECT_FALSE (onOff.isAutomatable());
    EXPECT_EQ (onOff.getVersionHint(), 1);

    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameterAt (*processor, 2));
    ASSERT_NE (choice, nullptr);
    EXPECT_EQ (choice->choices, juce::StringArray ({ "X", "Y", "Z" }));
    EXPECT_EQ (choice->getVersionHint(), 1);
}

// The default index is found by adding 0.5 and truncating. For a choice, 1.5 → 2.0 → index 2 and
// 1.49 → 1.99 → index 1. For a toggle, 0.5 → 1.0 → on and 0.49 → 0.99 → off.
TEST_F (ProcessorCoreTest, ChoiceAndToggleDefaultsRoundHalfUpByTruncation)
{
    struct Case
    {
        int kind;
        float defaultValue;
        int expectedIndex; // choice index, or 0/1 for a toggle
    };

    const Case cases[] {
        { ParameterKind::choice, 1.5f, 2 },
        { ParameterKind::choice, 1.49f, 1 },
        { ParameterKind::choice, 0.0f, 0 },
        { ParameterKind::toggle, 0.5f, 1 },
        { ParameterKind::toggle, 0.49f, 0 },
        { ParameterKind::toggle, 1.0f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "kind " << c.kind << " default " << c.defaultValue);
        // Both kinds get the four choices here, so both have the range 0..3.
        auto processor = makeProcessor ({ ofKind ("p", c.kind, c.defaultValue, { "a", "b", "c", "d" }) });
        auto* parameter = processor->getParameters()[0];

        if (c.kind == ParameterKind::choice)
            EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (parameter)->getIndex(), c.expectedIndex);
        else
            EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (parameter)->get(), c.expectedIndex == 1);
    }
}

// A percent parameter over 0..1 shows the value times 100 with two decimals, so 0.123 becomes
// "12.30". Text is parsed as a percent, divided by 100 and clamped. "150" → 1.5 → 1.0, "-5" → 0,
// and "12.5 %" → 0.125. Unparsable text, including "" and "nan", gives 0, and "inf" clamps to 1.
TEST_F (ProcessorCoreTest, PercentParametersShowAndParsePercent)
{
    auto processor = makeProcessor ({ continuous ("amount", "%", 0.0f, 1.0f, 0.0f) });
    auto& amount = parameterAt (*processor, 0);

    const std::pair<float, const char*> shown[] { { 0.0f, "0.00" }, { 1.0f, "100.00" }, { 0.5f, "50.00" }, { 0.123f, "12.30" } };

    // getText takes a normalised value, hence convertTo0to1. Over 0..1 that conversion leaves the
    // value unchanged.
    for (const auto& [value, text] : shown)
        EXPECT_EQ (amount.getText (amount.convertTo0to1 (value), 1024), text) << "value " << value;

    const std::pair<const char*, float> parsed[] {
        { "150", 1.0f },
        { "-5", 0.0f },
        { "42", 0.42f },
        { "12.5 %", 0.125f },
        { "abc", 0.0f },
        { "", 0.0f },
        { "nan", 0.0f },
        { "inf", 1.0f },
    };

    for (const auto& [text, value] : parsed)
        EXPECT_FLOAT_EQ (amount.convertFrom0to1 (amount.getValueForText (text)), value) << "text '" << text << "'";
}

// Percent text needs the unit to be exactly "%" and the range to be exactly 0..1. A range of
// 0..100, a minimum of 0.05, an empty unit and " %" with a leading space must each match a plain
// AudioParameterFloat with the same range.
TEST_F (ProcessorCoreTest, OnlyUnitPercentOverExactlyZeroToOneGetsPercentText)
{
    // Each of these keeps the framework's own text conversion.
    const ParameterDescriptor plain[] {
        continuous ("wide", "%", 0.0f, 100.0f, 50.0f),
        continuous ("shifted", "%", 0.05f, 1.0f, 0.5f),
        continuous ("unitless", "", 0.0f, 1.0f, 0.5f),
        continuous ("spaced", " %", 0.0f, 1.0f, 0.5f),
    };

    for (const auto& descriptor : plain)
    {
        SCOPED_TRACE (descriptor.id);
        auto processor = makeProcessor ({ descriptor });
        auto& parameter = parameterAt (*processor, 0);

        juce::AudioParameterFloat referenceParameter ("ref", "ref",
                                                      juce::NormalisableRange<float> (descriptor.minimum, descriptor.maximum,
                                                                                      descriptor.interval, descriptor.skew),
                                                      descriptor.defaultValue);
        // The reference's text conversions are called through the base AudioProcessorParameter
        // interface.
        const juce::AudioProcessorParameter& reference = referenceParameter;

        for (const float normalised : { 0.0f, 0.37f, 1.0f })
            EXPECT_EQ (parameter.getText (normalised, 1024), reference.getText (normalised, 1024));

        EXPECT_FLOAT_EQ (parameter.getValueForText ("42"), reference.getValueForText ("42"));
    }
}

// Uses the real Tarn module. It has eight parameters in a fixed id order, and only body and
// flavourAmount have percent text. None of them is a bool, and flavourMode at index 5 is a
// five-way choice that defaults to index 0.
TEST_F (ProcessorCoreTest, TarnModuleGivesItsEightParametersWithPercentOnBodyAndFlavourAmount)
{
    OrvanePluginProcessor processor (std::make_unique<orvane::dsp::products::tarn::TarnModule>());

    EXPECT_EQ (processor.getName(), "Tarn");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 1024);

    const char* expectedIds[] { "tarn", "outputTrim", "body", "bodyFrequency", "bodyDecay", "flavourMode", "flavourAmount", "lowCut" };
    ASSERT_EQ (processor.getParameters().size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        auto& parameter = parameterAt (processor, i);
        EXPECT_EQ (parameter.getParameterID(), expectedIds[i]);

        const bool percent = parameter.getParameterID() == "body" || parameter.getParameterID() == "flavourAmount";
        // Percent text at normalised 0.5 reads "50.00", so this comparison tells the percent
        // parameters from the others.
        const bool showsPercent = parameter.getText (0.5f, 1024) == "50.00";
        EXPECT_EQ (showsPercent, percent) << parameter.getParameterID();
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (&parameter), nullptr);
    }

    auto* flavour = dynamic_cast<juce::AudioParameterChoice*> (&parameterAt (processor, 5));
    ASSERT_NE (flavour, nullptr);
    EXPECT_EQ (flavour->choices.size(), 5);
    EXPECT_EQ (flavour->getIndex(), 0);
}

// Only mono → mono and stereo → stereo are accepted. The input bus must exist, be enabled and
// match the output set. Two discrete channels are rejected although they have the same count as
// stereo, so the check is on the channel set, not the channel count.
TEST_F (ProcessorCoreTest, AcceptsMonoAndStereoWithMatchingInputOnly)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        const char* name;
        std::optional<Set> input; // nullopt: no input bus at all
        std::optional<Set> output; // nullopt: no output bus at all
        bool accepted;
    };

    const Case cases[] {
        { "stereo in, stereo out", Set::stereo(), Set::stereo(), true },
        { "mono in, mono out", Set::mono(), Set::mono(), true },
        { "mono in, stereo out", Set::mono(), Set::stereo(), false },
        { "stereo in, mono out", Set::stereo(), Set::mono(), false },
        { "no input bus, stereo out", std::nullopt, Set::stereo(), false },
        { "disabled input, stereo out", Set::disabled(), Set::stereo(), false },
        { "two discrete channels", Set::discreteChannels (2), Set::discreteChannels (2), false },
        { "LCR", Set::createLCR(), Set::createLCR(), false },
        { "quadraphonic", Set::quadraphonic(), Set::quadraphonic(), false },
        { "disabled both", Set::disabled(), Set::disabled(), false },
        { "no output bus", Set::stereo(), std::nullopt, false },
    };

    auto processor = makeProcessor (ScriptedModule::smallParameterSet());

    for (const auto& c : cases)
    {
        // A bus list is left empty where the case has nullopt, so "no bus" differs from a disabled
        // bus.
        juce::AudioProcessor::BusesLayout layout;

        if (c.input.has_value())
            layout.inputBuses.add (*c.input);

        if (c.output.has_value())
            layout.outputBuses.add (*c.output);

        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

// The editor is released before the accessor checks, so the processor is not left with a live
// editor.
TEST_F (ProcessorCoreTest, OffersItsEditorAndTheServicesAccessors)
{
    auto processor = makeProcessor (ScriptedModule::smallParameterSet());

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    EXPECT_NE (dynamic_cast<orvane::dsp::OrvanePluginEditor*> (editor.get()), nullptr);
    editor.reset();

    // These shortcut accessors must return the very objects held by the platform services, not
    // copies.
    EXPECT_EQ (&processor->getSessionLog(), &processor->getPlatformServices().getSessionLog());
    EXPECT_EQ (&processor->getAssetLibrary(), &processor->getPlatformServices().getAssetLibrary());
    // No block has been processed yet, so the snapshot's block count is zero.
    EXPECT_EQ (processor->getAnalysisSnapshot().blockCount, 0u);
}

} // namespace
