// The processor's programs and host state, with the real Tarn module.
#include "OrvanePluginProcessor.h"
#include "OrvanePresetManager.h"
#include "PresetTestSupport.h"
#include "TarnModule.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using namespace orvane::dsp;
using namespace tarn::test;
using orvane::dsp::products::tarn::TarnModule;

// The Tarn module without factory presets.
class ModuleWithoutPresets : public ProductModule
{
public:
    // Forwards everything to the real Tarn module except `factoryPresets`, which returns none.
    ProductDescriptor describeProduct() const override { return inner.describeProduct(); }
    std::vector<ParameterDescriptor> describeParameters() const override { return inner.describeParameters(); }
    std::unique_ptr<AudioEngine> createEngine() const override { return inner.createEngine(); }
    ChannelIdentity channelIdentity() const override { return inner.channelIdentity(); }
    std::vector<FactoryPreset> factoryPresets() const override { return {}; }
    EditorTheme editorTheme() const override { return inner.editorTheme(); }
    double tailLengthSeconds() const override { return inner.tailLengthSeconds(); }
    std::map<std::string, std::string> payloadDefaults() const override { return inner.payloadDefaults(); }

private:
    TarnModule inner;
};

// The eight Tarn parameters the tests compare. `values` and `setEveryParameter` cover only these
// ids.
const char* const parameterIds[] = { "tarn", "outputTrim", "body", "bodyFrequency", "bodyDecay", "flavourMode", "flavourAmount", "lowCut" };

class ProcessorStateTest : public ::testing::Test
{
protected:
    static std::unique_ptr<OrvanePluginProcessor> makeProcessor (std::unique_ptr<ProductModule> module = std::make_unique<TarnModule>())
    {
        return std::make_unique<OrvanePluginProcessor> (std::move (module));
    }

    static float value (OrvanePluginProcessor& processor, const char* id)
    {
        return processor.getValueTreeState().getRawParameterValue (id)->load();
    }

    static std::map<std::string, float> values (OrvanePluginProcessor& processor)
    {
        std::map<std::string, float> result;

        for (const auto* id : parameterIds)
            result[id] = value (processor, id);

        return result;
    }

    // Moves every parameter to a distinctive point of its range (fraction of the way up).
    static void setEveryParameter (OrvanePluginProcessor& processor, float fraction)
    {
        for (const auto* id : parameterIds)
        {
            auto* parameter = processor.getValueTreeState().getParameter (id);
            // Sets the normalised value directly, so one fraction lands at a different natural
            // value for each parameter's range.
            parameter->setValueNotifyingHost (fraction);
        }
    }

    static juce::MemoryBlock stateOf (OrvanePluginProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    static void restore (OrvanePluginProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    static juce::MemoryBlock blobOf (const juce::ValueTree& tree)
    {
        juce::MemoryBlock block;
        // Wraps the tree's XML in the binary form that `getXmlFromBinary` reads back.
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
        return block;
    }

    // A framework XML block around hand-written text, for trees a ValueTree cannot express.
    static juce::MemoryBlock blobOfText (const std::string& text)
    {
        juce::MemoryOutputStream out;
        // Writes the header value `getXmlFromBinary` checks, then the text length counting the
        // zero byte written after it.
        out.writeInt (0x21324356);
        out.writeInt (static_cast<int> (text.size() + 1));
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    static juce::ValueTree treeOf (const juce::MemoryBlock& block)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        // An unreadable blob gives an invalid tree rather than a null.
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    static juce::StringArray errors (OrvanePluginProcessor& processor)
    {
        // The detail of each "error" event in the processor's session log.
        return sessionEventDetails (processor.getSessionLog(), "error");
    }

    TemporaryHome home;
};

// Program 2 is "Subtle Focus". A fresh instance restored from the saved state gets the same
// values, preset, program and payload. Its own saved state is byte-identical, and nothing is
// logged as an error.
TEST_F (ProcessorStateTest, AFreshInstanceRestoresEverythingASavedOneHad)
{
    auto original = makeProcessor();
    original->setCurrentProgram (2);
    ASSERT_EQ (original->getPresetManager().getCurrentPresetIndex(), 2);
    const auto state = stateOf (*original);

    auto fresh = makeProcessor();
    restore (*fresh, state);

    EXPECT_EQ (values (*fresh), values (*original));
    EXPECT_EQ (fresh->getPresetManager().getCurrentPresetIndex(), 2);
    EXPECT_EQ (fresh->getPresetManager().getCurrentPresetName(), "Subtle Focus");
    EXPECT_EQ (fresh->getCurrentProgram(), 2);
    EXPECT_EQ (fresh->getPresetManager().copyCurrentPayload(), original->getPresetManager().copyCurrentPayload());
    EXPECT_EQ (stateOf (*fresh), state);
    EXPECT_TRUE (errors (*fresh).isEmpty());
}

TEST_F (ProcessorStateTest, EditedParametersAndPayloadSurviveTheRoundTrip)
{
    auto original = makeProcessor();
    // The payload values contain quotes, angle brackets, an ampersand, a newline and a tab, which
    // must survive the XML escaping.
    original->getPresetManager().setCurrentPresetInfo ("", { { "spectrumView", "custom \"view\" <&>" }, { "extra", "line\none\ttab" } }, -1);
    setEveryParameter (*original, 0.3f);
    const auto state = stateOf (*original);

    auto fresh = makeProcessor();
    restore (*fresh, state);

    EXPECT_EQ (values (*fresh), values (*original));
    EXPECT_EQ (fresh->getPresetManager().copyCurrentPayload(), original->getPresetManager().copyCurrentPayload());
    EXPECT_EQ (fresh->getPresetManager().getCurrentPresetIndex(), -1);
}

// Setting every parameter after choosing program 1 edits the preset, so presetName is empty and
// presetIndex is -1, while programIndex stays 1. The six root properties appear in a fixed order.
// The two children are PARAMETERS, with one PARAM per id, and PAYLOAD, which here holds only
// Tarn's defaults, written in key order.
TEST_F (ProcessorStateTest, TheStateDocumentHasItsLayout)
{
    auto processor = makeProcessor();
    processor->setCurrentProgram (1);
    setEveryParameter (*processor, 0.6f);

    const auto tree = treeOf (stateOf (*processor));
    ASSERT_TRUE (tree.hasType ("ORVANE_DOCUMENT"));

    const juce::StringArray properties { "schemaVersion", "productId", "productVersion", "presetName", "presetIndex",
                                         "programIndex" };

    ASSERT_EQ (tree.getNumProperties(), properties.size());

    for (int i = 0; i < properties.size(); ++i)
        EXPECT_EQ (tree.getPropertyName (i).toString(), properties[i]);

    EXPECT_EQ (tree["schemaVersion"].toString(), "1");
    EXPECT_EQ (tree["productId"].toString(), "tarn");
    EXPECT_EQ (tree["productVersion"].toString(), "1.0.0");
    EXPECT_EQ (tree["presetName"].toString(), "");
    EXPECT_EQ (tree["presetIndex"].toString(), "-1");
    EXPECT_EQ (tree["programIndex"].toString(), "1");

    ASSERT_EQ (tree.getNumChildren(), 2);
    const auto parameters = tree.getChild (0);
    EXPECT_TRUE (parameters.hasType ("PARAMETERS"));
    EXPECT_EQ (parameters.getNumChildren(), 8);

    for (const auto* id : parameterIds)
    {
        const auto parameter = parameters.getChildWithProperty ("id", id);
        ASSERT_TRUE (parameter.hasType ("PARAM")) << id;
        EXPECT_FLOAT_EQ (static_cast<float> (parameter["value"]), value (*processor, id)) << id;
    }

    const auto payload = tree.getChild (1);
    EXPECT_TRUE (payload.hasType ("PAYLOAD"));
    ASSERT_EQ (payload.getNumProperties(), 2);
    EXPECT_EQ (payload.getPropertyName (0).toString(), "dspTopology");
    EXPECT_EQ (payload.getPropertyName (1).toString(), "spectrumView");
}

// The product id is compared with case. A missing id or an unknown root type is also refused. Each
// refusal logs exactly one "Rejected incompatible state" and leaves the values and program 3's
// preset untouched.
TEST_F (ProcessorStateTest, StatesOfAnotherProductAreRejectedAndLogged)
{
    auto source = makeProcessor();
    setEveryParameter (*source, 0.9f);
    const auto good = treeOf (stateOf (*source));

    auto upperCase = good.createCopy();
    upperCase.setProperty ("productId", "TARN", nullptr);
    auto noProduct = good.createCopy();
    noProduct.removeProperty ("productId", nullptr);
    const auto otherType = OrvanePluginProcessor::retypeValueTree (good, "SOMETHING_ELSE");

    const std::pair<const char*, juce::ValueTree> cases[] = {
        { "product id in capitals", upperCase }, { "no product id", noProduct }, { "unknown root", otherType }
    };

    for (const auto& [name, tree] : cases)
    {
        SCOPED_TRACE (name);
        auto processor = makeProcessor();
        processor->setCurrentProgram (3);
        const auto before = values (*processor);

        restore (*processor, blobOf (tree));

        EXPECT_EQ (values (*processor), before);
        EXPECT_EQ (processor->getPresetManager().getCurrentPresetIndex(), 3);
        EXPECT_EQ (errors (*processor), juce::StringArray ("Rejected incompatible state"));
    }
}

TEST_F (ProcessorStateTest, UnreadableBlobsAreIgnoredSilently)
{
    // A fixed seed makes the noise the same on every run.
    std::mt19937 random (1234);
    juce::MemoryBlock noise (4096);

    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = static_cast<char> (random());

    juce::MemoryBlock badMagic = blobOfText ("<PARAMETERS/>");
    // Zeroing the first byte breaks the header, so the text is never read as XML.
    badMagic[0] = 0;

    auto truncated = stateOf (*makeProcessor());
    truncated.setSize (truncated.getSize() / 2);

    std::string deep;

    for (int i = 0; i < 200000; ++i)
        deep += "<A>";

    // Unlike a state of another product, none of these reaches the product check. Each leaves
    // values and preset 4 alone and logs nothing.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "random bytes", noise },
        { "empty", juce::MemoryBlock() },
        { "wrong magic", badMagic },
        { "zero length", blobOfText ("") },
        { "not XML", blobOfText ("hello") },
        { "truncated state", truncated },
        { "nested far too deep", blobOfText (deep) },
        { "malformed UTF-8", blobOfText ("<ORVANE_DOCUMENT productId=\"tarn\"></ORVANE\xff\xff\xff") },
        { "attribute names XML does not allow", blobOfText ("<ORVANE_DOCUMENT productId=\"tarn\"><PAYLOAD -dash=\"3\" 9lives=\"4\"/></ORVANE_DOCUMENT>") },
    };

    for (const auto& [name, blob] : cases)
    {
        SCOPED_TRACE (name);
        auto processor = makeProcessor();
        processor->setCurrentProgram (4);
        const auto before = values (*processor);

        restore (*processor, blob);

        EXPECT_EQ (values (*processor), before);
        EXPECT_EQ (processor->getPresetManager().getCurrentPresetIndex(), 4);
        EXPECT_TRUE (errors (*processor).isEmpty());
    }

    auto processor = makeProcessor();
    // Null data with a non-zero size must be ignored without reading from it.
    processor->setStateInformation (nullptr, 100);
    EXPECT_TRUE (errors (*processor).isEmpty());
}

// A parameter tree with root ORVANE_STATE, or a bare PARAMETERS tree, restores the parameter
// values only. The preset information set beforehand is cleared: index -1, empty name and the
// payload back to Tarn's defaults.
TEST_F (ProcessorStateTest, OlderLayoutsRestoreTheParametersOnly)
{
    auto source = makeProcessor();
    setEveryParameter (*source, 0.2f);
    const auto parameters = source->getValueTreeState().copyState();

    const std::pair<const char*, juce::ValueTree> cases[] = {
        { "ORVANE_STATE", OrvanePluginProcessor::retypeValueTree (parameters, "ORVANE_STATE") },
        { "bare PARAMETERS", parameters },
    };

    for (const auto& [name, tree] : cases)
    {
        SCOPED_TRACE (name);
        auto processor = makeProcessor();
        processor->setCurrentProgram (1);
        processor->getPresetManager().setCurrentPresetInfo ("Open Highs", { { "spectrumView", "changed" } }, 1);

        restore (*processor, blobOf (tree));

        EXPECT_EQ (values (*processor), values (*source));
        EXPECT_EQ (processor->getPresetManager().getCurrentPresetIndex(), -1);
        EXPECT_EQ (processor->getPresetManager().getCurrentPresetName(), "");
        EXPECT_EQ (processor->getPresetManager().copyCurrentPayload(), TarnModule().payloadDefaults());
        EXPECT_TRUE (errors (*processor).isEmpty());
    }
}

TEST_F (ProcessorStateTest, StoredValuesAreTakenOnlyWhenUsable)
{
    auto processor = makeProcessor();
    setEveryParameter (*processor, 0.5f);
    const auto before = values (*processor);

    // NaN, an overflowing number, -inf and a missing value leave their parameters at their old
    // values. The unknown id "ghost" and the non-PARAM element are skipped. bodyDecay's 5 ends at
    // 0.95, so an out-of-range number is clamped rather than dropped. Of the two flavourMode
    // entries, the later one, 3, wins.
    const auto blob = blobOfText (
        "<ORVANE_DOCUMENT productId=\"tarn\" presetIndex=\"-1\"><PARAMETERS>"
        "<PARAM id=\"tarn\" value=\"nan\"/>"
        "<PARAM id=\"body\" value=\"1e99999999999999\"/>"
        "<PARAM id=\"lowCut\" value=\"-inf\"/>"
        "<PARAM id=\"outputTrim\"/>"
        "<PARAM id=\"ghost\" value=\"1\"/>"
        "<PARAM id=\"bodyDecay\" value=\"5\"/>"
        "<PARAM id=\"flavourMode\" value=\"1\"/>"
        "<PARAM id=\"flavourMode\" value=\"3\"/>"
        "<OTHER id=\"flavourAmount\" value=\"0\"/>"
        "</PARAMETERS></ORVANE_DOCUMENT>");
    restore (*processor, blob);

    auto expected = before;
    expected["bodyDecay"] = 0.95f;
    expected["flavourMode"] = 3.0f;
    EXPECT_EQ (values (*processor), expected);

    const auto saved = treeOf (stateOf (*processor)).getChildWithName ("PARAMETERS");
    // The next save writes exactly the eight known parameters and nothing for "ghost".
    EXPECT_EQ (saved.getNumChildren(), 8);
    EXPECT_FALSE (saved.getChildWithProperty ("id", "ghost").isValid());
}

TEST_F (ProcessorStateTest, PayloadEntriesThatCannotBeStoredAreNotTakenIn)
{
    auto processor = makeProcessor();
    // "good" and "a.b-c" are kept. "x:y" and the base64-prefixed entries are not taken in. The two
    // control characters come back as replacement bytes rather than as themselves. dspTopology,
    // which the PAYLOAD lacks, comes from the defaults. presetIndex 0 is kept because the name
    // matches factory preset 0.
    restore (*processor, blobOfText ("<ORVANE_DOCUMENT productId=\"tarn\" presetName=\"Neutral Reference\" presetIndex=\"0\">"
                                     "<PAYLOAD good=\"1\" a.b-c=\"2\" x:y=\"5\" base64:bin=\"3.AAAA\" "
                                     "base64:huge=\"2147483647.AAAA\" base64:negative=\"-1.AAAA\" "
                                     "ctl=\"&#1;&#31;\"/></ORVANE_DOCUMENT>"));

    const auto payload = processor->getPresetManager().copyCurrentPayload();
    EXPECT_EQ (payload.count ("good"), 1u);
    EXPECT_EQ (payload.count ("a.b-c"), 1u);
    EXPECT_EQ (payload.at ("ctl"), "\xef\xbf\xbd\xef\xbf\xbd"); // control characters XML cannot carry
    EXPECT_EQ (payload.count ("x:y"), 0u);
    EXPECT_EQ (payload.count ("bin"), 0u);
    EXPECT_EQ (payload.count ("huge"), 0u);
    EXPECT_EQ (payload.at ("dspTopology"), TarnModule().payloadDefaults().at ("dspTopology"));
    EXPECT_EQ (processor->getPresetManager().getCurrentPresetIndex(), 0);

    // Whatever was taken in is written so that it reads back unchanged.
    const auto state = stateOf (*processor);
    auto fresh = makeProcessor();
    restore (*fresh, state);
    EXPECT_EQ (fresh->getPresetManager().copyCurrentPayload(), payload);
    EXPECT_EQ (stateOf (*fresh), state);
}

// A document with neither PARAMETERS nor PAYLOAD keeps the current values. It leaves no preset
// current, since there is no presetIndex, and resets the payload to defaults without logging an
// error.
TEST_F (ProcessorStateTest, AStateWithoutItsPartsFallsBack)
{
    auto processor = makeProcessor();
    processor->setCurrentProgram (2);
    const auto before = values (*processor);

    restore (*processor, blobOfText ("<ORVANE_DOCUMENT productId=\"tarn\"/>"));

    EXPECT_EQ (values (*processor), before);
    EXPECT_EQ (processor->getPresetManager().getCurrentPresetIndex(), -1);
    EXPECT_EQ (processor->getPresetManager().copyCurrentPayload(), TarnModule().payloadDefaults());
    EXPECT_TRUE (errors (*processor).isEmpty());
}

TEST_F (ProcessorStateTest, ProgramsAreTheFactoryPresetsThenTheUserPresets)
{
    auto processor = makeProcessor();
    const juce::StringArray names { "Neutral Reference", "Open Highs", "Subtle Focus", "Inverse Field", "Full Contour" };

    ASSERT_EQ (processor->getNumPrograms(), 5);

    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (processor->getProgramName (i), names[i]);

    // Program indices outside 0 to 4 have empty names.
    EXPECT_EQ (processor->getProgramName (-1), "");
    EXPECT_EQ (processor->getProgramName (5), "");
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    processor->setCurrentProgram (3);
    EXPECT_EQ (processor->getCurrentProgram(), 3);
    EXPECT_EQ (processor->getPresetManager().getCurrentPresetName(), "Inverse Field");

    // An out-of-range program keeps program 3 and logs the preset manager's error text.
    processor->setCurrentProgram (9);
    EXPECT_EQ (processor->getCurrentProgram(), 3);
    EXPECT_EQ (errors (*processor), juce::StringArray ("Preset index is out of range"));

    // Programs cannot be renamed; the call is ignored.
    processor->changeProgramName (0, "Renamed");
    EXPECT_EQ (processor->getProgramName (0), names[0]);
}

// Both processors use the same temporary home, so the second one finds "Mine" when it scans. The
// first keeps the count it had at creation, 5, and reports program 0 while preset 5 is current.
TEST_F (ProcessorStateTest, TheProgramCountStaysAsTheHostFirstSawIt)
{
    auto processor = makeProcessor();
    juce::String error;
    ASSERT_TRUE (processor->getPresetManager().saveUserPreset ("Mine", error)) << error;
    ASSERT_EQ (processor->getPresetManager().getCurrentPresetIndex(), 5);

    // The host's program list was sized at creation: a preset beyond it is not a program yet.
    EXPECT_EQ (processor->getNumPrograms(), 5);
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    auto next = makeProcessor();
    EXPECT_EQ (next->getNumPrograms(), 6);
    EXPECT_EQ (next->getProgramName (5), "Mine");
    next->setCurrentProgram (5);
    EXPECT_EQ (next->getCurrentProgram(), 5);
}

TEST_F (ProcessorStateTest, WithoutAnyPresetTheHostStillSeesOneProgram)
{
    // With no presets at all, the host still gets one program with an empty name. Selecting it
    // fails as out of range and is logged.
    auto processor = makeProcessor (std::make_unique<ModuleWithoutPresets>());
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "");

    processor->setCurrentProgram (0);
    EXPECT_EQ (errors (*processor), juce::StringArray ("Preset index is out of range"));
}

TEST_F (ProcessorStateTest, RetypingKeepsPropertiesAndCopiesChildren)
{
    juce::ValueTree source ("SOURCE");
    source.setProperty ("b", 2, nullptr);
    source.setProperty ("a", "one", nullptr);
    juce::ValueTree child ("CHILD");
    child.setProperty ("x", 1.5, nullptr);
    child.appendChild (juce::ValueTree ("GRANDCHILD"), nullptr);
    source.appendChild (child, nullptr);
    source.appendChild (juce::ValueTree ("SECOND"), nullptr);

    // Only the type changes: properties keep their order (b before a), and children keep their
    // order and content.
    const auto retyped = OrvanePluginProcessor::retypeValueTree (source, "TARGET");
    EXPECT_TRUE (retyped.hasType ("TARGET"));
    EXPECT_EQ (retyped.getPropertyName (0).toString(), "b");
    EXPECT_EQ (retyped.getPropertyName (1).toString(), "a");
    EXPECT_EQ (retyped["a"].toString(), "one");
    ASSERT_EQ (retyped.getNumChildren(), 2);
    EXPECT_TRUE (retyped.getChild (0).isEquivalentTo (child));
    EXPECT_TRUE (retyped.getChild (1).hasType ("SECOND"));

    // Deep copies: changing the copy leaves the source alone.
    retyped.getChild (0).setProperty ("x", 9, nullptr);
    EXPECT_EQ (static_cast<double> (child["x"]), 1.5);
}

} // namespace

// Hostile states a shared project can carry: each is refused or read within fixed bounds,
// without touching the instance, and never reaches a recursive parser.
TEST_F (ProcessorStateTest, HostileXmlIsRefusedWithoutEffect)
{
    // The opening tag shared by the cases that need a valid root around their content.
    const std::string document = "<ORVANE_DOCUMENT productId=\"tarn\" presetName=\"X\" presetIndex=\"-1\">";
    const auto repeated = [] (const std::string& text, int count) {
        std::string result;
        result.reserve (text.size() * static_cast<std::size_t> (count));

        for (int i = 0; i < count; ++i)
            result += text;

        return result;
    };

    // None of these cases changes values, preset or payload, and none is logged as an error. 17
    // nested `a` elements exceed the nesting bound. 50000 attributes and 5000 PARAM elements
    // exceed the count bounds. Entity declarations, undeclared entities and malformed character
    // references are refused rather than expanded.
    const std::pair<const char*, std::string> cases[] = {
        // Closing tags hidden from a nesting count inside a processing instruction, then deep nesting.
        { "closing tags inside a processing instruction", document + "<?x " + repeated ("</a>", 60000) + "?>" + repeated ("<a>", 60000) + repeated ("</a>", 60000) + "</ORVANE_DOCUMENT>" },
        { "closing tags inside a document type", "<!DOCTYPE d [<!ELEMENT x ANY>" + repeated ("</a>", 60000) + "]>" + document + repeated ("<a>", 60000) + repeated ("</a>", 60000) + "</ORVANE_DOCUMENT>" },
        { "nesting beyond the bound", document + repeated ("<a>", 17) + repeated ("</a>", 17) + "</ORVANE_DOCUMENT>" },
        { "recursive entity", "<!DOCTYPE d [<!ENTITY a \"X&a;\">]><ORVANE_DOCUMENT productId=\"tarn\" presetName=\"&a;\"/>" },
        { "entity expanding a billion times", "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                                              "<ORVANE_DOCUMENT productId=\"tarn\" presetName=\"&b;\"/>" },
        { "external entity", "<!DOCTYPE d [<!ENTITY e SYSTEM \"/etc/passwd\">]><ORVANE_DOCUMENT productId=\"tarn\" presetName=\"&e;\"/>" },
        { "undeclared entity", "<ORVANE_DOCUMENT productId=\"tarn\" presetName=\"&nbsp;\"/>" },
        { "character reference cut at the end", "<ORVANE_DOCUMENT productId=\"tarn\" presetName=\"&#x" },
        { "character reference without digits", "<ORVANE_DOCUMENT productId=\"tarn\" presetName=\"&#x;\"/>" },
        { "reference to a character beyond Unicode", "<ORVANE_DOCUMENT productId=\"tarn\" presetName=\"&#x110000;\"/>" },
        { "attributes beyond the bound", "<ORVANE_DOCUMENT productId=\"tarn\"" + [&] {
             std::string attributes;

             for (int i = 0; i < 50000; ++i)
                 attributes += " a" + std::to_string (i) + "=\"1\"";

             return attributes;
         }() + "/>" },
        { "elements beyond the bound", document + "<PARAMETERS>" + repeated ("<PARAM id=\"tarn\" value=\"0\"/>", 5000) + "</PARAMETERS></ORVANE_DOCUMENT>" },
    };

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        auto processor = makeProcessor();
        processor->setCurrentProgram (4);
        const auto before = values (*processor);
        const auto payloadBefore = processor->getPresetManager().copyCurrentPayload();

        restore (*processor, blobOfText (text));

        EXPECT_EQ (values (*processor), before);
        EXPECT_EQ (processor->getPresetManager().getCurrentPresetIndex(), 4);
        EXPECT_EQ (processor->getPresetManager().copyCurrentPayload(), payloadBefore);
        EXPECT_TRUE (errors (*processor).isEmpty());
    }
}

// This state is about 2.3 MB, so it is refused and logged as incompatible before parsing, leaving
// values and preset 4 unchanged.
TEST_F (ProcessorStateTest, StatesFarBeyondOurSizeAreRejectedAndLogged)
{
    // 200000 payload keys: 2.3 MB, which the framework's parser took minutes over.
    std::string keys;

    for (int i = 0; i < 200000; ++i)
        keys += " k" + std::to_string (i) + "=\"v\"";

    auto processor = makeProcessor();
    processor->setCurrentProgram (4);
    const auto before = values (*processor);

    restore (*processor, blobOfText ("<ORVANE_DOCUMENT productId=\"tarn\"><PAYLOAD" + keys + "/></ORVANE_DOCUMENT>"));

    EXPECT_EQ (values (*processor), before);
    EXPECT_EQ (processor->getPresetManager().getCurrentPresetIndex(), 4);
    EXPECT_EQ (errors (*processor), juce::StringArray ("Rejected incompatible state"));

    // Just below the size bound, a blob that is not ours is still ignored silently.
    auto quiet = makeProcessor();
    // 1048567 spaces plus the 8-byte header and the trailing zero make a blob of exactly 16 × 64 ×
    // 1024 = 1048576 bytes. That size is still parsed, found not to be XML, and ignored without a
    // log entry.
    restore (*quiet, blobOfText (std::string (16 * 64 * 1024 - 9, ' ')));
    EXPECT_TRUE (errors (*quiet).isEmpty());
}

TEST_F (ProcessorStateTest, APayloadOfManyUnknownKeysIsKeptAndSavedAgain)
{
    std::map<std::string, std::string> payload;

    // 4000 keys that the product does not define are kept through the round trip. The state a
    // fresh instance saves is byte-identical.
    for (int i = 0; i < 4000; ++i)
        payload["key" + std::to_string (i)] = "value " + std::to_string (i);

    auto original = makeProcessor();
    original->getPresetManager().setCurrentPresetInfo ({}, payload, -1);
    const auto state = stateOf (*original);

    auto fresh = makeProcessor();
    restore (*fresh, state);

    EXPECT_EQ (fresh->getPresetManager().copyCurrentPayload(), original->getPresetManager().copyCurrentPayload());
    EXPECT_EQ (stateOf (*fresh), state);
    EXPECT_TRUE (errors (*fresh).isEmpty());
}

TEST_F (ProcessorStateTest, CharactersOutsideTheBasicPlaneSurviveTheState)
{
    // Both strings contain four-byte UTF-8 sequences. The preset name and the payload value must
    // come back byte for byte after the round trip.
    const std::string drum = "Kick \xf0\x9f\xa5\x81";
    const std::string wave = "\xf0\x9f\x8c\x8a and \xf0\x9d\x84\x9e";

    auto original = makeProcessor();
    original->getPresetManager().setCurrentPresetInfo ({}, { { "note", wave } }, -1);
    juce::String error;
    ASSERT_TRUE (original->getPresetManager().saveUserPreset (juce::String::fromUTF8 (drum.c_str()), error)) << error;
    const auto state = stateOf (*original);

    auto fresh = makeProcessor();
    restore (*fresh, state);

    EXPECT_EQ (fresh->getPresetManager().getCurrentPresetName().toStdString(), drum);
    EXPECT_EQ (fresh->getPresetManager().copyCurrentPayload().at ("note"), wave);
    EXPECT_EQ (stateOf (*fresh), state);
}
