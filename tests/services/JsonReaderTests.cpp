// The reader for JSON from outside: the values JUCE's parser gave for every file this system
// writes, bounded depth and size without recursion, and whole characters outside the Basic
// Multilingual Plane.
#include "JsonReader.h"

#include <gtest/gtest.h>

#include <string>

using orvane::dsp::JsonReader;

namespace
{

// Parses through JsonReader and records a non-fatal failure that quotes only the first 200
// characters, so inputs tens of thousands of characters long don't flood the log. The result is
// returned either way, so later checks still run.
juce::var read (const std::string& text)
{
    juce::var result;
    EXPECT_TRUE (JsonReader::parse (text, result)) << text.substr (0, 200);
    return result;
}

// True only when parse fails and the output still holds its "untouched" sentinel. A reader that
// fails after writing a partial value therefore does not count as refusing.
bool refuses (const std::string& text)
{
    // A void sentinel would look the same as a value the reader cleared, so a string sentinel is
    // used.
    juce::var result ("untouched");
    const bool refused = ! JsonReader::parse (text, result);
    return refused && result == juce::var ("untouched");
}

// Same types, values and key order, all the way down.
::testing::AssertionResult sameVar (const juce::var& a, const juce::var& b, const juce::String& where = "$")
{
    // Numbers each var kind so that an int and an int64, or an int and a double, count as
    // different even where the values compare equal; 8 takes every other kind.
    const auto typeOf = [] (const juce::var& v) {
        return v.isVoid() ? 0 : v.isBool()    ? 1
            : v.isInt()                       ? 2
            : v.isInt64()                     ? 3
            : v.isDouble()                    ? 4
            : v.isString()                    ? 5
            : v.isArray()                     ? 6
            : v.getDynamicObject() != nullptr ? 7
                                              : 8;
    };

    // Types are compared first, so the branches below may use b.getArray() and
    // b.getDynamicObject() without null checks once a has that shape.
    if (typeOf (a) != typeOf (b))
        return ::testing::AssertionFailure() << where << ": types " << typeOf (a) << " and " << typeOf (b);

    if (const auto* array = a.getArray())
    {
        if (array->size() != b.getArray()->size())
            return ::testing::AssertionFailure() << where << ": array sizes differ";

        // Each recursion extends the path, for example "$" to "$.events" to "$.events[1]", so a
        // failure names the first spot that differs.
        for (int i = 0; i < array->size(); ++i)
            if (auto inner = sameVar (array->getReference (i), b.getArray()->getReference (i), where + "[" + juce::String (i) + "]"); ! inner)
                return inner;

        return ::testing::AssertionSuccess();
    }

    if (auto* object = a.getDynamicObject())
    {
        // Members are compared by index, which checks key order as well as names: {"a":1,"b":2}
        // and {"b":2,"a":1} differ here.
        const auto& left = object->getProperties();
        const auto& right = b.getDynamicObject()->getProperties();

        if (left.size() != right.size())
            return ::testing::AssertionFailure() << where << ": member counts differ";

        for (int i = 0; i < left.size(); ++i)
        {
            if (left.getName (i) != right.getName (i))
                return ::testing::AssertionFailure() << where << ": key " << i << " is " << left.getName (i).toString()
                                                     << " and " << right.getName (i).toString();

            if (auto inner = sameVar (*left.getVarPointerAt (i), *right.getVarPointerAt (i), where + "." + left.getName (i).toString()); ! inner)
                return inner;
        }

        return ::testing::AssertionSuccess();
    }

    // Strings are compared through their UTF-8 bytes; other scalars use var's own equality.
    if (a.isString() ? a.toString().toStdString() != b.toString().toStdString() : a != b)
        return ::testing::AssertionFailure() << where << ": " << a.toString() << " and " << b.toString();

    return ::testing::AssertionSuccess();
}

// Builds an object whose members keep the order given. The var takes the new DynamicObject before
// any property is set, and the object is returned through that var.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();
    const juce::var result (o);

    for (const auto& [key, value] : members)
        o->setProperty (key, value);

    return result;
}

} // namespace

TEST (JsonReader, ReadsWhatThisSystemWritesAsJucesParserDid)
{
    // Decodes the literal's bytes as UTF-8 rather than handing non-ASCII bytes to var's plain char
    // constructor.
    const auto text = [] (const char* utf8) { return juce::var (juce::String::fromUTF8 (utf8)); };

    // A preset, the privacy file, the discovery file and a session file, with every value kind they hold.
    const juce::var written[] = {
        object ({ { "author", text ("Orvane DSP") }, { "documentType", "preset" }, { "parameters", object ({ { "body", 0.3333333432674408 }, { "bodyFrequency", 180.0 }, { "lowCut", -0.0 }, { "outputTrim", -1.2000000476837158 }, { "tiny", 1.0e-30 } }) }, { "payload", object ({ { "dspTopology", "x" }, { "note", text ("caf\xc3\xa9 \t \"q\" \\ / \x01 \x07 end") } }) }, { "presetName", "Wide" }, { "productId", "tarn" }, { "productVersion", "1.0.0" }, { "schemaVersion", 1 }, { "tags", juce::Array<juce::var> { "a", "b" } } }),
        object ({ { "anonymousTelemetry", false }, { "announcements", true }, { "localHubCommunication", true }, { "productDiscovery", false }, { "shareCrashReports", true }, { "schemaVersion", 1 } }),
        object ({ { "platformRuntime", "1.1.1" }, { "product", "tarn" }, { "schemaVersion", 1 }, { "version", "1.0.0" } }),
        object ({ { "schemaVersion", 1 }, { "productId", "tarn" }, { "events", juce::Array<juce::var> { object ({ { "time", juce::int64 { 1765500000123 } }, { "type", "session_start" }, { "detail", "1.0.0" } }), object ({ { "time", juce::int64 { 2147483647 } }, { "type", "error" }, { "detail", -2147483647 } }) } } }),
    };

    // Each value is written by JUCE on one line with up to 15 decimal places. Our reading must
    // match JUCE's parse type for type. Writing it again must give the same text byte for byte,
    // which also pins key order and number formatting.
    for (const auto& value : written)
    {
        const auto json = juce::JSON::toString (value, true, 15);
        SCOPED_TRACE (json.toStdString());
        const auto ours = read (json.toStdString());
        EXPECT_TRUE (sameVar (ours, juce::JSON::parse (json)));
        EXPECT_EQ (juce::JSON::toString (ours, true, 15), json);
    }

    // Integers as JUCE's parser typed them; a repeated key replaces the value in place.
    EXPECT_TRUE (sameVar (read ("[2147483647,-2147483647,2147483648,-2147483648,9223372036854775807,1.0,1e2,-0.5]"),
                          juce::JSON::parse ("[2147483647,-2147483647,2147483648,-2147483648,9223372036854775807,1.0,1e2,-0.5]")));
    // The repeated "a" keeps its first position but takes the last value, so the expected object
    // is a = 3 followed by b = 2.
    EXPECT_TRUE (sameVar (read ("{\"a\":1,\"b\":2,\"a\":3}"), object ({ { "a", 3 }, { "b", 2 } })));
}

TEST (JsonReader, SurrogatePairsAreOneCharacterAndLoneHalvesAreRefused)
{
    // An escaped pair, in lower or upper case hex, must become one four-byte UTF-8 character, not
    // two separately encoded halves.
    EXPECT_EQ (read ("\"Kick \\ud83e\\udd41\"").toString().toStdString(), "Kick \xf0\x9f\xa5\x81");
    EXPECT_EQ (read ("\"\\uD834\\uDD1E\"").toString().toStdString(), "\xf0\x9d\x84\x9e");
    // Raw UTF-8 for such a character passes through unchanged.
    EXPECT_EQ (read ("\"\xf0\x9f\x8c\x8a\"").toString().toStdString(), "\xf0\x9f\x8c\x8a");

    // What JUCE writes for a character outside the plane reads back byte for byte.
    const auto drum = juce::var (juce::String::fromUTF8 ("\xf0\x9f\xa5\x81"));
    // JUCE's writer output is fed straight back, so whatever form it uses for the character must
    // read back as the same four bytes.
    EXPECT_EQ (read (juce::JSON::toString (drum).toStdString()).toString().toStdString(), "\xf0\x9f\xa5\x81");

    // The escaped cases are a lone half, a half followed by an ordinary escape, a pair in reversed
    // order, and a half inside a key. The raw-byte cases are malformed UTF-8 that must be refused
    // just the same.
    for (const auto* lone : { "\"\\ud83e\"", "\"\\udd41\"", "\"\\ud83e\\u0041\"", "\"\\udd41\\ud83e\"", "{\"\\udd41\":1}",
                              "\"\xed\xa0\xbd\"", "\"\xff\"", "\"\xc0\xaf\"" })
        EXPECT_TRUE (refuses (lone)) << lone;
}

TEST (JsonReader, RefusesUPlus0000InKeysAndStringsAndSaysSo)
{
    // A juce::String ends at U+0000, so what follows it would vanish and keys that differ only
    // after it would collide; such text is refused whole, wherever it sits.
    for (const auto* text : { "\"\\u0000\"", "\"ab\\u0000\"", "[\"x\\u0000y\"]", "{\"\\u0000\":1}", "{\"a\\u0000b\":1,\"a\\u0000c\":2}",
                              "{\"k\":{\"deep\":[\"\\u0000\"]}}", "{\"a\":\"\\u0000\"" })
    {
        // The result starts as "untouched" and the reason as none, so each case proves that parse
        // writes the reason and leaves the result alone. The last text also lacks its closing
        // brace, yet the expected reason is still nulCharacter.
        juce::var result ("untouched");
        auto refusal = JsonReader::Refusal::none;
        EXPECT_FALSE (JsonReader::parse (text, result, &refusal)) << text;
        EXPECT_EQ (refusal, JsonReader::Refusal::nulCharacter) << text;
        EXPECT_EQ (result, juce::var ("untouched")) << text;
    }

    // Other faults keep their own reason; a raw zero byte is no JSON at all.
    for (const auto& text : { std::string ("{\"a\":}"), std::string ("\"a\0b\"", 5) })
    {
        // The std::string built with length 5 keeps the raw zero byte inside the quotes; a
        // char-pointer literal would end at it.
        juce::var result;
        auto refusal = JsonReader::Refusal::none;
        EXPECT_FALSE (JsonReader::parse (text, result, &refusal));
        EXPECT_EQ (refusal, JsonReader::Refusal::invalid);
    }

    // An escaped backslash before "u0000" is text, and other control characters are kept.
    auto refusal = JsonReader::Refusal::invalid;
    juce::var result;
    ASSERT_TRUE (JsonReader::parse ("[\"\\\\u0000\",\"\\u0001\"]", result, &refusal));
    EXPECT_EQ (refusal, JsonReader::Refusal::none);
    EXPECT_EQ (result[0].toString(), "\\u0000");
    EXPECT_EQ (result[1].toString(), juce::String::charToString (1));
}

TEST (JsonReader, RefusesWhatIsNotOneBoundedJsonValue)
{
    // nested(n) is n opening then n closing brackets, e.g. nested(3) is "[[[]]]".
    const auto nested = [] (int depth) { return std::string (static_cast<std::size_t> (depth), '[') + std::string (static_cast<std::size_t> (depth), ']'); };
    std::string manyMembers = "{";

    // Runs maximumMembersPerContainer + 1 times, giving one member over the limit. The keys k0,
    // k1, … are distinct, because a repeated key would replace in place and not add to the count.
    for (int i = 0; i <= JsonReader::maximumMembersPerContainer; ++i)
        manyMembers.append (i > 0 ? ",\"k" : "\"k").append (std::to_string (i)).append ("\":0");

    std::string manyElements = "[";

    // With the final "0" below this makes maximumMembersPerContainer + 2 elements.
    for (int i = 0; i <= JsonReader::maximumMembersPerContainer; ++i)
        manyElements += "0,";

    manyElements += "0]";

    // Each case pairs a label for the failure message with text that must be refused. The first
    // two hide 65000 unclosed brackets behind an invalid token, and "deep arrays" nests 100000
    // levels.
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        { "single quotes a bracket count missed", "{\"x\":['\"'," + std::string (65000, '[') + "}" },
        { "a minus before brackets", "{\"x\":-[[[" + std::string (65000, '[') + "}" },
        { "deep arrays", nested (100000) },
        { "one level too deep", nested (JsonReader::maximumDepth + 1) },
        { "too many members", manyMembers + "}" },
        { "too many elements", manyElements },
        { "number beyond double", "[1e400]" },
        { "trailing text", "{} x" },
        { "two values", "{}{}" },
        { "a zero byte after the value", std::string ("{\"a\":1}\0{\"b\":2}", 15) },
        { "a zero byte before the value", std::string ("\0{}", 3) },
        { "empty", "" },
        { "empty key", "{\"\":1}" },
        { "unquoted key", "{a:1}" },
        { "single-quoted text", "['a']" },
        { "undefined", "[undefined]" },
        { "bad escape", "[\"\\q\"]" },
        { "cut text", "[\"abc" },
    };

    // refuses also demands that the output stays untouched for every case, including the long
    // ones.
    for (const auto& c : cases)
        EXPECT_TRUE (refuses (c.text)) << c.name;

    // Exactly maximumDepth is accepted while maximumDepth + 1 is refused above, which pins the
    // bound.
    EXPECT_TRUE (read (nested (JsonReader::maximumDepth)).isArray());
    // A leading byte order mark is skipped rather than refused.
    EXPECT_TRUE (read ("\xef\xbb\xbf{\"bom\":true}").getDynamicObject() != nullptr);
}
