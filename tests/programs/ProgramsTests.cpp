// Programs and state through the built Tarn.vst3, loaded the way a host loads it.
#include "HostedPlugin.h"
#include "OvnEnvelope.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace
{
using tarn::host::HostedPlugin;

// Path of the built plug-in bundle, supplied at build time through TARN_PLUGIN_BUNDLE.
const juce::File bundle { juce::String (TARN_PLUGIN_BUNDLE) };
// Factory program names in program index order, matching the five factory presets.
const juce::StringArray factoryNames { "Neutral Reference", "Open Highs", "Subtle Focus", "Inverse Field", "Full Contour" };

std::unique_ptr<HostedPlugin> loadTarn()
{
    juce::String error;
    auto plugin = HostedPlugin::load (bundle, error);
    // EXPECT rather than ASSERT so the helper can still return; each caller asserts non-null
    // itself before use.
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// JUCE's VST3 hosting hands parameter and program changes to the plug-in's controller later, in
// batches; taking the state delivers them first.
void deliverPendingChanges (HostedPlugin& plugin)
{
    // The state is discarded; the call is made only for its effect of flushing queued changes.
    plugin.getState();
}

// Reloads the plug-in's own state, which makes the host read back every value as the plug-in
// holds it. In this process the plug-in's own message thread is not the host's, so the values a
// program change sets, or a value snapped to a step, reach the host only this way.
void settle (HostedPlugin& plugin)
{
    // Callers read parameter values only after this round trip, so they see what the plug-in holds
    // rather than what the host last sent.
    plugin.setState (plugin.getState());
}

std::vector<float> parameterValues (HostedPlugin& plugin)
{
    std::vector<float> values;

    // JUCE parameter values are normalised 0 to 1 and listed in host order, so two vectors match
    // only when every parameter matches in place.
    for (auto* parameter : plugin.getPluginParameters())
        values.push_back (parameter->getValue());

    return values;
}

// A host's state blob holds the plug-in component's own state (the plug-in's state document
// followed by the VST3 wrapper's private data) as base64 text. These reach the document inside.
struct HostState
{
    // A blob that is not host XML leaves xml null and componentState empty, and document() then
    // returns an empty block.
    explicit HostState (const juce::MemoryBlock& hostBlob)
        : xml (juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), static_cast<int> (hostBlob.getSize())))
    {
        if (xml != nullptr)
            if (auto* component = xml->getChildByName ("IComponent"))
                componentState.fromBase64Encoding (component->getAllSubText());
    }

    // The plug-in's state document: a framework XML block of 9 + text length bytes.
    juce::MemoryBlock document() const
    {
        // Fewer than 8 bytes cannot hold the length field that sits at offset 4.
        if (componentState.getSize() < 8)
            return {};

        // Reads the little-endian text length from bytes 4 to 7; with a text length of 100 the
        // document spans 109 bytes.
        const auto textLength = static_cast<size_t> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (componentState.getData()) + 4));
        // std::min clips to the bytes present, so a truncated component gives a shorter block
        // instead of reading past its end.
        return { componentState.getData(), std::min (componentState.getSize(), textLength + 9) };
    }

    juce::ValueTree documentTree() const
    {
        const auto block = document();
        const auto parsed = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        return parsed != nullptr ? juce::ValueTree::fromXml (*parsed) : juce::ValueTree();
    }

    // The host blob with the plug-in's document replaced by other bytes.
    juce::MemoryBlock withDocument (const juce::MemoryBlock& replacement) const
    {
        // The bytes after the old document, the wrapper's private data, are appended after the
        // replacement, so only the document changes.
        const auto documentSize = document().getSize();
        juce::MemoryBlock component (replacement);
        component.append (static_cast<const char*> (componentState.getData()) + documentSize, componentState.getSize() - documentSize);

        // Edits a copy, so one HostState can produce several variants, as the corruption cases do.
        auto copy = std::make_unique<juce::XmlElement> (*xml);
        copy->getChildByName ("IComponent")->deleteAllTextElements();
        copy->getChildByName ("IComponent")->addTextElement (component.toBase64Encoding());

        juce::MemoryBlock blob;
        // Re-encodes the edited XML in the same binary form the host blob arrived in.
        juce::AudioProcessor::copyXmlToBinary (*copy, blob);
        return blob;
    }

    std::unique_ptr<juce::XmlElement> xml;
    juce::MemoryBlock componentState;
};

juce::MemoryBlock blobOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    // Wraps a tree in the same binary XML form that document() returns, so it can stand in for the
    // plug-in's document.
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}

class ProgramsTest : public ::testing::Test
{
protected:
    // Diagnostics folder under the home's application data, where loggedErrors reads the session
    // record.
    juce::File diagnostics() const { return applicationData().getChildFile ("Orvane DSP/Tarn/Diagnostics"); }
    juce::File applicationData() const { return juce::File (home.applicationDataDirectory().string()); }

    // The error events of the last cleanly ended session.
    juce::StringArray loggedErrors() const
    {
        juce::StringArray details;
        // A missing or unparsable file gives a value whose events entry is not an array, so the
        // result is empty.
        const auto parsed = juce::JSON::parse (diagnostics().getChildFile ("last-session.json"));

        if (const auto* events = parsed["events"].getArray())
            for (const auto& event : *events)
                if (event["type"].toString() == "error")
                    details.add (event["detail"].toString());

        return details;
    }

    // Application data paths in each fixture come from this home.
    tarn::test::TemporaryHome home;
};

TEST_F (ProgramsTest, FactoryPresetsComeFirstThenTheUserPresetsFoundAtCreation)
{
    {
        auto plugin = loadTarn();
        ASSERT_NE (plugin, nullptr);
        auto& instance = plugin->instance();

        // Only the five factory presets exist before any user preset is written.
        ASSERT_EQ (instance.getNumPrograms(), 5);

        for (int i = 0; i < factoryNames.size(); ++i)
            EXPECT_EQ (instance.getProgramName (i), factoryNames[i]);
    }

    // A user preset file in the user preset folder, as a save from the editor leaves it.
    const auto userFolder = applicationData().getChildFile ("Orvane DSP/Tarn/Presets");
    // createDirectory also succeeds when the folder already exists.
    ASSERT_TRUE (userFolder.createDirectory().wasOk());
    orvane::dsp::OvnEnvelope envelope;
    // Raw strings keep the JSON quotes unescaped; the preset sets "tarn" to 0.125 and nothing
    // else.
    envelope.payload = R"({"author":"Me","documentType":"preset","parameters":{"tarn":0.125},"payload":{},)"
                       R"("presetName":"Mine","productId":"tarn","productVersion":"1.0.0","schemaVersion":1,"tags":[]})";
    ASSERT_EQ (orvane::dsp::writeEnvelopeFile (userFolder.getChildFile ("Mine.ovn").getFullPathName().toStdString(), envelope),
               orvane::dsp::EnvelopeResult::ok);

    // A new instance lists the user preset after the factory ones, at index 5, since user presets
    // are found at creation.
    auto plugin = loadTarn();
    ASSERT_NE (plugin, nullptr);
    auto& instance = plugin->instance();
    ASSERT_EQ (instance.getNumPrograms(), 6);
    EXPECT_EQ (instance.getProgramName (5), "Mine");

    instance.setCurrentProgram (5);
    // Deliver, then settle: the program change has to reach the controller before the round trip
    // reads values back.
    deliverPendingChanges (*plugin);
    settle (*plugin);
    EXPECT_EQ (instance.getCurrentProgram(), 5);
    // 0.125 is exact in float and the range is 0 to 1, so the normalised value equals the preset's
    // stored one.
    EXPECT_FLOAT_EQ (plugin->findParameter ("tarn")->getValue(), 0.125f);
    EXPECT_EQ (HostState (plugin->getState()).documentTree()["presetName"].toString(), "Mine");
}

TEST_F (ProgramsTest, AProgramChangeLoadsThePresetValues)
{
    auto plugin = loadTarn();
    ASSERT_NE (plugin, nullptr);
    auto& instance = plugin->instance();

    // The factory values of "tarn" (range 0 to 1, so normalised equals natural).
    const float tarnValues[] = { 0.5f, 0.82f, 0.64f, 0.22f, 1.0f };

    // Indices out of order show each change loads its own preset instead of stepping from the
    // previous one.
    for (const auto program : { 1, 4, 0, 3, 2 })
    {
        SCOPED_TRACE (program);
        instance.setCurrentProgram (program);
        deliverPendingChanges (*plugin);
        settle (*plugin);
        EXPECT_EQ (instance.getCurrentProgram(), program);
        // A tolerance of 1e-6 allows for values such as 0.82 passing through normalisation.
        EXPECT_NEAR (plugin->findParameter ("tarn")->getValue(), tarnValues[program], 1.0e-6f);

        const auto document = HostState (plugin->getState()).documentTree();
        EXPECT_EQ (document["presetName"].toString(), factoryNames[program]);
        // The document records both the preset name and its index.
        EXPECT_EQ (static_cast<int> (document["presetIndex"]), program);
    }
}

TEST_F (ProgramsTest, AFreshInstanceRestoresTheStateOfAnother)
{
    juce::MemoryBlock saved;
    std::vector<float> savedValues;

    {
        auto original = loadTarn();
        ASSERT_NE (original, nullptr);
        original->instance().setCurrentProgram (2);
        deliverPendingChanges (*original);
        settle (*original);
        saved = original->getState();
        savedValues = parameterValues (*original);
    }

    auto fresh = loadTarn();
    ASSERT_NE (fresh, nullptr);
    fresh->setState (saved);

    EXPECT_EQ (parameterValues (*fresh), savedValues);
    EXPECT_EQ (fresh->instance().getCurrentProgram(), 2);

    const auto restored = HostState (fresh->getState()).documentTree();
    const auto original = HostState (saved).documentTree();
    // An equivalent tree after restore shows nothing in the document was lost or added.
    ASSERT_TRUE (original.hasType ("ORVANE_DOCUMENT"));
    EXPECT_TRUE (restored.isEquivalentTo (original)) << restored.toXmlString();
    EXPECT_EQ (restored["presetName"].toString(), "Subtle Focus");
    // The PAYLOAD child carries the payload defaults, here dspTopology.
    EXPECT_EQ (restored.getChildWithName ("PAYLOAD")["dspTopology"].toString(), "frequency-ms-field-v2");
}

TEST_F (ProgramsTest, EditedParametersAndPayloadTravelWithTheState)
{
    auto original = loadTarn();
    ASSERT_NE (original, nullptr);
    original->instance().setCurrentProgram (1);
    deliverPendingChanges (*original);

    // Sets every parameter to normalised 0.37, so the state differs from program 1.
    for (auto* parameter : original->getPluginParameters())
        parameter->setValueNotifyingHost (0.37f);

    settle (*original);

    // A payload entry only a state can carry: put it into the saved document.
    HostState state (original->getState());
    auto document = state.documentTree();
    // Edits after a program change leave presetIndex at -1.
    ASSERT_EQ (static_cast<int> (document["presetIndex"]), -1);
    // This value can reach the fresh instance only through the state.
    document.getChildWithName ("PAYLOAD").setProperty ("spectrumView", "custom-view", nullptr);
    const auto saved = state.withDocument (blobOf (document));

    auto fresh = loadTarn();
    ASSERT_NE (fresh, nullptr);
    fresh->setState (saved);

    // Both instances now hold the same normalised values, compared element by element.
    EXPECT_EQ (parameterValues (*fresh), parameterValues (*original));
    // The program the edits came from, which the state remembers.
    EXPECT_EQ (fresh->instance().getCurrentProgram(), 1);

    const auto restored = HostState (fresh->getState()).documentTree();
    // State from edited values carries no preset name.
    EXPECT_EQ (restored["presetName"].toString(), "");
    EXPECT_EQ (restored.getChildWithName ("PAYLOAD")["spectrumView"].toString(), "custom-view");
}

TEST_F (ProgramsTest, OlderStateTreesRestoreTheParametersOnly)
{
    auto source = loadTarn();
    ASSERT_NE (source, nullptr);

    // 0.8 on every parameter gives values unlike the program the loaded instance holds.
    for (auto* parameter : source->getPluginParameters())
        parameter->setValueNotifyingHost (0.8f);

    settle (*source);

    HostState sourceState (source->getState());
    const auto parameters = sourceState.documentTree().getChildWithName ("PARAMETERS");
    ASSERT_TRUE (parameters.isValid());

    // Two older layouts: a root of type ORVANE_STATE holding the parameter children directly, and
    // a bare PARAMETERS tree; neither carries preset index, name or payload.
    juce::ValueTree legacy ("ORVANE_STATE");
    legacy.copyPropertiesAndChildrenFrom (parameters, nullptr);

    const std::pair<const char*, juce::ValueTree> cases[] = { { "ORVANE_STATE", legacy }, { "PARAMETERS", parameters } };

    for (const auto& [name, tree] : cases)
    {
        SCOPED_TRACE (name);
        auto plugin = loadTarn();
        ASSERT_NE (plugin, nullptr);
        // Program 4 is selected first, so a restore that kept it would show presetIndex 4 and a
        // name instead of -1 and "".
        plugin->instance().setCurrentProgram (4);
        deliverPendingChanges (*plugin);

        // Only the document is swapped; this instance's wrapper data stays in place.
        plugin->setState (HostState (plugin->getState()).withDocument (blobOf (tree)));

        EXPECT_EQ (parameterValues (*plugin), parameterValues (*source));
        const auto document = HostState (plugin->getState()).documentTree();
        EXPECT_EQ (static_cast<int> (document["presetIndex"]), -1);
        EXPECT_EQ (document["presetName"].toString(), "");
    }
}

TEST_F (ProgramsTest, CorruptedStatesLeaveTheParametersAlone)
{
    // A fixed seed keeps the noise the same on every run.
    std::mt19937 random (99);
    juce::MemoryBlock noise (2048);

    // The cast keeps only the low-order bits of each 32-bit draw.
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = static_cast<char> (random());

    struct Case
    {
        const char* name;
        std::function<juce::MemoryBlock (const HostState&)> corrupt;
        bool logged;
    };

    // Only the wrong-product case must log an error; the two unreadable documents are expected to
    // be rejected without one.
    const Case cases[] = {
        { "random bytes as the document", [&] (const HostState& s) { return s.withDocument (noise); }, false },
        { "document cut in half", [] (const HostState& s) {
             auto half = s.document();
             half.setSize (half.getSize() / 2);
             return s.withDocument (half);
         },
          false },
        { "document of another product", [] (const HostState& s) {
             auto tree = s.documentTree();
             // The ID differs from the real one only in letter case, so the product check has to
             // be case-sensitive.
             tree.setProperty ("productId", "TARN", nullptr);
             return s.withDocument (blobOf (tree));
         },
          true },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        std::vector<float> before;

        {
            auto plugin = loadTarn();
            ASSERT_NE (plugin, nullptr);
            plugin->instance().setCurrentProgram (1);
            deliverPendingChanges (*plugin);

            for (auto* parameter : plugin->getPluginParameters())
                parameter->setValueNotifyingHost (0.55f);

            settle (*plugin);
            before = parameterValues (*plugin);
            const HostState state (plugin->getState());
            auto other = state.documentTree();

            // ValueTree copies share their data, so setting through the loop's copy zeroes the
            // values in other; a wrongly accepted document would show as zeros.
            for (auto child : other.getChildWithName ("PARAMETERS"))
                child.setProperty ("value", 0.0, nullptr);

            // Each corruption starts from the zeroed document; whatever is applied, the values
            // must stay at before.
            plugin->setState (testCase.corrupt (HostState (state.withDocument (blobOf (other)))));
            EXPECT_EQ (parameterValues (*plugin), before);
        }

        const auto errors = loggedErrors();
        // StringArray::contains matches whole entries, so the detail must equal this text exactly.
        EXPECT_EQ (errors.contains ("Rejected incompatible state"), testCase.logged) << errors.joinIntoString (" | ");
    }
}

} // namespace
