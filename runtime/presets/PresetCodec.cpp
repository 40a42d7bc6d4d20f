/*
 * Converts preset documents to and from the JSON text carried as an envelope payload, and loads
 * and saves whole preset files. Loading runs readEnvelopeFile or parseEnvelope, then
 * decodePresetEnvelope, which rejects signature statuses above sessionSigned and payloads that are
 * not NUL-free UTF-8. It then runs presetFromJson, which checks schema, document type, product,
 * name and values in that order. Saving runs presetToJson and writes the text as an unsigned
 * envelope through writeEnvelopeFile. Failures come back as English text, with numeric codes
 * turned into text by envelopeErrorText and signatureStatusText.
 */
#include "PresetCodec.h"

#include "JsonReader.h"
#include "Utf8String.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

namespace orvane::dsp
{

namespace
{
// Shared by the JSON check and the text check, so a payload that is not text reports the same
// error as one that is not an object.
const juce::String notAJsonObject ("Preset payload is not a JSON object");

// juce::var's integer conversion, but a number outside the int range gives 0 instead of
// undefined or wrapped results.
int toInt32 (const juce::var& value)
{
    if (value.isDouble())
    {
        const auto d = static_cast<double> (value);
        // Each bound is one past an int limit because the cast truncates toward zero. So
        // -2147483648.9 gives -2147483648, 2147483647.9 gives 2147483647, and 3e9 or NaN give 0.
        const auto inRange = std::isfinite (d) && d > -2147483649.0 && d < 2147483648.0;
        return inRange ? static_cast<int> (d) : 0;
    }

    if (value.isInt64())
    {
        const auto i = static_cast<juce::int64> (value);
        const auto inRange = i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max();
        return inRange ? static_cast<int> (i) : 0;
    }

    if (value.isString())
        return value.toString().getIntValue();

    // The remaining kinds, such as int, bool and void, use var's own conversion; a missing
    // property (void) gives 0.
    return static_cast<int> (value);
}

// Strings take their leading number in the C locale, so "0.5dB" gives 0.5 and text with no number
// gives 0.0. Other kinds use var's conversion.
double toDouble (const juce::var& value)
{
    if (value.isString())
        return parseLeadingDouble (value.toString());

    return static_cast<double> (value);
}

// Narrowing that saturates to infinity instead of leaving the float range undefined.
float toFloat (double value) noexcept
{
    constexpr auto largest = static_cast<double> (std::numeric_limits<float>::max());

    // For example, 1e39 gives positive infinity; values inside the float range are rounded by the
    // cast.
    if (value > largest)
        return std::numeric_limits<float>::infinity();

    if (value < -largest)
        return -std::numeric_limits<float>::infinity();

    return static_cast<float> (value);
}

bool isAsciiLetter (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
} // namespace

// The length is counted in characters. The first character must be an ASCII letter or underscore,
// and the rest letters, digits, underscore, hyphen or dot. So "mix.dry_1" passes, while "1mix" and
// any key with a space or a non-ASCII letter fail.
bool isValidPayloadKey (const juce::String& key)
{
    const auto length = key.length();

    if (length < 1 || length > maximumPayloadKeyLength)
        return false;

    auto p = key.getCharPointer();
    const auto first = p.getAndAdvance();

    if (! (isAsciiLetter (first) || first == '_'))
        return false;

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();

        if (! (isAsciiLetter (c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.'))
            return false;
    }

    return true;
}

// Uses strtod_l with a C locale created once, so a dot is the decimal point whatever the process
// locale is. If that locale cannot be created, every call gives nullopt. Only leading text counts:
// "  1.5kHz" gives 1.5 and "kHz" gives nullopt. strtod also accepts forms such as "inf" and "nan",
// which is why presetFromJson tests its values for finiteness.
std::optional<double> parseLeadingNumber (const juce::String& text)
{
    static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", static_cast<locale_t> (nullptr));
    const auto utf8 = text.trimStart().toStdString();

    if (cLocale == static_cast<locale_t> (nullptr))
        return std::nullopt;

    char* end = nullptr;
    const auto value = strtod_l (utf8.c_str(), &end, cLocale);
    return end == utf8.c_str() ? std::nullopt : std::optional<double> (value);
}

double parseLeadingDouble (const juce::String& text)
{
    return parseLeadingNumber (text).value_or (0.0);
}

// Each DynamicObject is wrapped in a var right after it is made, so reference counting frees it on
// every return, including the early one. Any non-finite parameter makes the whole result an empty
// string, which savePresetFile reports as a serialisation failure. The text is written on one line
// with up to 15 decimal places for numbers.
juce::String presetToJson (const PresetDocument& document)
{
    auto* root = new juce::DynamicObject();
    const juce::var rootVar (root);
    root->setProperty ("author", fromUtf8 (document.author));
    root->setProperty ("documentType", fromUtf8 (document.documentType));

    auto* parameters = new juce::DynamicObject();
    const juce::var parametersVar (parameters);

    for (const auto& [id, value] : document.parameters)
    {
        if (! std::isfinite (value))
            return {};

        parameters->setProperty (fromUtf8 (id), static_cast<double> (value));
    }

    auto* payload = new juce::DynamicObject();
    const juce::var payloadVar (payload);

    for (const auto& [key, text] : document.payload)
        payload->setProperty (fromUtf8 (key), fromUtf8 (text));

    juce::Array<juce::var> tags;

    for (const auto& tag : document.tags)
        tags.add (fromUtf8 (tag));

    root->setProperty ("parameters", parametersVar);
    root->setProperty ("payload", payloadVar);
    root->setProperty ("presetName", fromUtf8 (document.presetName));
    root->setProperty ("productId", fromUtf8 (document.productId));
    root->setProperty ("productVersion", fromUtf8 (document.productVersion));
    root->setProperty ("schemaVersion", static_cast<int> (document.schemaVersion));
    root->setProperty ("tags", tags);

    return juce::JSON::toString (rootVar, true, 15);
}

PresetLoadResult presetFromJson (const juce::String& json, const std::string& expectedProductId)
{
    PresetLoadResult result;
    auto& document = result.document;

    juce::var parsed;
    auto refusal = JsonReader::Refusal::none;
    const auto* utf8 = json.toRawUTF8();
    // Passes the UTF-8 bytes with their byte count. refusal tells a NUL character apart from other
    // reasons the text gives no object.
    JsonReader::parse ({ utf8, json.getNumBytesAsUTF8() }, parsed, &refusal);

    auto* root = parsed.getDynamicObject();

    if (root == nullptr)
    {
        result.error = refusal == JsonReader::Refusal::nulCharacter ? "Preset contains a NUL character" : notAJsonObject;
        return result;
    }

    // All header fields are read before any check. A missing property becomes 0 or an empty
    // string, so a document without schemaVersion fails as an unsupported schema.
    document.schemaVersion = toInt32 (root->getProperty ("schemaVersion"));
    document.documentType = root->getProperty ("documentType").toString().toStdString();
    document.productId = root->getProperty ("productId").toString().toStdString();
    document.productVersion = root->getProperty ("productVersion").toString().toStdString();
    document.presetName = root->getProperty ("presetName").toString().toStdString();
    document.author = root->getProperty ("author").toString().toStdString();

    if (document.schemaVersion != 1)
    {
        result.error = "Unsupported preset schema";
        return result;
    }

    if (document.documentType != "preset")
    {
        result.error = "OVN document is not a preset";
        return result;
    }

    if (document.productId != expectedProductId)
    {
        result.error = "Preset belongs to " + fromUtf8 (document.productId) + ", not " + fromUtf8 (expectedProductId);
        return result;
    }

    if (document.presetName.empty())
    {
        result.error = "Preset name is missing";
        return result;
    }

    auto* parameters = root->getProperty ("parameters").getDynamicObject();

    if (parameters == nullptr)
    {
        result.error = "Preset parameters are missing";
        return result;
    }

    for (const auto& property : parameters->getProperties())
    {
        const auto value = toDouble (property.value);

        if (! std::isfinite (value))
        {
            result.error = "Preset contains a non-finite parameter";
            return result;
        }

        document.parameters[property.name.toString().toStdString()] = toFloat (value);
    }

    // The payload object is optional, and a missing or non-object payload leaves document.payload
    // empty. One invalid key rejects the preset. Values are stored as text, so a number becomes
    // its string form.
    if (auto* payload = root->getProperty ("payload").getDynamicObject())
    {
        for (const auto& property : payload->getProperties())
        {
            const auto key = property.name.toString();

            if (! isValidPayloadKey (key))
            {
                result.error = "Preset payload has a key that is not a valid name";
                return result;
            }

            document.payload[key.toStdString()] = property.value.toString().toStdString();
        }
    }

    // Tags are optional; each array element is kept as text, and a non-array value is ignored.
    if (const auto* tags = root->getProperty ("tags").getArray())
        for (const auto& tag : *tags)
            document.tags.push_back (tag.toString().toStdString());

    // status becomes 1 only here, after every check passed. Each earlier return leaves it as
    // constructed, with error set.
    result.status = 1;
    return result;
}

bool savePresetFile (const juce::File& file, const PresetDocument& document, juce::String& error)
{
    // error is cleared first and ends empty on success, because envelopeErrorText maps ok to an
    // empty text.
    error.clear();
    const auto json = presetToJson (document);

    if (json.isEmpty())
    {
        error = "Could not serialize preset";
        return false;
    }

    // A fresh envelope is unsigned (scheme 0, key id 0, all-zero signature), which satisfies the
    // writer's scheme rules.
    OvnEnvelope envelope;
    envelope.payload = json.toStdString();

    const auto result = writeEnvelopeFile (file.getFullPathName().toStdString(), envelope);
    error = envelopeErrorText (static_cast<int> (result));
    return result == EnvelopeResult::ok;
}

PresetLoadResult decodePresetEnvelope (const OvnEnvelope& envelope, const std::string& expectedProductId)
{
    PresetLoadResult result;
    const auto check = verifyEnvelope (envelope);
    const auto status = static_cast<int> (check.status);
    const auto signatureText = signatureStatusText (status);

    // Statuses 3 and above stop here, with the status text as both error and signatureStatus; the
    // payload is never parsed.
    if (status > static_cast<int> (SignatureStatus::sessionSigned))
    {
        result.error = signatureText;
        result.signatureStatus = signatureText;
        return result;
    }

    const auto& bytes = envelope.payload;
    // The int cast of the size relies on the envelope readers limiting payloads to
    // ovnMaximumPayloadSize.
    const auto isText = bytes.find ('\0') == std::string::npos
        && juce::CharPointer_UTF8::isValidString (bytes.data(), static_cast<int> (bytes.size()));

    if (isText)
    {
        result = presetFromJson (fromUtf8 (bytes), expectedProductId);
    }
    else
    {
        result.error = notAJsonObject;
    }

    // The signature text is attached whatever the JSON outcome.
    result.signatureStatus = signatureText;
    return result;
}

PresetLoadResult loadPresetFile (const juce::File& file, const std::string& expectedProductId)
{
    OvnEnvelope envelope;
    const auto code = readEnvelopeFile (file.getFullPathName().toStdString(), envelope);

    // Envelope failures become their text; signatureStatus stays as constructed because no
    // signature was checked.
    if (code != EnvelopeResult::ok)
    {
        PresetLoadResult result;
        result.error = envelopeErrorText (static_cast<int> (code));
        return result;
    }

    return decodePresetEnvelope (envelope, expectedProductId);
}

PresetLoadResult loadPresetData (const uint8_t* data, std::size_t size, const std::string& expectedProductId)
{
    OvnEnvelope envelope;
    // Same path as loadPresetFile, for bytes already in memory; a null pointer reports a truncated
    // file.
    const auto code = parseEnvelope (data, size, envelope);

    if (code != EnvelopeResult::ok)
    {
        PresetLoadResult result;
        result.error = envelopeErrorText (static_cast<int> (code));
        return result;
    }

    return decodePresetEnvelope (envelope, expectedProductId);
}

juce::String envelopeErrorText (int code)
{
    // Case numbers follow EnvelopeResult's values, and ok maps to an empty text.
    switch (code)
    {
        case 0: return {};
        case 1: return "Invalid OVN header";
        case 2: return "Unsupported OVN version";
        case 3: return "Truncated OVN file";
        case 4: return "OVN payload is too large";
        case 5: return "Invalid OVN JSON";
        case 6: return "OVN file I/O failed";
        case 7: return "Invalid OVN field";
        case 8: return "OVN contains a non-finite number";
        default: return "Unknown OVN error";
    }
}

juce::String signatureStatusText (int status)
{
    // Case numbers follow SignatureStatus's values; decodePresetEnvelope passes the numeric status
    // straight in.
    switch (status)
    {
        case 0: return "Unsigned development";
        case 1: return "Server signed";
        case 2: return "Session signed";
        case 3: return "Invalid signature";
        case 4: return "Signature format error";
        case 5: return "Unknown signing key";
        case 6: return "Unsupported signature version";
        case 7: return "Malformed signature";
        default: return "Unknown signature";
    }
}

} // namespace orvane::dsp
