#include "JsonReader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <locale.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace orvane::dsp
{

namespace
{
// Iterative parsing keeps the parser's own stack on the heap. Numbers come as their text and
// are converted here with the C library, which rounds correctly (RapidJSON's own full-precision
// conversion has undefined behaviour on some zero significands).
constexpr unsigned parseFlags = rapidjson::kParseIterativeFlag
    | rapidjson::kParseValidateEncodingFlag
    | rapidjson::kParseNumbersAsStringsFlag;

double toDouble (const std::string& text) noexcept
{
    static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", static_cast<locale_t> (nullptr));
    return strtod_l (text.c_str(), nullptr, cLocale);
}

// Builds the var tree from the parser's events with an explicit stack of open containers.
class VarBuilder
{
public:
    bool Null() { return add (juce::var()); }
    bool Bool (bool b) { return add (juce::var (b)); }

    // Only the raw form arrives with the flags above.
    bool Int (int) { return false; }
    bool Uint (unsigned) { return false; }
    bool Int64 (int64_t) { return false; }
    bool Uint64 (uint64_t) { return false; }
    bool Double (double) { return false; }

    // As JUCE's parser: a fraction or an exponent makes a double; an integer beyond 64 bits
    // (which JUCE let overflow) becomes a double too.
    bool RawNumber (const char* text, rapidjson::SizeType length, bool)
    {
        const std::string number (text, length);

        if (number.find_first_of (".eE") != std::string::npos)
            return add (juce::var (toDouble (number)));

        int64_t value = 0;
        const auto [end, error] = std::from_chars (number.data(), number.data() + number.size(), value);

        if (error != std::errc() || end != number.data() + number.size())
            return add (juce::var (toDouble (number)));

        return integer (value);
    }

    bool String (const char* text, rapidjson::SizeType length, bool)
    {
        if (! isScalarValues (text, length) || holdsNul (text, length))
            return false;

        return add (juce::var (juce::String::fromUTF8 (text, static_cast<int> (length))));
    }

    bool Key (const char* text, rapidjson::SizeType length, bool)
    {
        // An empty name is not a valid juce::Identifier.
        if (length == 0 || ! isScalarValues (text, length) || holdsNul (text, length))
            return false;

        pendingKey = juce::Identifier (juce::String::fromUTF8 (text, static_cast<int> (length)));
        return true;
    }

    bool StartObject() { return open (juce::var (new juce::DynamicObject())); }
    bool StartArray() { return open (juce::var (juce::Array<juce::var>())); }
    bool EndObject (rapidjson::SizeType) { return close(); }
    bool EndArray (rapidjson::SizeType) { return close(); }

    juce::var takeResult() { return std::move (root); }

    bool refusedNul() const noexcept { return sawNul; }

private:
    struct Open
    {
        juce::var container;
        juce::Identifier key; // where the container goes in its parent object
        int members = 0;
    };

    // JUCE's parser: a magnitude below 2^31 is an int, anything larger an int64.
    bool integer (int64_t value)
    {
        const auto magnitude = value < 0 ? -static_cast<uint64_t> (value) : static_cast<uint64_t> (value);

        if (magnitude < (uint64_t { 1 } << 31))
            return add (juce::var (static_cast<int> (value)));

        return add (juce::var (static_cast<juce::int64> (value)));
    }

    // Surrogate code points never stand alone in valid text: the parser lets an escaped lone
    // low surrogate through as its three-byte form, so it is refused here.
    static bool isScalarValues (const char* text, rapidjson::SizeType length) noexcept
    {
        for (rapidjson::SizeType i = 0; i + 1 < length; ++i)
            if (static_cast<unsigned char> (text[i]) == 0xed && static_cast<unsigned char> (text[i + 1]) >= 0xa0)
                return false;

        return true;
    }

    // The parser hands over the decoded text with its length, so an escaped U+0000 arrives
    // as a zero byte inside it.
    bool holdsNul (const char* text, rapidjson::SizeType length) noexcept
    {
        if (std::memchr (text, 0, length) != nullptr)
            sawNul = true;

        return sawNul;
    }

    bool add (juce::var value)
    {
        if (stack.empty())
        {
            root = std::move (value);
            return true;
        }

        auto& top = stack.back();

        if (++top.members > JsonReader::maximumMembersPerContainer)
            return false;

        if (auto* object = top.container.getDynamicObject())
            object->setProperty (pendingKey, std::move (value));
        else
            top.container.getArray()->add (std::move (value));

        return true;
    }

    bool open (juce::var container)
    {
        if (static_cast<int> (stack.size()) >= JsonReader::maximumDepth)
            return false;

        stack.push_back ({ std::move (container), pendingKey, 0 });
        return true;
    }

    bool close()
    {
        auto finished = std::move (stack.back());
        stack.pop_back();
        pendingKey = finished.key;
        return add (std::move (finished.container));
    }

    std::vector<Open> stack;
    juce::Identifier pendingKey;
    juce::var root;
    bool sawNul = false;
};
} // namespace

bool JsonReader::parse (std::string_view utf8, juce::var& result, Refusal* refusal)
{
    if (refusal != nullptr)
        *refusal = Refusal::invalid;

    // The parser takes a zero byte for the end of its input and would accept whatever follows
    // one; no JSON holds it unescaped.
    if (utf8.find ('\0') != std::string_view::npos)
        return false;

    // JUCE's writer escapes BEL as "\a", which strict JSON lacks; files written that way read
    // back as they did with JUCE's parser.
    std::string translated;

    if (utf8.find ("\\a") != std::string_view::npos)
    {
        translated.reserve (utf8.size() + 64);

        for (std::size_t i = 0; i < utf8.size(); ++i)
        {
            translated += utf8[i];

            if (utf8[i] == '\\' && i + 1 < utf8.size())
            {
                if (utf8[++i] == 'a')
                    translated += "u0007";
                else
                    translated += utf8[i];
            }
        }

        utf8 = translated;
    }

    rapidjson::MemoryStream bytes (utf8.data(), utf8.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input (bytes);
    rapidjson::Reader reader;
    VarBuilder builder;

    if (reader.Parse<parseFlags> (input, builder).IsError())
    {
        if (refusal != nullptr && builder.refusedNul())
            *refusal = Refusal::nulCharacter;

        return false;
    }

    if (refusal != nullptr)
        *refusal = Refusal::none;

    result = builder.takeResult();
    return true;
}

} // namespace orvane::dsp
