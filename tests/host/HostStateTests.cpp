// Crafted project states through the built Tarn.vst3, as a host hands them to the plug-in:
// the VST3 wrapper's own private-data section and our state behind it.
#include "HostedPlugin.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{
using tarn::host::HostedPlugin;

const juce::File bundle { juce::String (TARN_PLUGIN_BUNDLE) };
const std::string privateDataTag = "JUCEPrivateData";

class HostStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = HostedPlugin::load (bundle, error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    // The component's own state (what the wrapper's getState wrote) inside a host's state.
    static juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
        juce::MemoryBlock component;

        if (xml != nullptr)
            if (auto* element = xml->getChildByName ("IComponent"))
                component.fromBase64Encoding (element->getAllSubText());

        return component;
    }

    // A host state (JUCE's VST3 host format) carrying the given component state.
    static juce::MemoryBlock hostStateWith (const juce::MemoryBlock& component)
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return block;
    }

    // Where the wrapper's trailer starts in a component state it wrote.
    static std::size_t trailerStartOf (const juce::MemoryBlock& component)
    {
        const auto size = component.getSize();
        uint64_t storedLength = 0;
        component.copyTo (&storedLength, static_cast<int> (size - privateDataTag.size() - 8), 8);
        return size - privateDataTag.size() - 8 - static_cast<std::size_t> (storedLength) - 8;
    }

    // Our state, then the wrapper's trailer: eight zero bytes, the private data, its stored
    // length and the tag.
    static juce::MemoryBlock withPrivateData (const juce::MemoryBlock& ours, const std::string& privateData, uint64_t storedLength)
    {
        juce::MemoryOutputStream out;
        out.write (ours.getData(), ours.getSize());
        out.writeInt64 (0);
        out.write (privateData.data(), privateData.size());
        out.writeInt64 (static_cast<juce::int64> (storedLength));
        out.write (privateDataTag.data(), privateDataTag.size());
        return out.getMemoryBlock();
    }

    float value (const char* id) const { return plugin->findParameter (id)->getValue(); }

    tarn::test::TemporaryHome home;
    std::unique_ptr<HostedPlugin> plugin;
};

TEST_F (HostStateTest, PrivateDataLengthsBeyondTheBlobAreRefused)
{
    ASSERT_TRUE (plugin->setParameterNormalised ("body", 0.25f));
    const auto saved = plugin->getState();
    const auto component = componentStateOf (saved);
    ASSERT_GT (component.getSize(), privateDataTag.size() + 16);

    // Our own part, as the wrapper hands it to the plug-in.
    juce::MemoryBlock ours;
    ours.append (component.getData(), trailerStartOf (component));

    const auto bytes = static_cast<uint64_t> (component.getSize());
    const struct
    {
        const char* name;
        juce::MemoryBlock blob;
    } cases[] = {
        { "length pointing far before the blob", withPrivateData (ours, "", (uint64_t { 1 } << 62) + 64) },
        { "largest length", withPrivateData (ours, "", ~uint64_t { 0 }) },
        { "length one past the blob's start", withPrivateData (ours, "x", bytes + 1) },
        { "length making our part look huge", withPrivateData (ours, "", static_cast<uint64_t> (-(int64_t { 100 } << 20))) },
        { "length without room for the zero bytes", withPrivateData ({}, "", 1) },
        { "only a length and the tag", [] { juce::MemoryOutputStream out; out.writeInt64 (64); out << "JUCEPrivateData"; return out.getMemoryBlock(); }() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (plugin->setParameterNormalised ("body", 0.75f));
        plugin->setState (hostStateWith (c.blob));
        EXPECT_FLOAT_EQ (value ("body"), 0.75f);
    }

    // The wrapper's own blob still restores our part, and so does one whose private tree,
    // within the blob, declares two billion children.
    plugin->setState (hostStateWith (component));
    EXPECT_NEAR (value ("body"), 0.25f, 1.0e-6f);

    ASSERT_TRUE (plugin->setParameterNormalised ("body", 0.75f));
    plugin->setState (hostStateWith (withPrivateData (ours, std::string ("JUCEPrivateData\0\x00\x04\xff\xff\xff\x7f", 22), 22)));
    EXPECT_NEAR (value ("body"), 0.25f, 1.0e-6f);
}

TEST_F (HostStateTest, HostileStatesBehindAValidTrailerLeaveThePluginAsItWas)
{
    const auto component = componentStateOf (plugin->getState());
    const auto text = std::string (static_cast<const char*> (component.getData()), component.getSize());
    const auto trailer = text.substr (trailerStartOf (component));

    const auto xmlBlock = [] (const std::string& xml) {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt (static_cast<int> (xml.size()));
        out.write (xml.data(), xml.size());
        return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
    };

    std::string deep;

    for (int i = 0; i < 200000; ++i)
        deep += "<a>";

    const std::string cases[] = {
        xmlBlock ("<!DOCTYPE d [<!ENTITY a \"X&a;\">]><ORVANE_DOCUMENT productId=\"tarn\" presetName=\"&a;\"/>"),
        xmlBlock ("<ORVANE_DOCUMENT productId=\"tarn\"><?x " + std::string (1000, '>') + "?>" + deep),
        xmlBlock ("<ORVANE_DOCUMENT productId=\"tarn\" presetName=\"&#x"),
    };

    ASSERT_TRUE (plugin->setParameterNormalised ("body", 0.75f));

    for (const auto& ours : cases)
    {
        juce::MemoryBlock blob (ours.data(), ours.size());
        blob.append (trailer.data(), trailer.size());
        plugin->setState (hostStateWith (blob));
        EXPECT_FLOAT_EQ (value ("body"), 0.75f);
    }
}

} // namespace
