/*
 * Holds the properties the fuzz targets check, each returning an empty string on success or the
 * broken property's description. A preset file input is first parsed as an envelope that must
 * rebuild to its own bytes. It is then loaded as a preset, and the same bytes are read as bare
 * JSON. Any loaded document must round-trip through JSON and through the plug-in state's XML. A
 * plug-in state input is restored into the processor from a fixed baseline. The result must keep
 * every parameter in range and restore to byte-identical state.
 */
#include "FuzzEntries.h"

#include "OrvanePluginProcessor.h"
#include "OrvanePresetManager.h"
#include "OvnEnvelope.h"
#include "PresetCodec.h"

#include <algorithm>
#include <cmath>

namespace tarn::test
{

namespace
{
using namespace orvane::dsp;

// Product id handed to every preset reader, so documents are judged as Tarn presets.
const std::string productId = "tarn";

// Passes the byte count explicitly rather than relying on a terminator.
juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

// A loaded document must write and read back unchanged, and its name and payload must survive
// the plug-in state's XML, or a project saved after loading it could not be restored.
std::string checkLoadedDocument (const PresetDocument& document)
{
    for (const auto& entry : document.payload)
        if (! isValidPayloadKey (fromUtf8 (entry.first)))
            return "a payload key that is not a valid name was loaded: " + entry.first;

    // A document with a NaN or infinite parameter skips the JSON round trip. The key check above
    // and the state check below still run.
    const auto finite = std::all_of (document.parameters.begin(), document.parameters.end(),
                                     [] (const auto& entry) { return std::isfinite (entry.second); });

    if (finite)
    {
        const auto json = presetToJson (document);

        if (json.isEmpty())
            return "a loaded document could not be written";

        const auto again = presetFromJson (json, productId);

        // Status 1 is the loaded case throughout this file; anything else must carry error text.
        if (again.status != 1)
            return "a written document did not read back: " + again.error.toStdString();

        if (again.document != document)
            return "a document changed on its way through JSON";
    }

    // Builds a tree with the name and payload keys as properties, sends it through XML in host
    // binary form and back, and requires an equivalent tree.
    juce::ValueTree state ("ORVANE_DOCUMENT");
    state.setProperty ("presetName", fromUtf8 (document.presetName), nullptr);
    juce::ValueTree payload ("PAYLOAD");

    for (const auto& [key, value] : document.payload)
        payload.setProperty (fromUtf8 (key), fromUtf8 (value), nullptr);

    state.appendChild (payload, nullptr);

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));

    // getXmlFromBinary gives nullptr when the blob cannot be parsed.
    if (xml == nullptr)
        return "a state holding the loaded name and payload could not be read back";

    if (! juce::ValueTree::fromXml (*xml).isEquivalentTo (state))
        return "the loaded name or payload changed on its way through the state";

    return {};
}

// Returns empty both for rejected bytes and for accepted envelopes that pass, so only envelopes
// the parser accepts are judged.
std::string checkEnvelope (const uint8_t* data, std::size_t size)
{
    OvnEnvelope envelope;

    if (parseEnvelope (data, size, envelope) != EnvelopeResult::ok)
        return {};

    // The reader accepts only headers exactly as the writer lays them out.
    OvnHeaderBytes header;
    buildEnvelopeHeader (envelope, header);

    // Fails if the rebuilt header differs from the first header bytes, if the payload length is
    // not the rest of the input, or if any payload byte differs. The comparator casts char to
    // uint8_t, so bytes above 127 match whatever char's signedness.
    if (! std::equal (header.begin(), header.end(), data) || envelope.payload.size() != size - ovnHeaderSize
        || ! std::equal (envelope.payload.begin(), envelope.payload.end(), data + ovnHeaderSize,
                         [] (char a, uint8_t b) { return static_cast<uint8_t> (a) == b; }))
        return "an accepted envelope does not rebuild to its own bytes";

    // Only the reported key id is checked against the envelope; the verification outcome itself is
    // not judged here.
    const auto check = verifyEnvelope (envelope);

    if (check.keyId != envelope.keyId)
        return "the signature check reports another key id";

    return {};
}
} // namespace

std::string fuzzPresetFile (const uint8_t* data, std::size_t size)
{
    if (auto failure = checkEnvelope (data, size); ! failure.empty())
        return failure;

    const auto fromFile = loadPresetData (data, size, productId);

    // A failed load is acceptable only with non-empty error text.
    if (fromFile.status == 1)
    {
        if (auto failure = checkLoadedDocument (fromFile.document); ! failure.empty())
            return failure;
    }
    else if (fromFile.error.isEmpty())
    {
        return "a failed load gave no error text";
    }

    // The same bytes as bare preset JSON reach the JSON reader without an envelope in front.
    const auto* text = reinterpret_cast<const char*> (data);

    // Tried as JSON only when under 1 MiB (1 << 20 = 1048576 bytes), free of NUL bytes and valid
    // UTF-8.
    if (size < 1 << 20 && std::find (text, text + size, '\0') == text + size
        && juce::CharPointer_UTF8::isValidString (text, static_cast<int> (size)))
    {
        const auto fromJson = presetFromJson (juce::String::fromUTF8 (text, static_cast<int> (size)), productId);

        if (fromJson.status == 1)
            return checkLoadedDocument (fromJson.document);

        if (fromJson.error.isEmpty())
            return "a failed JSON read gave no error text";
    }

    return {};
}

std::string fuzzPluginState (OrvanePluginProcessor& processor, const uint8_t* data, std::size_t size)
{
    // A known starting point, so an input does the same whatever ran before it.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    // Clears the current preset info too, so a preset name from an earlier input cannot carry
    // over.
    processor.getPresetManager().setCurrentPresetInfo ({}, {}, -1);

    // Capped at 16 MiB (1 << 24 bytes), which also keeps the size within int for the call.
    processor.setStateInformation (data, static_cast<int> (std::min<std::size_t> (size, 1 << 24)));

    for (const auto& descriptor : processor.getParameterDescriptors())
    {
        const auto value = processor.getValueTreeState().getRawParameterValue (descriptor.id)->load();

        // Written in negated form so a NaN fails both comparisons and is reported as out of range.
        if (! (value >= descriptor.minimum && value <= descriptor.maximum))
            return "parameter " + descriptor.id + " was restored outside its range";
    }

    juce::MemoryBlock first;
    processor.getStateInformation (first);

    if (juce::AudioProcessor::getXmlFromBinary (first.getData(), static_cast<int> (first.getSize())) == nullptr)
        return "the plug-in wrote a state it cannot read";

    // Restoring from its own state and saving again must give the same bytes, so the first save is
    // a fixed point.
    processor.setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    juce::MemoryBlock second;
    processor.getStateInformation (second);

    if (second != first)
        return "the state changed when restored from itself";

    return {};
}

} // namespace tarn::test
