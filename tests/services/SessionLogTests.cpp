/*
 * Tests OrvaneSessionLog in a temporary home. Each log writes its events to its own locked
 * session-pid-id.live file in the product's Diagnostics folder, flushes on a timer and on demand,
 * and on a clean end turns that file into last-session.json. Construction also recovers live files
 * nobody holds as pending crash reports, caps how many wait, records drops in a file of their own
 * and removes old temporaries of killed writes. The tests plant files before construction and
 * inspect the folder afterwards, following that lifecycle.
 */
#include "ServicesTestSupport.h"

#include "AllocationCounter.h"
#include "FileLock.h"
#include "JsonReader.h"
#include "MessageLoop.h"
#include "OrvaneSessionLog.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>

using namespace orvane::dsp;
using namespace tarn::test;

namespace
{

class SessionLogTest : public ::testing::Test
{
protected:
    TemporaryHome home;

    std::filesystem::path diagnostics() const { return diagnosticsFolder (home); }

    // Fails the test unless exactly one live file exists, and otherwise returns an empty path so
    // that reading it yields nothing.
    std::filesystem::path onlyLiveFile() const
    {
        const auto names = liveFileNames (diagnostics());
        EXPECT_EQ (names.size(), 1u);
        return names.empty() ? std::filesystem::path() : diagnostics() / names.front();
    }

    // Flags content that is not a JSON object, and returns its events array or an empty one.
    juce::Array<juce::var> eventsIn (const std::string& json) const
    {
        const auto parsed = parseJson (json);
        EXPECT_NE (parsed.getDynamicObject(), nullptr) << json;

        if (const auto* events = parsed.getProperty ("events", {}).getArray())
            return *events;

        return {};
    }

    static juce::String detailOf (const juce::var& event) { return event.getProperty ("detail", {}).toString(); }
    static juce::String typeOf (const juce::var& event) { return event.getProperty ("type", {}).toString(); }
};

TEST_F (SessionLogTest, FreshSessionWritesOneStartEventWithExactLayout)
{
    OrvaneSessionLog log (tarnDescriptor());

    const auto live = onlyLiveFile();
    const auto name = live.filename().string();
    // The name is session-, this process id, a dash, eight lowercase hex characters, then .live.
    const auto prefix = "session-" + std::to_string (::getpid()) + "-";
    ASSERT_EQ (name.rfind (prefix, 0), 0u) << name;
    // Eight hex characters plus the five of .live.
    ASSERT_EQ (name.size(), prefix.size() + 8 + 5) << name;
    EXPECT_TRUE (juce::String (name.substr (prefix.size(), 8)).containsOnly ("0123456789abcdef")) << name;

    const auto json = readBytes (live);
    const std::string expectedStart = "{\"schemaVersion\":1,\"productId\":\"tarn\",\"productVersion\":\"1.0.0\"";
    // The header's length is pinned so that any change to it is caught here.
    ASSERT_EQ (expectedStart.size(), 62u);
    EXPECT_EQ (json.rfind (expectedStart + ",\"events\":[{\"time\":", 0), 0u) << json;
    EXPECT_EQ (json.substr (json.size() - 2), "]}");
    // The file is compact: no spaces or line breaks anywhere.
    EXPECT_EQ (json.find_first_of (" \r\n"), std::string::npos) << json;

    const auto events = eventsIn (json);
    ASSERT_EQ (events.size(), 1);
    EXPECT_EQ (typeOf (events[0]), "session_start");
    EXPECT_EQ (detailOf (events[0]), "1.0.0");

    const auto time = static_cast<juce::int64> (events[0].getProperty ("time", 0));
    // Within a minute of now, allowing for a slow machine.
    EXPECT_NEAR (static_cast<double> (time), static_cast<double> (juce::Time::currentTimeMillis()), 60000.0);

    // Construction already flushed, so the file equals the in-memory session.
    EXPECT_EQ (log.getSessionJson().toStdString(), json);
    EXPECT_EQ (log.getPendingCrashFile(), toFile (diagnostics() / "pending-crash.json"));
    EXPECT_EQ (log.getDiagnosticsDirectory(), toFile (diagnostics()));
}

TEST_F (SessionLogTest, RingKeepsTheLatestNinetySixEventsOldestFirst)
{
    OrvaneSessionLog log (tarnDescriptor()); // event 1: session_start

    for (int i = 2; i <= 100; ++i)
        log.log (SessionEventType::preset, "event " + juce::String (i));

    log.flush();
    const auto events = eventsIn (readBytes (onlyLiveFile()));

    // 100 events into a ring of 96: session_start and events 2 to 4 fall out, leaving event 5 to
    // event 100 oldest first.
    ASSERT_EQ (events.size(), 96);
    EXPECT_EQ (detailOf (events.getFirst()), "event 5");
    EXPECT_EQ (detailOf (events.getLast()), "event 100");

    for (int i = 0; i < events.size(); ++i)
        EXPECT_EQ (detailOf (events[i]), "event " + juce::String (i + 5));
}

TEST_F (SessionLogTest, EventTypesAreNamedAndUnknownTypesKeptAsUnknown)
{
    const struct
    {
        int type;
        const char* name;
    } cases[] = {
        { 0, "session_start" },
        { 1, "session_end" },
        { 2, "host" },
        { 3, "preset" },
        { 4, "parameter" },
        { 5, "dsp_anomaly" },
        { 6, "error" },
        { 9, "unknown" },
        { -1, "unknown" },
    };

    OrvaneSessionLog log (tarnDescriptor());

    for (const auto& c : cases)
        log.log (c.type, "x");

    const auto events = eventsIn (log.getSessionJson().toStdString());
    // One session_start plus one event per case; values outside 0 to 6, including -1, are named
    // unknown.
    ASSERT_EQ (events.size(), 1 + static_cast<int> (std::size (cases)));

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (typeOf (events[static_cast<int> (i) + 1]), cases[i].name) << cases[i].type;
}

TEST_F (SessionLogTest, DetailsAreCutToTheirFirst160Characters)
{
    const juce::String ascii = juce::String::repeatedString ("a", 200);
    // The cut counts characters, not bytes: 200 two-byte, four-byte and mixed characters each keep
    // only their first 160.
    const juce::String accented = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 200);
    const juce::String emoji = juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8c\x8a"), 200);
    const juce::String mixed = juce::String::repeatedString (juce::String::fromUTF8 ("ab\xe2\x82\xac\xf0\x9f\x8c\x8a"), 50);

    OrvaneSessionLog log (tarnDescriptor());

    for (const auto& detail : { ascii, accented, emoji, mixed })
    {
        log.log (SessionEventType::host, detail);
        // tryLog takes raw UTF-8 bytes and must cut at the same character as log does.
        log.tryLog (SessionEventType::dspAnomaly, detail.toRawUTF8());
    }

    // A short detail last anchors the end of the search below.
    log.tryLog (SessionEventType::dspAnomaly, "short");

    const auto json = log.getSessionJson();
    // session_start, four details logged twice each, and short: 10 events.
    ASSERT_EQ (eventsIn (json.toStdString()).size(), 10);

    // The framework's writer escapes these details exactly as the log does.
    auto rest = json;

    for (const auto& detail : { ascii, accented, emoji, mixed })
    {
        // Each detail is escaped by JUCE's one-line writer and must appear twice in order, first
        // from log and then from tryLog.
        const auto token = ",\"detail\":" + juce::JSON::toString (juce::var (detail.substring (0, 160)), true, 15) + "}";

        for (int copy = 0; copy < 2; ++copy)
        {
            ASSERT_TRUE (rest.contains (token)) << detail.substring (0, 8);
            rest = rest.fromFirstOccurrenceOf (token, false, false);
        }
    }

    // After the eight matched details, only the short event remains.
    EXPECT_TRUE (rest.startsWith (",{\"time\":"));
    EXPECT_TRUE (rest.endsWith (",\"type\":\"dsp_anomaly\",\"detail\":\"short\"}]}"));
}

TEST_F (SessionLogTest, DetailsAreEscapedAsValidJson)
{
    // Quote, backslash, newline, return and tab use short escapes, and other control bytes and DEL
    // use u escapes. Non-ASCII text also becomes u escapes, with a surrogate pair beyond the basic
    // plane, and an invalid byte becomes U+FFFD.
    const struct
    {
        const char* detail;
        const char* token;
    } cases[] = {
        { "say \"hi\"", "\"say \\\"hi\\\"\"" },
        { "C:\\presets", "\"C:\\\\presets\"" },
        { "line\nbreak\r", "\"line\\nbreak\\r\"" },
        { "tab\there", "\"tab\\there\"" },
        { "bell\a", "\"bell\\u0007\"" },
        { "\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\"" },
        { "caf\xc3\xa9", "\"caf\\u00e9\"" },
        { "wave \xf0\x9f\x8c\x8a", "\"wave \\ud83c\\udf0a\"" },
        { "bad \xff byte", "\"bad \\ufffd byte\"" },
    };

    OrvaneSessionLog log (tarnDescriptor());

    for (const auto& c : cases)
        log.log (SessionEventType::preset, juce::String::fromUTF8 (c.detail));

    log.flush();
    const auto json = readBytes (onlyLiveFile());

    for (const auto& c : cases)
        EXPECT_NE (json.find (std::string (",\"detail\":") + c.token + "}"), std::string::npos) << c.token;

    // Printable ASCII only: a strict JSON reader accepts every byte.
    for (const char c : json)
        EXPECT_TRUE (c >= 0x20 && c < 0x7f) << static_cast<int> (c);

    const auto events = eventsIn (json);
    ASSERT_EQ (events.size(), 1 + static_cast<int> (std::size (cases)));
    // Parsing gives back the original text, escapes undone.
    EXPECT_EQ (detailOf (events[1]), "say \"hi\"");
    EXPECT_EQ (detailOf (events[3]), "line\nbreak\r");
}

TEST_F (SessionLogTest, EscapingMatchesTheFrameworkWriterForOrdinaryText)
{
    const juce::String details[] = {
        "plain",
        "quote \" and \\ backslash",
        "tab\tnew\nline",
        juce::String::fromUTF8 ("\xc3\xbc\xe2\x82\xac\xf0\x9f\x8c\x8a"),
    };

    OrvaneSessionLog log (tarnDescriptor());

    for (const auto& detail : details)
        log.log (SessionEventType::preset, detail);

    const auto json = log.getSessionJson();

    // For these inputs the log's bytes equal JUCE's own writer output.
    for (const auto& detail : details)
        EXPECT_TRUE (json.contains (",\"detail\":" + juce::JSON::toString (juce::var (detail), true, 15) + "}")) << detail;
}

TEST_F (SessionLogTest, CleanShutdownLeavesLastSessionAndNoLiveFile)
{
    {
        OrvaneSessionLog log (tarnDescriptor());
        log.log (SessionEventType::host, "44100 Hz / 512 samples / Test host");
    }

    // A clean end removes the live file and reports no crash.
    EXPECT_TRUE (liveFileNames (diagnostics()).empty());
    EXPECT_FALSE (std::filesystem::exists (diagnostics() / "pending-crash.json"));

    const auto events = eventsIn (readBytes (diagnostics() / "last-session.json"));
    // session_start, host, and session_end with detail clean.
    ASSERT_EQ (events.size(), 3);
    EXPECT_EQ (typeOf (events[1]), "host");
    EXPECT_EQ (typeOf (events.getLast()), "session_end");
    EXPECT_EQ (detailOf (events.getLast()), "clean");

    // The next session replaces it.
    {
        OrvaneSessionLog log (tarnDescriptor());
    }

    // Only session_start and session_end: the previous session's file was replaced, not appended
    // to.
    EXPECT_EQ (eventsIn (readBytes (diagnostics() / "last-session.json")).size(), 2);
}

TEST_F (SessionLogTest, EveryStaleLiveFileOfOtherProcessesBecomesItsOwnPendingCrash)
{
    writeBytes (diagnostics() / "session-0-aaaaaaaa.live", "{\"first\":true}");
    writeBytes (diagnostics() / "session-1-bbbbbbbb.live", "{\"second\":true}");
    writeBytes (diagnostics() / "pending-crash.json", "older crash");

    OrvaneSessionLog log (tarnDescriptor());

    // Nothing is replaced: the report still waiting keeps its place, the others go beside it.
    EXPECT_EQ (liveFileNames (diagnostics()).size(), 1u);
    EXPECT_EQ (readBytes (diagnostics() / "pending-crash.json"), "older crash");
    // Each extra report is named after its live file: session-0-aaaaaaaa.live becomes
    // pending-crash-0-aaaaaaaa.json.
    EXPECT_EQ (readBytes (diagnostics() / "pending-crash-0-aaaaaaaa.json"), "{\"first\":true}");
    EXPECT_EQ (readBytes (diagnostics() / "pending-crash-1-bbbbbbbb.json"), "{\"second\":true}");
    EXPECT_EQ (pendingCrashNames (diagnostics()).size(), 3u);

    // A crash when there is no report waiting lands in the usual place.
    std::filesystem::remove (diagnostics() / "pending-crash.json");
    writeBytes (diagnostics() / "session-2-cccccccc.live", "{\"third\":true}");
    OrvaneSessionLog next (tarnDescriptor());
    EXPECT_EQ (readBytes (diagnostics() / "pending-crash.json"), "{\"third\":true}");
}

TEST_F (SessionLogTest, EmptyAndTruncatedStaleFilesAreRecoveredAsTheyAre)
{
    // An empty file and one cut off mid-event are both moved with their bytes unchanged rather
    // than rejected.
    for (const std::string& content : { std::string(), std::string ("{\"schemaVersion\":1,\"events\":[{\"ti") })
    {
        std::filesystem::remove (diagnostics() / "pending-crash.json");
        writeBytes (diagnostics() / "session-0-cccccccc.live", content);
        {
            OrvaneSessionLog log (tarnDescriptor());
        }
        EXPECT_EQ (readBytes (diagnostics() / "pending-crash.json"), content);
        EXPECT_TRUE (liveFileNames (diagnostics()).empty());
    }
}

// A live file whose last event is the clean end: the session was killed between its last flush
// and the rename, or could not rename.
TEST_F (SessionLogTest, ASessionThatEndedCleanlyIsNeverACrashReport)
{
    const auto endedCleanly = [] (const std::string& detail) {
        return "{\"schemaVersion\":1,\"productId\":\"tarn\",\"productVersion\":\"1.0.0\",\"events\":["
               "{\"time\":1765500000000,\"type\":\"session_start\",\"detail\":\"1.0.0\"},"
               "{\"time\":1765500000001,\"type\":\"session_end\",\"detail\":\""
            + detail + "\"}]}";
    };

    const struct
    {
        const char* name;
        bool folderAtLastSession;
    } cases[] = { { "last session free", false }, { "a folder at the last session", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::filesystem::remove_all (diagnostics());

        // A folder at last-session.json makes that rename fail, yet the live file must still go
        // and must not count as a crash.
        if (c.folderAtLastSession)
            std::filesystem::create_directories (diagnostics() / "last-session.json");

        // This process's own clean shutdown, then one left by another process.
        {
            OrvaneSessionLog log (tarnDescriptor());
        }

        EXPECT_TRUE (liveFileNames (diagnostics()).empty());
        writeBytes (diagnostics() / "session-0-dddddddd.live", endedCleanly ("clean"));

        {
            OrvaneSessionLog next (tarnDescriptor());
            // The live file left by another process ended cleanly, so it is not a pending crash.
            EXPECT_TRUE (pendingCrashNames (diagnostics()).empty());
        }

        EXPECT_TRUE (liveFileNames (diagnostics()).empty());
        // The folder survives: it is neither replaced nor removed.
        EXPECT_EQ (std::filesystem::is_directory (diagnostics() / "last-session.json"), c.folderAtLastSession);
    }

    // Any other last event is a crash.
    std::filesystem::remove_all (diagnostics());
    writeBytes (diagnostics() / "session-0-eeeeeeee.live", endedCleanly ("something else"));
    OrvaneSessionLog log (tarnDescriptor());
    // A session_end with any detail other than clean counts as a crash.
    EXPECT_EQ (readBytes (diagnostics() / "pending-crash.json"), endedCleanly ("something else"));
}

TEST_F (SessionLogTest, OnlyTheNewestHundredReportsWaitAndTheDroppedAreCounted)
{
    const auto extra = 3;
    const auto now = juce::Time::currentTimeMillis();

    // maximumPendingCrashReports plus 3 live files, each a second newer than the one before, so i
    // 0 to 2 are the oldest and are dropped.
    for (int i = 0; i < OrvaneSessionLog::maximumPendingCrashReports + extra; ++i)
    {
        const auto name = diagnostics() / ("session-0-" + std::to_string (10000000 + i) + ".live");
        writeBytes (name, "{\"crash\":" + std::to_string (i) + "}");
        setModificationTime (name, now - 1000000 + i * 1000);
    }

    OrvaneSessionLog log (tarnDescriptor());

    ASSERT_EQ (pendingCrashNames (diagnostics()).size(), static_cast<std::size_t> (OrvaneSessionLog::maximumPendingCrashReports));

    for (int i = 0; i < extra; ++i)
        EXPECT_FALSE (std::filesystem::exists (diagnostics() / ("pending-crash-0-" + std::to_string (10000000 + i) + ".json"))) << i;

    const auto events = eventsIn (log.getSessionJson().toStdString());
    ASSERT_EQ (events.size(), 2);
    EXPECT_EQ (typeOf (events[1]), "error");
    // The number dropped is logged as an error event right after session_start.
    EXPECT_EQ (detailOf (events[1]), "Dropped 3 older crash reports");
}

// In a host the instance that drops reports is often its scan instance, whose last session the
// real instance's clean end replaces at once: the event is kept beside the sessions as well.
TEST_F (SessionLogTest, DroppedReportsOutliveTheSessionThatDroppedThem)
{
    // Plants count crashed live files under pid 0, with ids counting up from first.
    const auto crashes = [&] (int count, int first) {
        for (int i = 0; i < count; ++i)
            writeBytes (diagnostics() / ("session-0-" + std::to_string (first + i) + ".live"), crashedSessionJson());
    };

    const auto keptDetails = [&] {
        // The dropped-reports file must pass the session check for tarn and hold only error
        // events.
        const auto text = readBytes (diagnostics() / "dropped-crash-reports.json");
        EXPECT_TRUE (OrvaneSessionLog::isSessionJson (text, "tarn")) << text;
        std::vector<std::string> details;

        for (const auto& event : eventsIn (text))
        {
            EXPECT_EQ (typeOf (event), "error");
            details.push_back (detailOf (event).toStdString());
        }

        return details;
    };

    {
        OrvaneSessionLog realInstance (tarnDescriptor());
        EXPECT_EQ (realInstance.getDroppedReportsFile(), toFile (diagnostics() / "dropped-crash-reports.json"));
        // The crashes are planted after realInstance is built, so only scanInstance's construction
        // sees them.
        crashes (OrvaneSessionLog::maximumPendingCrashReports + 3, 10000000);

        OrvaneSessionLog scanInstance (tarnDescriptor());
    }

    EXPECT_EQ (keptDetails(), std::vector<std::string> { "Dropped 3 older crash reports" });
    // Destruction runs in reverse order, so realInstance ends last and its two events replace the
    // scan instance's session that held the drop.
    EXPECT_EQ (eventsIn (readBytes (diagnostics() / "last-session.json")).size(), 2);

    // Later drops add theirs.
    crashes (2, 20000000);
    {
        OrvaneSessionLog later (tarnDescriptor());
    }

    // A second drop is appended rather than replacing the first.
    EXPECT_EQ (keptDetails(), (std::vector<std::string> { "Dropped 3 older crash reports", "Dropped 2 older crash reports" }));

    // A file that is not ours is replaced, never read.
    writeBytes (diagnostics() / "dropped-crash-reports.json", "{\"events\":[1]}");
    crashes (1, 30000000);
    OrvaneSessionLog next (tarnDescriptor());
    // The planted file fails the session check, so it is replaced by one holding only the new
    // drop.
    EXPECT_EQ (keptDetails(), (std::vector<std::string> { "Dropped 1 older crash reports" }));
}

TEST_F (SessionLogTest, TemporaryFilesOfKilledFlushesGoOnceAMinuteOld)
{
    // Only a dot, a live file name, a six-character part and .tmp, older than a minute, is
    // removed; a last-session temporary, one without that part, or a 5 s age is kept.
    const struct
    {
        const char* name;
        juce::int64 ageMs;
        bool removed;
    } cases[] = {
        { ".session-7-abcdefgh.live.Ab12Cd.tmp", 61000, true },
        { ".session-7-abcdefgh.live.Xy34Zw.tmp", 5000, false },
        { ".last-session.json.Ab12Cd.tmp", 600000, false },
        { ".session-7-abcdefgh.live.tmp", 600000, false },
    };

    for (const auto& c : cases)
        plantOldFile (diagnostics() / c.name, c.ageMs);

    OrvaneSessionLog log (tarnDescriptor());

    for (const auto& c : cases)
        EXPECT_EQ (std::filesystem::exists (diagnostics() / c.name), ! c.removed) << c.name;
}

TEST_F (SessionLogTest, LiveFilesOfRunningSessionsAreLeftAlone)
{
    // Running sessions hold their live file locked, another instance in this host included
    // (this process's prefix, locked here) as much as one in another host.
    const auto lockedHere = diagnostics() / ("session-" + std::to_string (::getpid()) + "-eeeeeeee.live");
    const auto lockedByChild = diagnostics() / "session-1-ffffffff.live";

    writeBytes (lockedHere, "this host");
    writeBytes (lockedByChild, "child host");

    // Even a lock held within this process keeps the log away from a file that carries this
    // process's pid.
    FileLock lock;
    ASSERT_TRUE (lock.tryLock (toFile (lockedHere)));
    ChildProcessLock childLock (lockedByChild);
    ASSERT_TRUE (childLock.isLocked());

    {
        OrvaneSessionLog log (tarnDescriptor());
    }

    EXPECT_EQ (readBytes (lockedHere), "this host");
    EXPECT_EQ (readBytes (lockedByChild), "child host");
    // Neither locked file became a crash report.
    EXPECT_FALSE (std::filesystem::exists (diagnostics() / "pending-crash.json"));
}

// A host in its own pid namespace gets the same pid at every start: a live file that carries
// this process's pid but that nobody holds was left by an earlier host that crashed.
TEST_F (SessionLogTest, AnUnlockedLiveFileWithThisProcessesPidIsACrash)
{
    const auto samePid = diagnostics() / ("session-" + std::to_string (::getpid()) + "-dddddddd.live");
    writeBytes (samePid, crashedSessionJson());

    {
        OrvaneSessionLog log (tarnDescriptor());
    }

    // No lock held means crash, even though the file carries this process's pid.
    EXPECT_FALSE (std::filesystem::exists (samePid));
    EXPECT_EQ (readBytes (diagnostics() / "pending-crash.json"), crashedSessionJson());
}

TEST_F (SessionLogTest, TwoLogsInOneProcessKeepTheirOwnLiveFiles)
{
    auto first = std::make_unique<OrvaneSessionLog> (tarnDescriptor());
    auto second = std::make_unique<OrvaneSessionLog> (tarnDescriptor());

    EXPECT_EQ (liveFileNames (diagnostics()).size(), 2u);

    // A live file of a running session is locked, whatever its name says.
    for (const auto& name : liveFileNames (diagnostics()))
    {
        FileLock probe;
        // Each running log holds its live file, so a fresh probe cannot lock it.
        EXPECT_FALSE (probe.tryLock (toFile (diagnostics() / name))) << name;
    }

    first.reset();
    EXPECT_EQ (liveFileNames (diagnostics()).size(), 1u);
    second.reset();
    EXPECT_TRUE (liveFileNames (diagnostics()).empty());
    EXPECT_FALSE (std::filesystem::exists (diagnostics() / "pending-crash.json"));
}

TEST_F (SessionLogTest, TryLogAllocatesNothing)
{
    OrvaneSessionLog log (tarnDescriptor());
    const std::string longDetail (400, 'x');

    // Counts heap allocations while in scope, across a short detail, one over the length cap, and
    // one with a four-byte character and an invalid byte.
    ScopedAllocationCounter counter;
    log.tryLog (SessionEventType::dspAnomaly, "Non-finite output sanitized, event 1");
    log.tryLog (SessionEventType::dspAnomaly, longDetail.c_str());
    log.tryLog (SessionEventType::dspAnomaly, "\xf0\x9f\x8c\x8a \xff");
    EXPECT_EQ (counter.allocations(), 0u);
}

TEST_F (SessionLogTest, TryLogDropsTheEventWhileTheLockIsBusy)
{
    OrvaneSessionLog log (tarnDescriptor());

    {
        // Holding the ring mutex makes tryLog fail to lock, so it drops the event instead of
        // waiting.
        const std::lock_guard<std::mutex> busy (SessionLogTestAccess::ringMutex (log));
        log.tryLog (SessionEventType::dspAnomaly, "dropped");
    }

    log.tryLog (SessionEventType::dspAnomaly, "kept");

    const auto events = eventsIn (log.getSessionJson().toStdString());
    // Only session_start and kept are in the ring.
    ASSERT_EQ (events.size(), 2);
    EXPECT_EQ (detailOf (events[1]), "kept");
}

TEST_F (SessionLogTest, TimerRewritesTheLiveFile)
{
    OrvaneSessionLog log (tarnDescriptor());
    log.log (SessionEventType::preset, "load Wide");
    const auto live = onlyLiveFile();

    // The flush timer runs every five seconds; allow generously for a loaded machine.
    for (int waited = 0; waited < 30000 && eventsIn (readBytes (live)).size() < 2; waited += 250)
        tarn::test::runMessageLoopFor (250);

    // Only the timer can have written the second event, since nothing here calls flush.
    const auto events = eventsIn (readBytes (live));
    ASSERT_EQ (events.size(), 2);
    EXPECT_EQ (detailOf (events[1]), "load Wide");
}

TEST_F (SessionLogTest, UnwritableDiagnosticsFolderKeepsEventsInMemory)
{
    // A file where the folder should be: nothing can be written, nothing must break.
    writeBytes (diagnostics(), "in the way");

    {
        // The folder cannot be created, yet logging and flushing go on in memory.
        OrvaneSessionLog log (tarnDescriptor());
        log.log (SessionEventType::error, "still recorded");
        log.flush();

        const auto events = eventsIn (log.getSessionJson().toStdString());
        ASSERT_EQ (events.size(), 2);
        EXPECT_EQ (detailOf (events[1]), "still recorded");
    }

    // The file in the folder's place was left untouched.
    EXPECT_EQ (readBytes (diagnostics()), "in the way");
}

} // namespace

// Checks the log's output with the project's own JsonReader and isSessionJson, and that a
// worst-case full ring stays below maximumFileBytes.
TEST_F (SessionLogTest, FullSessionsOfTheLongestDetailsAreOurOwnAndKeepEveryCharacter)
{
    const std::string drum = "Kick \xf0\x9f\xa5\x81";
    OrvaneSessionLog log (tarnDescriptor());
    log.log (SessionEventType::preset, juce::String::fromUTF8 (("load " + drum).c_str()));

    juce::var parsed;
    const auto json = log.getSessionJson();
    // parse takes the UTF-8 bytes and their count and reports success, filling parsed.
    ASSERT_TRUE (JsonReader::parse ({ json.toRawUTF8(), json.getNumBytesAsUTF8() }, parsed));
    EXPECT_EQ (parsed["events"][1]["detail"].toString().toStdString(), "load " + drum);
    EXPECT_TRUE (OrvaneSessionLog::isSessionJson (json.toStdString(), "tarn"));
    // isSessionJson also checks the product id, so the same text fails for another id.
    EXPECT_FALSE (OrvaneSessionLog::isSessionJson (json.toStdString(), "other"));

    // A full ring of 160 characters that JUCE escapes to twelve bytes each stays under the cap.
    juce::String longest;

    // Half the character cap in four-byte characters, each escaped as a surrogate pair, so every
    // detail reaches the cap in its longest escaped form.
    for (int i = 0; i < OrvaneSessionLog::maximumDetailCharacters / 2; ++i)
        longest += juce::String::fromUTF8 ("\xf0\x9f\xa5\x81");

    // Fills the whole ring with these longest details.
    for (int i = 0; i < OrvaneSessionLog::sessionEventCapacity; ++i)
        log.log (SessionEventType::dspAnomaly, longest);

    const auto full = log.getSessionJson();
    EXPECT_LT (static_cast<std::size_t> (full.getNumBytesAsUTF8()), OrvaneSessionLog::maximumFileBytes);
    EXPECT_TRUE (OrvaneSessionLog::isSessionJson (full.toStdString(), "tarn"));
}
