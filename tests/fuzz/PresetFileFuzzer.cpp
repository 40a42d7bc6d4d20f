// libFuzzer target: bytes as a preset file and as preset JSON.
#include "FuzzEntries.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto failure = tarn::test::fuzzPresetFile (data, size);

    if (! failure.empty())
    {
        std::fprintf (stderr, "preset file: %s\n", failure.c_str());
        std::abort();
    }

    return 0;
}
