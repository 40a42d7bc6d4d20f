/*
 * Races the session log's non-blocking tryLog on an audio-like thread against log, flush and
 * getSessionJson on a control thread. After that it checks the ring and, once the log is
 * destroyed, the last-session file. tryLog may drop events, so audio details are only checked for
 * their form, while blocking log calls must stay consecutive. Every snapshot taken during the race
 * must parse as a JSON object.
 */
#include "ServicesTestSupport.h"

#include "OrvaneSessionLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace orvane::dsp;
using namespace tarn::test;

namespace
{

TEST (SessionLogConcurrencyTest, AudioThreadTryLogRacesControlThreadLogAndFlush)
{
    TemporaryHome home;
    constexpr int controlEvents = 2000;

    {
        OrvaneSessionLog log (tarnDescriptor());
        std::atomic<bool> controlDone { false };
        std::atomic<int> audioAttempts { 0 };

        std::thread audio ([&] {
            char detail[64];

            // The audio thread keeps trying until every control event is in, so both threads
            // overlap for the whole run.
            while (! controlDone.load())
            {
                const int n = audioAttempts.fetch_add (1) + 1;
                std::snprintf (detail, sizeof (detail), "Non-finite output sanitized, event %d", n);
                log.tryLog (SessionEventType::dspAnomaly, detail);
            }
        });

        std::thread control ([&] {
            for (int i = 0; i < controlEvents; ++i)
            {
                log.log (SessionEventType::preset, "load " + juce::String (i));

                // Flushes every 50 events and parses a snapshot every 25, so writes and reads
                // interleave with tryLog.
                if (i % 50 == 0)
                    log.flush();

                if (i % 25 == 0)
                {
                    EXPECT_TRUE (juce::JSON::parse (log.getSessionJson()).isObject());
                }
            }

            controlDone = true;
        });

        control.join();
        audio.join();

        EXPECT_GT (audioAttempts.load(), 0);

        // Blocking logs are never lost: those still in the ring are consecutive.
        const auto events = *juce::JSON::parse (log.getSessionJson()).getProperty ("events", {}).getArray();
        // 2000 control events far exceed the ring, so it is full.
        ASSERT_EQ (events.size(), OrvaneSessionLog::sessionEventCapacity);

        int previousControl = -1;

        for (const auto& event : events)
        {
            const auto detail = event.getProperty ("detail", {}).toString();

            if (detail.startsWith ("load "))
            {
                const int n = detail.fromFirstOccurrenceOf ("load ", false, false).getIntValue();
                // A gap between two load events in the ring would mean a blocking log was lost.
                EXPECT_TRUE (previousControl < 0 || n == previousControl + 1) << previousControl << " then " << n;
                previousControl = n;
            }
            else
            {
                EXPECT_TRUE (detail.startsWith ("Non-finite output sanitized, event ")) << detail;
            }
        }
    }

    const auto last = parseJson (readBytes (diagnosticsFolder (home) / "last-session.json"));
    const auto* events = last.getProperty ("events", {}).getArray();
    ASSERT_NE (events, nullptr);
    // Leaving the block destroyed the log, which wrote last-session.json with session_end as its
    // last event.
    EXPECT_EQ (events->getLast().getProperty ("type", {}).toString(), "session_end");
}

} // namespace
