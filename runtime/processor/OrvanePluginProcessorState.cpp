// Programs and the host state: the preset manager's presets as the host's program list, and
// the state blob that carries the parameters with the current preset's name, index and payload.
#include "OrvanePluginProcessor.h"

#include "HostProgram.h"
#include "LittleEndian.h"
#include "OrvanePresetManager.h"
#include "OrvaneSessionLog.h"
#include "PlatformServices.h"
#include "PresetCodec.h"
#include "SessionEventType.h"
#include "XmlTreeReader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace orvane::dsp
{

namespace
{
const juce::Identifier documentType ("ORVANE_DOCUMENT");
const juce::Identifier legacyStateType ("ORVANE_STATE");
const juce::Identifier parametersType ("PARAMETERS");
const juce::Identifier payloadType ("PAYLOAD");
const juce::Identifier parameterType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
const juce::Identifier schemaVersionProperty ("schemaVersion");
const juce::Identifier productIdProperty ("productId");
const juce::Identifier productVersionProperty ("productVersion");
const juce::Identifier presetNameProperty ("presetName");
const juce::Identifier presetIndexProperty ("presetIndex");
const juce::Identifier programIndexProperty ("programIndex");
const juce::String rejectedStateText ("Rejected incompatible state");

// The framework's XML block: a magic number, the text length, then the text.
constexpr uint32_t xmlBlockMagic = 0x21324356;
constexpr int xmlBlockHeaderSize = 8;

// Our states stay under 64 KiB; a blob far beyond that is refused before anything reads it.
constexpr int maximumStateBytes = 16 * 64 * 1024;

// The tree in a framework XML block, read as the framework's getXmlFromBinary reads it (the
// text ends at the declared length, the block's end or the first zero byte, whichever comes
// first), but through the bounded reader.
bool readXmlBlock (const void* data, int sizeInBytes, juce::ValueTree& tree)
{
    const auto* bytes = static_cast<const uint8_t*> (data);

    if (sizeInBytes <= xmlBlockHeaderSize || readLe32 (bytes) != xmlBlockMagic)
        return false;

    const auto declaredLength = static_cast<int> (readLe32 (bytes + 4));

    if (declaredLength <= 0)
        return false;

    const auto* text = reinterpret_cast<const char*> (bytes + xmlBlockHeaderSize);
    const auto* end = text + std::min (declaredLength, sizeInBytes - xmlBlockHeaderSize);
    end = std::find (text, end, '\0');
    return XmlTreeReader::read (text, static_cast<std::size_t> (end - text), tree);
}

// A stored parameter value as a finite number within the float range, or NaN when unusable.
double storedParameterValue (const juce::var& value)
{
    const auto number = value.isString() ? parseLeadingDouble (value.toString()) : static_cast<double> (value);

    if (! std::isfinite (number))
        return std::numeric_limits<double>::quiet_NaN();

    constexpr auto largest = static_cast<double> (std::numeric_limits<float>::max());
    return std::clamp (number, -largest, largest);
}
// A stored preset or program index, -1 when it is missing or no usable index.
int storedIndex (const juce::ValueTree& tree, const juce::Identifier& property)
{
    if (! tree.hasProperty (property))
        return -1;

    const auto number = parseLeadingNumber (tree.getProperty (property).toString()).value_or (-1.0);
    return number >= 0.0 && number < static_cast<double> (std::numeric_limits<int>::max()) ? static_cast<int> (number) : -1;
}

// A fresh parameter tree with one entry per host parameter: the last finite value stored for
// it, or else its current value, so that a parameter without a usable stored value keeps its
// value (the framework would reset it to its default). Unknown IDs and anything else in the
// stored tree are left out, so nothing foreign enters the state.
juce::ValueTree sanitisedParameterTree (const juce::ValueTree& stored, juce::AudioProcessorValueTreeState& parameterState)
{
    juce::ValueTree clean (parametersType);

    auto setEntry = [&clean] (const juce::String& id, double value) {
        auto entry = clean.getChildWithProperty (idProperty, id);

        if (! entry.isValid())
        {
            entry = juce::ValueTree (parameterType);
            entry.setProperty (idProperty, id, nullptr);
            clean.appendChild (entry, nullptr);
        }

        entry.setProperty (valueProperty, value, nullptr);
    };

    // Stored entries first, in their order, so that restoring a saved state saves it unchanged.
    for (const auto& child : stored)
    {
        if (! child.hasType (parameterType) || ! child.hasProperty (valueProperty))
            continue;

        const auto id = child.getProperty (idProperty).toString();
        const auto value = storedParameterValue (child.getProperty (valueProperty));

        if (parameterState.getParameter (id) != nullptr && ! std::isnan (value))
            setEntry (id, value);
    }

    for (auto* parameter : parameterState.processor.getParameters())
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
            if (! clean.getChildWithProperty (idProperty, ranged->paramID).isValid())
                setEntry (ranged->paramID, parameterState.getRawParameterValue (ranged->paramID)->load());

    return clean;
}
} // namespace

int OrvanePluginProcessor::getNumPrograms()
{
    return hostProgramCount;
}

// The program the current settings came from, also while they are edited: hosts act on a
// program they are told has changed, so an edit must not look like one.
int OrvanePluginProcessor::getCurrentProgram()
{
    return hostProgram->current();
}

void OrvanePluginProcessor::setCurrentProgram (int index)
{
    juce::String error;
    hostProgram->chooseFromHost (index, [&] { return presetManager->loadPreset (index, error); });

    if (error.isNotEmpty())
        getSessionLog().log (SessionEventType::error, error);
}

const juce::String OrvanePluginProcessor::getProgramName (int index)
{
    const auto names = presetManager->getPresetNames();
    return juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String();
}

void OrvanePluginProcessor::changeProgramName (int, const juce::String&)
{
}

void OrvanePluginProcessor::createPresetManager()
{
    auto payloadDefaults = module->payloadDefaults();
    auto factoryPresets = module->factoryPresets();

    presetManager = std::make_unique<OrvanePresetManager> (parameterState,
                                                           productDescriptor,
                                                           parameterDescriptors,
                                                           std::move (factoryPresets),
                                                           std::move (payloadDefaults),
                                                           &getSessionLog());
    hostProgramCount = std::max (1, presetManager->getNumPresets());
}

void OrvanePluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree document (documentType);
    document.setProperty (schemaVersionProperty, 1, nullptr);
    document.setProperty (productIdProperty, juce::String::fromUTF8 (productDescriptor.productId.c_str()), nullptr);
    document.setProperty (productVersionProperty, juce::String::fromUTF8 (productDescriptor.version.c_str()), nullptr);
    document.setProperty (presetNameProperty, presetManager->getCurrentPresetName(), nullptr);
    document.setProperty (presetIndexProperty, presetManager->getCurrentPresetIndex(), nullptr);
    // The preset the settings came from, also while they are edited: after reopening, the
    // host is shown that program again (-1: none).
    document.setProperty (programIndexProperty, presetManager->getSourcePresetIndex(), nullptr);

    auto parameters = parameterState.copyState();

    if (! parameters.hasType (parametersType))
        parameters = retypeValueTree (parameters, parametersType);

    document.appendChild (parameters, nullptr);

    juce::ValueTree payload (payloadType);

    for (const auto& [key, value] : presetManager->copyCurrentPayload())
    {
        const auto name = juce::String::fromUTF8 (key.data(), static_cast<int> (key.size()));

        if (isValidPayloadKey (name))
            payload.setProperty (name, juce::String::fromUTF8 (value.data(), static_cast<int> (value.size())), nullptr);
    }

    document.appendChild (payload, nullptr);

    if (const auto xml = document.createXml())
        copyXmlToBinary (*xml, destData);
}

void OrvanePluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    hostProgram->restoreFromHost ([&] { restoreState (data, sizeInBytes); });
}

void OrvanePluginProcessor::restoreState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    if (sizeInBytes > maximumStateBytes)
    {
        getSessionLog().log (SessionEventType::error, rejectedStateText);
        return;
    }

    juce::ValueTree tree;

    if (! readXmlBlock (data, sizeInBytes, tree))
        return;

    if (tree.hasType (legacyStateType) || tree.hasType (parametersType))
    {
        applyParameterTree (tree);
        return;
    }

    const auto productId = juce::String::fromUTF8 (productDescriptor.productId.c_str());

    if (! tree.hasType (documentType) || tree.getProperty (productIdProperty).toString() != productId)
    {
        getSessionLog().log (SessionEventType::error, rejectedStateText);
        return;
    }

    const auto parameters = tree.getChildWithName (parametersType);

    if (parameters.isValid())
        parameterState.replaceState (sanitisedParameterTree (parameters, parameterState));

    std::map<std::string, std::string> payload;
    const auto payloadTree = tree.getChildWithName (payloadType);

    for (int i = 0; i < payloadTree.getNumProperties(); ++i)
    {
        const auto key = payloadTree.getPropertyName (i);

        if (isValidPayloadKey (key.toString()))
            payload[key.toString().toStdString()] = payloadTree.getProperty (key).toString().toStdString();
    }

    const auto name = tree.getProperty (presetNameProperty).toString();
    presetManager->setCurrentPresetInfo (name, std::move (payload), storedIndex (tree, presetIndexProperty),
                                         storedIndex (tree, programIndexProperty));
}

juce::ValueTree OrvanePluginProcessor::retypeValueTree (const juce::ValueTree& source, const juce::Identifier& newType)
{
    juce::ValueTree result (newType);
    result.copyPropertiesFrom (source, nullptr);

    for (const auto& child : source)
        result.appendChild (child.createCopy(), nullptr);

    return result;
}

void OrvanePluginProcessor::applyParameterTree (const juce::ValueTree& tree)
{
    const auto parameters = tree.hasType (parametersType) ? tree.createCopy() : retypeValueTree (tree, parametersType);
    parameterState.replaceState (sanitisedParameterTree (parameters, parameterState));
    presetManager->setCurrentPresetInfo ({}, {}, -1);
}

} // namespace orvane::dsp
