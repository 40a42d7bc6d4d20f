// What an Ardour project holds of the first Tarn in it, read from the project file the way
// Ardour keeps it (the plug-in's state inside a VST3 preset container, base64 in the project's
// XML), and what that state sounds like through the built plug-in.
//
//   tarn-ardour-project describe <project.ardour>
//       the preset name, preset index, program index and every parameter the state holds, one
//       "key=value" per line
//   tarn-ardour-project compare <bundle> <first.ardour> <second.ardour> [program]
//       exits 0 when both states hold the same preset, program and parameters and render a test
//       signal alike; says what differs otherwise. With a program index, the second state must
//       hold that program, and so must the first unless it holds none (a state saved before
//       programs were kept with it)
//   tarn-ardour-project with-program <project.ardour> <program> <out.ardour>
//       writes a copy of the project whose Tarn state holds that program index, all else as it
//       was: a saved project with its program changed, for checking that compare sees it
#include "ComponentState.h"
#include "ModuleFactory.h"
#include "Vst3Instance.h"
#include "Vst3Module.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

namespace
{
struct TarnState : tarn::test::ComponentState
{
    juce::MemoryBlock componentState;
};

juce::int64 readLe64 (const juce::MemoryBlock& block, size_t offset)
{
    juce::int64 value = 0;

    if (offset + 8 <= block.getSize())
        for (int i = 7; i >= 0; --i)
            value = (value << 8) | static_cast<juce::uint8> (block[offset + static_cast<size_t> (i)]);

    return value;
}

struct ContainerChunk
{
    juce::String id;
    size_t offset = 0, size = 0;
};

// The chunks of a VST3 preset container: the 'VST3' header (id, version, class id, the offset
// of the chunk list), then the chunk list, which names each chunk's id, offset and size.
std::optional<std::vector<ContainerChunk>> containerChunks (const juce::MemoryBlock& container)
{
    constexpr size_t headerSize = 4 + 4 + 32 + 8;

    if (container.getSize() < headerSize || std::memcmp (container.getData(), "VST3", 4) != 0)
        return std::nullopt;

    const auto listOffset = static_cast<size_t> (readLe64 (container, 40));

    if (listOffset + 8 > container.getSize() || std::memcmp (container.begin() + listOffset, "List", 4) != 0)
        return std::nullopt;

    const auto count = static_cast<juce::uint32> (readLe64 (container, listOffset + 4) & 0xffffffff);
    std::vector<ContainerChunk> chunks;

    for (juce::uint32 i = 0; i < count; ++i)
    {
        const auto entry = listOffset + 8 + i * 20;

        if (entry + 20 > container.getSize())
            return std::nullopt;

        ContainerChunk chunk { juce::String (container.begin() + entry, 4), static_cast<size_t> (readLe64 (container, entry + 4)),
                               static_cast<size_t> (readLe64 (container, entry + 12)) };

        if (chunk.offset + chunk.size > container.getSize())
            return std::nullopt;

        chunks.push_back (chunk);
    }

    return chunks;
}

// The component state ("Comp" chunk) of a VST3 preset container.
std::optional<juce::MemoryBlock> componentChunk (const juce::MemoryBlock& container)
{
    if (const auto chunks = containerChunks (container))
        for (const auto& chunk : *chunks)
            if (chunk.id == "Comp")
                return juce::MemoryBlock (container.begin() + chunk.offset, chunk.size);

    return std::nullopt;
}

void writeLe (juce::MemoryOutputStream& out, juce::int64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte (static_cast<char> ((value >> (8 * i)) & 0xff));
}

// The container again with the component chunk replaced, every chunk laid out anew.
std::optional<juce::MemoryBlock> withComponentChunk (const juce::MemoryBlock& container, const juce::MemoryBlock& component)
{
    const auto chunks = containerChunks (container);

    if (! chunks.has_value())
        return std::nullopt;

    juce::MemoryOutputStream out;
    out.write (container.getData(), 40);
    writeLe (out, 0, 8);
    std::vector<std::pair<size_t, size_t>> placed;

    for (const auto& chunk : *chunks)
    {
        const auto& data = chunk.id == "Comp" ? component : juce::MemoryBlock (container.begin() + chunk.offset, chunk.size);
        placed.emplace_back (static_cast<size_t> (out.getPosition()), data.getSize());
        out.write (data.getData(), data.getSize());
    }

    const auto listOffset = out.getPosition();
    out.write ("List", 4);
    writeLe (out, static_cast<juce::int64> (chunks->size()), 4);

    for (size_t i = 0; i < chunks->size(); ++i)
    {
        out.write ((*chunks)[i].id.toRawUTF8(), 4);
        writeLe (out, static_cast<juce::int64> (placed[i].first), 8);
        writeLe (out, static_cast<juce::int64> (placed[i].second), 8);
    }

    auto result = out.getMemoryBlock();
    for (int i = 0; i < 8; ++i)
        result[40 + static_cast<size_t> (i)] = static_cast<char> ((listOffset >> (8 * i)) & 0xff);

    return result;
}

// The saved state of the first Tarn processor: <Processor type="vst3" name="Tarn"> holding
// <vst3> holding <chunk>, wherever it stands in the project.
juce::XmlElement* findTarnChunk (juce::XmlElement& element)
{
    if (element.hasTagName ("Processor") && element.getStringAttribute ("type") == "vst3"
        && element.getStringAttribute ("name") == "Tarn")
        if (auto* plugin = element.getChildByName ("vst3"))
            return plugin->getChildByName ("chunk");

    for (auto* child : element.getChildIterator())
        if (auto* found = findTarnChunk (*child))
            return found;

    return nullptr;
}

std::optional<TarnState> readProject (const juce::File& project, juce::String& error)
{
    const auto xml = juce::XmlDocument::parse (project);

    if (xml == nullptr)
    {
        error = "cannot read " + project.getFullPathName();
        return std::nullopt;
    }

    const auto* chunk = findTarnChunk (*xml);

    if (chunk == nullptr)
    {
        error = "no Tarn state in " + project.getFullPathName();
        return std::nullopt;
    }

    juce::MemoryOutputStream decoded;

    if (! juce::Base64::convertFromBase64 (decoded, chunk->getAllSubText().trim()))
    {
        error = "the Tarn state is not base64";
        return std::nullopt;
    }

    auto component = componentChunk (decoded.getMemoryBlock());

    if (! component.has_value())
    {
        error = "the Tarn state has no component chunk";
        return std::nullopt;
    }

    const auto saved = tarn::test::readComponentState (*component);

    if (! saved.has_value())
    {
        error = "the component state is not the plug-in's document";
        return std::nullopt;
    }

    return TarnState { *saved, *component };
}

juce::AudioBuffer<float> render (const tarn::host::Vst3Module& module, const TarnState& state, juce::String& error)
{
    constexpr double sampleRate = 48000.0;
    auto instance = tarn::host::Vst3Instance::create (module, sampleRate, 512, error);

    if (instance == nullptr)
        return {};

    instance->setState (state.componentState);
    instance->setControllerState (state.componentState);
    instance->flushParameters (false);
    instance->settle();

    return tarn::test::renderTestSignal (*instance, sampleRate);
}

int describe (const juce::File& project)
{
    juce::String error;
    const auto state = readProject (project, error);

    if (! state.has_value())
    {
        std::cerr << error << "\n";
        return 1;
    }

    std::cout << "presetName=" << state->presetName << "\npresetIndex=" << state->presetIndex
              << "\nprogramIndex=" << state->programIndex << "\n";

    for (const auto& [id, value] : state->values)
        std::cout << "param." << id << "=" << juce::String (value, 6) << "\n";

    return 0;
}

int compare (const juce::File& bundle, const juce::File& first, const juce::File& second, const juce::String& program)
{
    juce::String error;
    const auto a = readProject (first, error);
    const auto b = a.has_value() ? readProject (second, error) : std::nullopt;

    if (! b.has_value())
    {
        std::cerr << error << "\n";
        return 1;
    }

    bool same = true;
    auto differs = [&] (const juce::String& what, const juce::String& x, const juce::String& y) {
        std::cout << what << " differs: " << x << " against " << y << "\n";
        same = false;
    };

    if (a->presetName != b->presetName)
        differs ("presetName", a->presetName, b->presetName);

    if (a->presetIndex != b->presetIndex)
        differs ("presetIndex", a->presetIndex, b->presetIndex);

    if (a->programIndex != b->programIndex && ! (a->programIndex == "none" && program.isNotEmpty()))
        differs ("programIndex", a->programIndex, b->programIndex);

    if (program.isNotEmpty() && b->programIndex != program)
        differs ("programIndex of the second", b->programIndex, "the expected " + program);

    if (a->values.size() != b->values.size())
        differs ("number of parameters", juce::String (a->values.size()), juce::String (b->values.size()));

    for (const auto& [id, value] : a->values)
    {
        const auto other = b->values.find (id);

        if (other == b->values.end() || std::abs (other->second - value) > 1.0e-6 * std::max (1.0, std::abs (value)))
            differs ("parameter " + id, juce::String (value), other == b->values.end() ? "none" : juce::String (other->second));
    }

    auto module = tarn::host::Vst3Module::load (tarn::host::findModuleBinary (bundle), error);

    if (module == nullptr)
    {
        std::cerr << error << "\n";
        return 1;
    }

    const auto renderA = render (*module, *a, error);
    const auto renderB = render (*module, *b, error);
    const auto difference = tarn::test::largestDifference (renderA, renderB);
    std::cout << "largest render difference " << difference << "\n";

    if (! (difference < 1.0e-6f))
    {
        std::cout << "the renders differ" << (error.isNotEmpty() ? ": " + error : juce::String()) << "\n";
        same = false;
    }

    // The module stays loaded: the plug-in's own threads outlive its instances.
    module.release();
    return same ? 0 : 1;
}
int withProgram (const juce::File& project, int program, const juce::File& out)
{
    const auto xml = juce::XmlDocument::parse (project);
    auto* chunk = xml != nullptr ? findTarnChunk (*xml) : nullptr;

    if (chunk == nullptr)
    {
        std::cerr << "no Tarn state in " << project.getFullPathName() << "\n";
        return 1;
    }

    juce::MemoryOutputStream decoded;
    const auto container = juce::Base64::convertFromBase64 (decoded, chunk->getAllSubText().trim()) ? decoded.getMemoryBlock() : juce::MemoryBlock();
    const auto component = componentChunk (container);
    auto document = component.has_value() ? juce::AudioProcessor::getXmlFromBinary (component->getData(), static_cast<int> (component->getSize())) : nullptr;

    if (document == nullptr)
    {
        std::cerr << "the Tarn state is not the plug-in's document\n";
        return 1;
    }

    // The document is stored as the framework writes it (a header, its text and a zero byte);
    // what follows it (the wrapper's own data) is kept as it was.
    const auto documentBytes = 8 + static_cast<size_t> (readLe64 (*component, 4) & 0xffffffff) + 1;
    document->setAttribute ("programIndex", program);
    juce::MemoryBlock rewritten;
    juce::AudioProcessor::copyXmlToBinary (*document, rewritten);
    rewritten.append (component->begin() + documentBytes, component->getSize() - documentBytes);

    const auto replaced = withComponentChunk (container, rewritten);

    if (! replaced.has_value())
    {
        std::cerr << "the Tarn state's container cannot be rewritten\n";
        return 1;
    }

    chunk->deleteAllTextElements();
    chunk->addTextElement (juce::Base64::toBase64 (replaced->getData(), replaced->getSize()));
    return xml->writeTo (out) ? 0 : 1;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.size() == 2 && args[0] == "describe")
        return describe (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));

    const auto here = juce::File::getCurrentWorkingDirectory();

    if ((args.size() == 4 || args.size() == 5) && args[0] == "compare")
        return compare (here.getChildFile (args[1]), here.getChildFile (args[2]), here.getChildFile (args[3]), args[4]);

    if (args.size() == 4 && args[0] == "with-program" && args[2].containsOnly ("0123456789") && args[2].isNotEmpty())
        return withProgram (here.getChildFile (args[1]), args[2].getIntValue(), here.getChildFile (args[3]));

    std::cerr << "usage: tarn-ardour-project describe <project.ardour>\n"
                 "       tarn-ardour-project compare <bundle> <first.ardour> <second.ardour> [program]\n"
                 "       tarn-ardour-project with-program <project.ardour> <program> <out.ardour>\n";
    return 2;
}
