// The preset JSON and the preset file operations.
#include "EnvelopeTestFiles.h"
#include "PresetCodec.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace orvane::dsp;

// Fills every field but author: a name with non-ASCII bytes and double quotes, a negative and a
// very small parameter, and a payload value with a newline, so the writer's escaping and number
// formatting are exercised.
PresetDocument sampleDocument()
{
    PresetDocument document;
    document.productId = "tarn";
    document.productVersion = "1.0.0";
    document.presetName = "Wide \xc3\xa9t\xc3\xa9 \"quoted\"";
    document.tags = { "stereo", "wide" };
    // The IDs are listed out of order; WritesKeysInTheFixedOrderOnOneLine expects the writer to
    // emit them sorted.
    document.parameters = { { "tarn", 0.82f }, { "lowCut", 20.0f }, { "bodyFrequency", 180.5f }, { "body", 0.1f }, { "Zeta", -3.25f }, { "outputTrim", -0.000123f } };
    document.payload = { { "spectrumView", "final-output" }, { "dspTopology", "v2\nline" } };
    return document;
}

// An empty override adds nothing, giving schema 1, type preset, product tarn, name P and the
// single parameter tarn at 0.5.
juce::String minimalJson (const juce::String& overrides)
{
    // A valid preset with one key replaced or added (later keys replace earlier ones).
    return "{\"schemaVersion\":1,\"documentType\":\"preset\",\"productId\":\"tarn\",\"presetName\":\"P\","
           "\"parameters\":{\"tarn\":0.5}"
        + (overrides.isEmpty() ? juce::String() : "," + overrides) + "}";
}

// Every key must come out in ascending order at each depth, with no line break anywhere; author is
// written even though sampleDocument leaves it empty, and it parses back as the default text
// checked below.
TEST (PresetJson, WritesKeysInTheFixedOrderOnOneLine)
{
    const auto json = presetToJson (sampleDocument());
    ASSERT_TRUE (json.isNotEmpty());
    EXPECT_FALSE (json.containsAnyOf ("\r\n"));

    // Capital Z sorts before lowercase letters, so Zeta leads the parameters. indexOf finds the
    // first occurrence, so each key must first appear after the one before it.
    const char* keys[] = { "\"author\"", "\"documentType\"", "\"parameters\"", "\"Zeta\"", "\"body\"",
                           "\"bodyFrequency\"", "\"lowCut\"", "\"outputTrim\"", "\"tarn\"", "\"payload\"",
                           "\"dspTopology\"", "\"spectrumView\"", "\"presetName\"", "\"productId\"",
                           "\"productVersion\"", "\"schemaVersion\"", "\"tags\"" };
    int previous = -1;

    for (const auto* key : keys)
    {
        // A missing key gives -1, which fails the greater-than check, since previous starts at -1
        // and only grows.
        const auto position = json.indexOf (key);
        EXPECT_GT (position, previous) << key;
        previous = position;
    }

    const auto parsed = juce::JSON::parse (json);
    EXPECT_EQ (parsed["author"].toString(), "Orvane DSP");
    // isInt checks that the version is written as a plain integer and not as a number with a
    // fraction.
    EXPECT_TRUE (parsed["schemaVersion"].isInt());
    EXPECT_EQ (static_cast<int> (parsed["schemaVersion"]), 1);
    EXPECT_EQ (parsed["tags"].getArray()->size(), 2);
    EXPECT_EQ (static_cast<double> (parsed["parameters"]["bodyFrequency"]), 180.5);
}

TEST (PresetJson, RoundTripsEveryField)
{
    auto document = sampleDocument();
    // A non-empty author is set so that its round trip is checked too.
    document.author = "Someone";

    const auto result = presetFromJson (presetToJson (document), "tarn");
    // status 1 means the load succeeded; the error text must then be empty.
    ASSERT_EQ (result.status, 1) << result.error;
    EXPECT_EQ (result.error, "");
    EXPECT_EQ (result.document, document);
}

TEST (PresetJson, CharactersOutsideTheBasicPlaneRoundTrip)
{
    // JUCE writes these as an escaped surrogate pair; each must come back as the same UTF-8.
    auto document = sampleDocument();
    // The name, the tag and the payload value each hold characters outside the basic plane, and
    // the payload value also holds a backslash-u sequence that is plain text.
    document.presetName = "Kick \xf0\x9f\xa5\x81";
    document.tags = { "\xf0\x9f\x8c\x8a waves" };
    document.payload["note"] = "\xf0\x9d\x84\x9e \\uD834";

    const auto json = presetToJson (document);
    const auto again = presetFromJson (json, "tarn");
    ASSERT_EQ (again.status, 1) << again.error;
    EXPECT_EQ (again.document, document);

    // Escaped backslashes before a "u" are text; a lone half of a pair is no character.
    const auto escaped = presetFromJson (minimalJson ("\"author\":\"a\\\\uD83E\\\\uDD41\""), "tarn");
    ASSERT_EQ (escaped.status, 1) << escaped.error;
    EXPECT_EQ (escaped.document.author, "a\\uD83E\\uDD41");

    // The cases are a high half alone, a low half alone, a high half followed by an ordinary
    // letter, and a high half followed by an escape outside the low-half range; each makes the
    // whole parse fail.
    for (const auto* lone : { "\\uD83E", "\\uDD41", "\\uD83Ex", "\\uD83E\\u0041" })
        EXPECT_EQ (presetFromJson (minimalJson ("\"author\":\"" + juce::String (lone) + "\""), "tarn").error,
                   "Preset payload is not a JSON object")
            << lone;
}

TEST (PresetJson, NonFiniteValuesAreNotWritten)
{
    // NaN and both infinities each make presetToJson return empty text instead of writing a number
    // that JSON cannot hold.
    for (const auto value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() })
    {
        auto document = sampleDocument();
        document.parameters["tarn"] = value;
        EXPECT_EQ (presetToJson (document), "");
    }
}

// One reader input, named for the failure trace, with the exact error text it must give.
struct ReadCase
{
    const char* name;
    juce::String json;
    const char* error; // empty when the load succeeds
};

TEST (PresetJson, ReaderErrorsInOrder)
{
    // Where an input has several faults, the expected text shows which check runs first: a NUL is
    // reported before a schema of 2. Schema 1.9 and the text "1" both pass, while 4294967297,
    // which would wrap to 1 in 32 bits, and 1e300 must not pass as 1.
    const ReadCase cases[] = {
        { "not JSON", "preset", "Preset payload is not a JSON object" },
        { "empty text", "", "Preset payload is not a JSON object" },
        { "an array", "[1,2]", "Preset payload is not a JSON object" },
        { "a number", "42", "Preset payload is not a JSON object" },
        { "unterminated", "{\"schemaVersion\":1", "Preset payload is not a JSON object" },
        { "empty object", "{}", "Unsupported preset schema" },
        { "schema 2", minimalJson ("\"schemaVersion\":2"), "Unsupported preset schema" },
        { "schema 1.9", minimalJson ("\"schemaVersion\":1.9"), "" },
        { "schema as text", minimalJson ("\"schemaVersion\":\"1\""), "" },
        { "schema beyond int", minimalJson ("\"schemaVersion\":4294967297"), "Unsupported preset schema" },
        { "schema 1e300", minimalJson ("\"schemaVersion\":1e300"), "Unsupported preset schema" },
        { "document type in capitals", minimalJson ("\"documentType\":\"Preset\""), "OVN document is not a preset" },
        { "document type missing", "{\"schemaVersion\":1,\"productId\":\"tarn\"}", "OVN document is not a preset" },
        { "other product", minimalJson ("\"productId\":\"x\""), "Preset belongs to x, not tarn" },
        { "product in capitals", minimalJson ("\"productId\":\"TARN\""), "Preset belongs to TARN, not tarn" },
        { "name missing", minimalJson ("\"presetName\":\"\""), "Preset name is missing" },
        { "name of spaces", minimalJson ("\"presetName\":\"   \""), "" },
        { "parameters missing", "{\"schemaVersion\":1,\"documentType\":\"preset\",\"productId\":\"tarn\",\"presetName\":\"P\"}", "Preset parameters are missing" },
        { "parameters as array", minimalJson ("\"parameters\":[1]"), "Preset parameters are missing" },
        { "parameters empty", minimalJson ("\"parameters\":{}"), "" },
        { "parameter overflowing double", minimalJson ("\"parameters\":{\"tarn\":1e999}"), "Preset payload is not a JSON object" },
        { "parameter text nan", minimalJson ("\"parameters\":{\"tarn\":\"nan\"}"), "Preset contains a non-finite parameter" },
        { "parameter text inf", minimalJson ("\"parameters\":{\"tarn\":\"-inf\"}"), "Preset contains a non-finite parameter" },
        { "parameter text with a huge exponent", minimalJson ("\"parameters\":{\"tarn\":\"1e99999999999999\"}"), "Preset contains a non-finite parameter" },
        { "tags as text", minimalJson ("\"tags\":\"wide\""), "" },
        { "payload as array", minimalJson ("\"payload\":[\"a\"]"), "" },
        { "payload key with a space", minimalJson ("\"payload\":{\"bad key\":\"v\"}"), "Preset payload has a key that is not a valid name" },
        { "payload key starting with a digit", minimalJson ("\"payload\":{\"1st\":\"v\"}"), "Preset payload has a key that is not a valid name" },
        { "payload key with a colon", minimalJson ("\"payload\":{\"base64:k\":\"v\"}"), "Preset payload has a key that is not a valid name" },
        { "payload key with markup", minimalJson ("\"payload\":{\"a<b\":\"v\"}"), "Preset payload has a key that is not a valid name" },
        { "payload key not ASCII", minimalJson ("\"payload\":{\"cl\\u00e9\":\"v\"}"), "Preset payload has a key that is not a valid name" },
        { "payload key too long", minimalJson ("\"payload\":{\"" + juce::String::repeatedString ("k", 129) + "\":\"v\"}"), "Preset payload has a key that is not a valid name" },
        { "payload key of 128 characters", minimalJson ("\"payload\":{\"" + juce::String::repeatedString ("k", 128) + "\":\"v\"}"), "" },
        { "payload key empty", minimalJson ("\"payload\":{\"\":\"v\"}"), "Preset payload is not a JSON object" },
        { "nested far too deep", "{\"a\":" + juce::String::repeatedString ("[", 100000) + "}", "Preset payload is not a JSON object" },
        { "integer of 30 digits", minimalJson ("\"parameters\":{\"tarn\":123456789012345678901234567890}"), "" },
        { "long fraction", minimalJson ("\"parameters\":{\"tarn\":0.12345678901234567890123456789}"), "" },
        { "exponent of 12 digits", minimalJson ("\"parameters\":{\"tarn\":1e-123456789012}"), "" },
        { "positive exponent of 12 digits", minimalJson ("\"parameters\":{\"tarn\":1e123456789012}"), "Preset payload is not a JSON object" },
        { "digits inside strings are text", minimalJson ("\"tags\":[\"123456789012345678901234567890\"]"), "" },
        // A juce::String ends at U+0000: text after it would be lost and an ID made of it
        // would be written back as an empty key, so the whole preset is refused.
        { "parameter ID of U+0000", minimalJson ("\"parameters\":{\"\\u0000\":0.5}"), "Preset contains a NUL character" },
        { "parameter ID with U+0000 inside", minimalJson ("\"parameters\":{\"tarn\\u0000x\":0.5}"), "Preset contains a NUL character" },
        { "payload keys equal up to U+0000", minimalJson ("\"payload\":{\"a\\u0000b\":\"v\",\"a\\u0000c\":\"w\"}"), "Preset contains a NUL character" },
        { "payload value with U+0000", minimalJson ("\"payload\":{\"a\":\"x\\u0000y\"}"), "Preset contains a NUL character" },
        { "name with U+0000", minimalJson ("\"presetName\":\"\\u0000P\""), "Preset contains a NUL character" },
        { "tag with U+0000", minimalJson ("\"tags\":[\"a\\u0000\"]"), "Preset contains a NUL character" },
        { "unknown key with U+0000", minimalJson ("\"x\\u0000\":1"), "Preset contains a NUL character" },
        { "U+0000 before a schema fault", "{\"schemaVersion\":2,\"author\":\"\\u0000\"}", "Preset contains a NUL character" },
        { "escaped backslash before u0000 is text", minimalJson ("\"author\":\"\\\\u0000\""), "" },
        { "U+0001 is kept", minimalJson ("\"payload\":{\"a\":\"x\\u0001y\"}"), "" },
    };

    for (const auto& testCase : cases)
    {
        // SCOPED_TRACE adds the case name to every failure reported inside this loop.
        SCOPED_TRACE (testCase.name);
        const auto result = presetFromJson (testCase.json, "tarn");
        const juce::String expected (testCase.error);
        EXPECT_EQ (result.error, expected);
        // status is 1 exactly when no error text is expected.
        EXPECT_EQ (result.status, expected.isEmpty() ? 1 : 0);

        // Whatever loads is saved the same way later, and must load again unchanged.
        if (result.status == 1)
        {
            // Loosely shaped inputs that still load, such as tags given as text or an empty
            // parameter object, must survive a write and a second read unchanged.
            const auto again = presetFromJson (presetToJson (result.document), "tarn");
            EXPECT_EQ (again.error, "");
            EXPECT_EQ (again.document, result.document);
        }
    }
}

TEST (PresetJson, ReaderConvertsValuesTheWayTheDocumentDescribes)
{
    // This input covers a number above float range, text with a leading space and trailing
    // letters, true, a duplicate key, a number in the payload and in the tags, and an unknown key,
    // which must be ignored.
    const auto result = presetFromJson (
        minimalJson ("\"parameters\":{\"big\":1e39,\"text\":\" 0.25xyz\",\"flag\":true,\"b\":1,\"b\":2},"
                     "\"payload\":{\"n\":5,\"s\":\"x\"},\"tags\":[\"a\",7],\"unknown\":{\"x\":1}"),
        "tarn");
    ASSERT_EQ (result.status, 1) << result.error;

    const auto& parameters = result.document.parameters;
    // 1e39 fits a double but lies above the float maximum of about 3.4e38, so it narrows to
    // positive infinity and still loads, unlike the text "inf", which is refused.
    EXPECT_TRUE (std::isinf (parameters.at ("big")));
    EXPECT_GT (parameters.at ("big"), 0.0f);
    EXPECT_FLOAT_EQ (parameters.at ("text"), 0.25f);
    EXPECT_FLOAT_EQ (parameters.at ("flag"), 1.0f);
    // Of the duplicate keys b:1 and b:2, the later value is kept.
    EXPECT_FLOAT_EQ (parameters.at ("b"), 2.0f);
    EXPECT_EQ (result.document.payload.at ("n"), "5");
    EXPECT_EQ (result.document.tags, (std::vector<std::string> { "a", "7" }));
    EXPECT_EQ (result.document.author, "");
}

TEST (PresetJson, FailureKeepsWhatWasReadBeforeIt)
{
    // Reading stops at b: a is already stored and c is never read, so a partial document comes
    // back together with status 0.
    const auto result = presetFromJson (minimalJson ("\"parameters\":{\"a\":1,\"b\":\"inf\",\"c\":3}"), "tarn");
    EXPECT_EQ (result.status, 0);
    EXPECT_EQ (result.document.presetName, "P");
    EXPECT_EQ (result.document.parameters.size(), 1u);
    EXPECT_EQ (result.document.parameters.count ("a"), 1u);
}

class PresetFiles : public ::testing::Test
{
protected:
    // The folder must be created inside the temporary home before any test writes into it.
    void SetUp() override { ASSERT_TRUE (folder.createDirectory().wasOk()); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    static void writeBytes (const juce::File& target, const std::vector<uint8_t>& bytes)
    {
        target.replaceWithData (bytes.data(), bytes.size());
    }

    tarn::test::TemporaryHome home;
    const juce::File folder { juce::File (home.path().string()).getChildFile ("files") };
};

TEST_F (PresetFiles, SavedFilesLoadUnsigned)
{
    // The error starts non-empty to show that a successful save clears it.
    juce::String error ("stale");
    ASSERT_TRUE (savePresetFile (file ("a.ovn"), sampleDocument(), error));
    EXPECT_EQ (error, "");

    const auto result = loadPresetFile (file ("a.ovn"), "tarn");
    EXPECT_EQ (result.status, 1);
    EXPECT_EQ (result.error, "");
    // The saved file carries no signature, so the loader reports unsigned development and still
    // loads the document.
    EXPECT_EQ (result.signatureStatus, "Unsigned development");
    EXPECT_EQ (result.document, sampleDocument());
}

TEST_F (PresetFiles, FailedSavesReportTheCodecErrorAndKeepTheOldFile)
{
    const auto target = file ("keep.ovn");
    ASSERT_TRUE (target.replaceWithText ("old contents"));

    auto nonFinite = sampleDocument();
    nonFinite.parameters["tarn"] = std::numeric_limits<float>::quiet_NaN();

    auto tooLarge = sampleDocument();
    // 70000 characters in one value is the same length that the loader refuses as too large in
    // BadFilesGiveTheirTexts.
    tooLarge.payload["big"] = std::string (70000, 'x');

    struct Case
    {
        const char* name;
        PresetDocument document;
        const char* error;
    };

    // A document the codec cannot write gives the serialize text, while an oversized one gives the
    // envelope's size text.
    const Case cases[] = {
        { "non-finite parameter", nonFinite, "Could not serialize preset" },
        { "payload too large", tooLarge, "OVN payload is too large" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        juce::String error;
        EXPECT_FALSE (savePresetFile (target, testCase.document, error));
        EXPECT_EQ (error, testCase.error);
        EXPECT_EQ (target.loadFileAsString(), "old contents");
        // Exactly one entry must remain in the folder, so a failed save leaves no extra file
        // beside the target.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }

    juce::String error;
    // The parent folder does not exist, so the save fails with the file I/O text.
    EXPECT_FALSE (savePresetFile (file ("no-such-folder/x.ovn"), sampleDocument(), error));
    EXPECT_EQ (error, "OVN file I/O failed");
}

TEST_F (PresetFiles, BadFilesGiveTheirTexts)
{
    using tarn::test::EnvelopeBytes;
    // valid is sampleDocument's JSON; EnvelopeBytes wraps it, and each case changes the given
    // bytes or the payload.
    const std::string valid = presetToJson (sampleDocument()).toStdString();

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
        const char* signatureStatus;
    };

    // Faults in the envelope leave signatureStatus empty, while faults found after the envelope is
    // accepted report unsigned development; the unknown-key case reports the same text as both
    // error and status.
    const Case cases[] = {
        { "wrong magic", EnvelopeBytes (valid).withByte (0, 'X').bytes(), "Invalid OVN header", "" },
        { "wrong version", EnvelopeBytes (valid).withLe16 (6, 7).bytes(), "Unsupported OVN version", "" },
        { "truncated", EnvelopeBytes (valid).withPayloadLength (static_cast<uint32_t> (valid.size() + 1)).bytes(), "Truncated OVN file", "" },
        { "oversized", EnvelopeBytes (valid).withPayloadLength (70000).bytes(), "OVN payload is too large", "" },
        { "bad field", EnvelopeBytes (valid).withByte (13, 1).bytes(), "Invalid OVN field", "" },
        { "signed by an unknown key", EnvelopeBytes (valid).withByte (12, 1).withLe32 (8, 5).withLe32 (16, 9).withByte (64, 1).bytes(), "Unknown signing key", "Unknown signing key" },
        { "payload not JSON", EnvelopeBytes ("hello").bytes(), "Preset payload is not a JSON object", "Unsigned development" },
        { "payload with a NUL", EnvelopeBytes (valid + std::string (1, '\0') + "tail").bytes(), "Preset payload is not a JSON object", "Unsigned development" },
        { "payload with an escaped NUL", EnvelopeBytes (minimalJson ("\"presetName\":\"P\\u0000Q\"").toStdString()).bytes(), "Preset contains a NUL character", "Unsigned development" },
        { "payload not UTF-8", EnvelopeBytes ("{\"a\":\"\xff\xfe\"}").bytes(), "Preset payload is not a JSON object", "Unsigned development" },
        { "payload of another product", EnvelopeBytes (minimalJson ("\"productId\":\"x\"").toStdString()).bytes(), "Preset belongs to x, not tarn", "Unsigned development" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        const auto target = file ("bad.ovn");
        writeBytes (target, testCase.bytes);

        // The file loader and the in-memory loader get the same bytes and must agree on status,
        // error and signature text.
        for (const auto& result : { loadPresetFile (target, "tarn"),
                                    loadPresetData (testCase.bytes.data(), testCase.bytes.size(), "tarn") })
        {
            EXPECT_EQ (result.status, 0);
            EXPECT_EQ (result.error, testCase.error);
            EXPECT_EQ (result.signatureStatus, testCase.signatureStatus);
        }
    }

    // A missing file fails before any signature is read, so signatureStatus stays empty.
    const auto missing = loadPresetFile (file ("absent.ovn"), "tarn");
    EXPECT_EQ (missing.error, "OVN file I/O failed");
    EXPECT_EQ (missing.signatureStatus, "");
}

TEST (PresetTexts, EveryCodeHasItsText)
{
    // Envelope codes 0 to 8 have fixed texts, with 0 giving empty text; 9 and -1 both give the
    // fallback text.
    const std::pair<int, const char*> envelopeTexts[] = {
        { 0, "" },
        { 1, "Invalid OVN header" },
        { 2, "Unsupported OVN version" },
        { 3, "Truncated OVN file" },
        { 4, "OVN payload is too large" },
        { 5, "Invalid OVN JSON" },
        { 6, "OVN file I/O failed" },
        { 7, "Invalid OVN field" },
        { 8, "OVN contains a non-finite number" },
        { 9, "Unknown OVN error" },
        { -1, "Unknown OVN error" },
    };

    for (const auto& [code, text] : envelopeTexts)
        EXPECT_EQ (envelopeErrorText (code), text) << code;

    // Signature statuses 0 to 7 have their own texts; 8 and -3 both give the fallback text.
    const std::pair<int, const char*> signatureTexts[] = {
        { 0, "Unsigned development" },
        { 1, "Server signed" },
        { 2, "Session signed" },
        { 3, "Invalid signature" },
        { 4, "Signature format error" },
        { 5, "Unknown signing key" },
        { 6, "Unsupported signature version" },
        { 7, "Malformed signature" },
        { 8, "Unknown signature" },
        { -3, "Unknown signature" },
    };

    for (const auto& [status, text] : signatureTexts)
        EXPECT_EQ (signatureStatusText (status), text) << status;
}

} // namespace
