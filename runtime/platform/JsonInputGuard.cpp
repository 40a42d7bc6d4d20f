#include "JsonInputGuard.h"

#include <limits>

namespace orvane::dsp
{

namespace
{
// Our JSON files are at most two levels deep; numbers are written with at most 17 significant digits.
constexpr int maximumDepth = 32;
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

} // namespace orvane::dsp
