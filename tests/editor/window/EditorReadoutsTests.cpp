// The editor's text lines and header levels, as tables.
#include "EditorReadouts.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using orvane::dsp::AnalysisSnapshot;
using orvane::dsp::ChannelIdentity;
using orvane::dsp::EditorReadouts;
using orvane::dsp::HubStatus;

// Each side writes the larger of its two peaks, rounded to two decimals, and values over 1 are
// written as they are. For example, inputs 0.25 and 0.5 give IN 0.50, a CPU time of 12.345 gives
// 12.35, 0.996 rounds up to OUT 1.00 and 0.004 rounds down to CPU 0.00.
TEST (EditorReadouts, MeterLineWritesLinearPeaksAndCpuWithTwoDecimals)
{
    struct Case
    {
        float inLeft, inRight, outLeft, outRight, cpu;
        const char* expected;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, "IN 0.00   OUT 0.00   CPU 0.00 ms" },
        { 0.5f, 0.25f, 0.125f, 0.75f, 0.3f, "IN 0.50   OUT 0.75   CPU 0.30 ms" },
        { 0.25f, 0.5f, 1.5f, 1.5f, 12.345f, "IN 0.50   OUT 1.50   CPU 12.35 ms" },
        { 0.994f, 0.0f, 0.996f, 0.0f, 0.004f, "IN 0.99   OUT 1.00   CPU 0.00 ms" },
        { 2.0f, 31.999f, 0.0f, 0.01f, 1.0f, "IN 32.00   OUT 0.01   CPU 1.00 ms" },
    };

    for (const auto& c : cases)
    {
        AnalysisSnapshot snapshot;
        snapshot.inputPeakLeft = c.inLeft;
        snapshot.inputPeakRight = c.inRight;
        snapshot.outputPeakLeft = c.outLeft;
        snapshot.outputPeakRight = c.outRight;
        snapshot.cpuMilliseconds = c.cpu;
        EXPECT_EQ (EditorReadouts::meterLine (snapshot), c.expected);
    }
}

TEST (EditorReadouts, EqualPeaksReadTheLeftValue)
{
    // -0 and +0 compare equal: the left one is written.
    AnalysisSnapshot snapshot;
    snapshot.inputPeakLeft = 0.0f;
    snapshot.inputPeakRight = -0.0f;
    snapshot.outputPeakLeft = 0.5f;
    snapshot.outputPeakRight = 0.5f;
    EXPECT_EQ (EditorReadouts::meterLine (snapshot), "IN 0.00   OUT 0.50   CPU 0.00 ms");
}

TEST (EditorReadouts, HeaderLevelIsThePeakNeverBelowZero)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // Negative peaks and NaN read 0, and anything from 0 up passes unchanged, so 1.5 stays 1.5
    // with no upper limit. EXPECT_EQ can never match a NaN result, so the NaN row also proves NaN
    // is replaced.
    const std::pair<float, float> cases[] = { { 0.5f, 0.5f }, { 0.0f, 0.0f }, { -0.25f, 0.0f }, { 1.5f, 1.5f }, { nan, 0.0f } };

    for (const auto& [peak, expected] : cases)
        EXPECT_EQ (EditorReadouts::headerLevel (peak), expected) << peak;
}

TEST (EditorReadouts, StatusLineFollowsTheHubStatus)
{
    // Only the third identity field shows in the line, as the number after Runtime.
    ChannelIdentity identity { "tarn", "1.0.0", "2.4.1" };

    struct Case
    {
        bool connected, update;
        const char* latest;
        const char* announcement;
        const char* expected;
    };
    // An update adds its version followed by available, and a non-empty announcement comes after
    // that; the parts are joined by two spaces, a bar and two spaces.
    const Case cases[] = {
        { false, false, "", "", "Runtime 2.4.1  |  Offline ready" },
        { true, false, "", "", "Runtime 2.4.1  |  Hub connected" },
        { true, true, "1.2.0", "", "Runtime 2.4.1  |  Hub connected  |  1.2.0 available" },
        { true, false, "1.2.0", "Winter sale", "Runtime 2.4.1  |  Hub connected  |  Winter sale" },
        { true, true, "1.2.0", "Winter sale", "Runtime 2.4.1  |  Hub connected  |  1.2.0 available  |  Winter sale" },
    };

    for (const auto& c : cases)
    {
        HubStatus status;
        status.hubConnected = c.connected;
        status.updateAvailable = c.update;
        status.latestVersion = c.latest;
        status.announcement = c.announcement;
        EXPECT_EQ (EditorReadouts::statusLine (status, identity), c.expected);
    }
}

TEST (EditorReadouts, ProductLineAndPresetText)
{
    EXPECT_EQ (EditorReadouts::productLine ("1.0.0", "Vector fallback"), "1.0.0  |  Vector fallback  |  OVN presets");

    // An index of -1 reads Edited whatever the name; any other index shows the name as given, even
    // an empty one.
    EXPECT_EQ (EditorReadouts::presetText (-1, "Warm Room"), "Edited");
    EXPECT_EQ (EditorReadouts::presetText (0, "Warm Room"), "Warm Room");
    EXPECT_EQ (EditorReadouts::presetText (4, ""), "");
}

} // namespace
