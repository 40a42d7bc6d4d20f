/*
 * Checks JSON text in one pass without parsing it, and joins escaped surrogate pairs into UTF-8.
 * The check tracks three things character by character: whether the scan is inside a string, how
 * deep the open brackets go, and how long the current run of digits is. Either limit being passed
 * rejects the text. The join copies text through unchanged except for well-formed escape pairs,
 * which it rewrites as four UTF-8 bytes.
 */
#include "JsonInputGuard.h"

#include <limits>

namespace orvane::dsp
{

namespace
{
// Our JSON files are at most two levels deep; numbers are written with at most 17 significant digits.
constexpr int maximumDepth = 32;
// Eighteen decimal digits always fit a 64-bit integer, and nine always fit a 32-bit int.
constexpr int maximumIntegerDigits = 18;
constexpr int maximumExponentDigits = 9;
} // namespace

bool jsonTextIsSafeToParse (std::string_view text) noexcept
{
    int depth = 0;
    int digitRun = 0;
    int digitLimit = 0;
    bool inString = false;
    bool escaped = false;
    char previous = 0;
    char beforePrevious = 0;

    for (const char c : text)
    {
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c >= '0' && c <= '9')
        {
            // The limit is chosen at a run's first digit from the two characters before it. In
            // "1e+25", the '2' follows '+' after 'e', so the exponent limit of 9 applies. Digits
            // after '.' are fraction digits and get no limit.
            if (digitRun == 0)
            {
                const auto exponent = previous == 'e' || previous == 'E'
                                   || ((previous == '+' || previous == '-') && (beforePrevious == 'e' || beforePrevious == 'E'));
                digitLimit = exponent ? maximumExponentDigits
                           : previous == '.' ? std::numeric_limits<int>::max()
                           : maximumIntegerDigits;
            }

            if (++digitRun > digitLimit)
                return false;
        }
        else
        {
            // Any character other than a digit ends a digit run, so the next digit starts a new
            // run with its own limit.
            digitRun = 0;

            if (c == '"')
                inString = true;
            else if (c == '{' || c == '[')
            {
                if (++depth > maximumDepth)
                    return false;
            }
            else if (c == '}' || c == ']')
                --depth;
        }

        beforePrevious = previous;
        previous = c;
    }

    return true;
}

namespace
{
// The code unit of a "\uXXXX" escape starting at text[at], or -1.
int escapedCodeUnit (std::string_view text, std::size_t at) noexcept
{
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;

    int unit = 0;

    for (std::size_t i = at + 2; i < at + 6; ++i)
    {
        const auto c = text[i];
        int digit = -1;

        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;

        if (digit < 0)
            return -1;

        unit = unit * 16 + digit;
    }

    return unit;
}
} // namespace

std::string joinEscapedSurrogatePairs (std::string_view json)
{
    std::string out;
    out.reserve (json.size());

    for (std::size_t i = 0; i < json.size();)
    {
        if (json[i] != '\\')
        {
            out += json[i++];
            continue;
        }

        const auto high = escapedCodeUnit (json, i);
        const auto low = escapedCodeUnit (json, i + 6);

        if (high >= 0xd800 && high <= 0xdbff && low >= 0xdc00 && low <= 0xdfff)
        {
            const auto codePoint = 0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00);
            out += static_cast<char> (0xf0 | (codePoint >> 18));
            out += static_cast<char> (0x80 | ((codePoint >> 12) & 0x3f));
            out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (codePoint & 0x3f));
            i += 12;
            continue;
        }

        // Any other escape is copied whole, so an escaped backslash never starts a new one.
        out += json[i++];

        if (i < json.size())
            out += json[i++];
    }

    return out;
}

} // namespace orvane::dsp
