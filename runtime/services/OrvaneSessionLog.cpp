/*
 * Records a session as a fixed-size ring of events in memory and rewrites it as JSON to a ".live"
 * file in the product's diagnostics folder, on a timer and at destruction. At construction it
 * first sorts out live files that earlier sessions left behind. Any it can lock and that ended
 * cleanly become "last-session.json"; any other becomes a pending crash report. Pending reports
 * beyond maximumPendingCrashReports are then deleted, and that is noted in
 * "dropped-crash-reports.json". The mutex guards the event ring and the fileMutex guards the live
 * file, and flush takes fileMutex before mutex.
 */
#include "OrvaneSessionLog.h"

#include "JsonReader.h"
#include "PlatformPaths.h"
#include "SafeFileReader.h"
#include "SafeFileWriter.h"
#include "UserLockFile.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace orvane::dsp
{

namespace
{

// Events appended after a flush reach the live file only at the next tick or at destruction.
constexpr int flushIntervalMs = 5000;

// Length of the valid UTF-8 sequence starting at p, or 0 when p does not start one.
std::size_t validSequenceLength (const unsigned char* p, char32_t& codePoint) noexcept
{
    // p must point at a nonzero byte, which forEachCodePoint ensures, so reading the lead byte is
    // always in bounds.
    const unsigned char lead = p[0];

    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }

    std::size_t length = 0;
    char32_t minimum = 0;

    // Example: C3 A9 gives (C3 & 1F) = 3, then (3 << 6) | (A9 & 3F) = E9, which is at least 0x80,
    // so the length is 2. Continuation bytes (80 to BF) and F8 to FF as a lead fall through to the
    // else and return 0.
    if ((lead & 0xe0) == 0xc0)
    {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1fu;
    }
    else if ((lead & 0xf0) == 0xe0)
    {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0fu;
    }
    else if ((lead & 0xf8) == 0xf0)
    {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07u;
    }
    else
        return 0;

    for (std::size_t i = 1; i < length; ++i)
    {
        if ((p[i] & 0xc0) != 0x80) // also stops at the terminating zero
            return 0;

        codePoint = (codePoint << 6) | (p[i] & 0x3fu);
    }

    // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, so it returns 0. UTF-16
    // surrogates and values above U+10FFFF are rejected too.
    if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return 0;

    return length;
}

constexpr char32_t replacementCharacter = 0xfffd;

// Walks UTF-8 text code point by code point; bytes that are not valid UTF-8 read as U+FFFD.
template <typename Visit>
void forEachCodePoint (const char* text, Visit&& visit) noexcept
{
    for (auto p = reinterpret_cast<const unsigned char*> (text); *p != 0;)
    {
        char32_t codePoint = 0;
        auto length = validSequenceLength (p, codePoint);

        // An invalid byte is consumed alone, so a broken sequence yields one U+FFFD per byte: E2
        // 82 followed by the terminator gives two.
        if (length == 0)
        {
            codePoint = replacementCharacter;
            length = 1;
        }

        // A false from visit ends the walk early; appendEvent uses this to cap the detail's
        // length.
        if (! visit (codePoint, p, length))
            return;

        p += length;
    }
}

void appendUnicodeEscape (std::string& out, unsigned value)
{
    char buffer[8];
    std::snprintf (buffer, sizeof (buffer), "\\u%04x", value & 0xffffu);
    out += buffer;
}

// Escapes as the framework's JSON writer does, except that every control character other than
// \b \f \t \r \n becomes \u00XX (the writer's "\a" is not valid JSON).
void appendJsonString (std::string& out, const char* utf8)
{
    out += '"';

    forEachCodePoint (utf8, [&out] (char32_t c, const unsigned char*, std::size_t) {
        switch (c)
        {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;

            default:
                // Quote and backslash were handled above, so only printable ASCII is copied raw;
                // DEL (127) and the remaining controls are escaped.
                if (c >= 32 && c < 127)
                {
                    out += static_cast<char> (c);
                }
                else if (c > 0xffff)
                {
                    const auto v = static_cast<unsigned> (c - 0x10000);
                    appendUnicodeEscape (out, 0xd800u + (v >> 10));
                    appendUnicodeEscape (out, 0xdc00u + (v & 0x3ffu));
                }
                else
                {
                    appendUnicodeEscape (out, static_cast<unsigned> (c));
                }
        }

        return true;
    });

    out += '"';
}

} // namespace

OrvaneSessionLog::OrvaneSessionLog (ProductDescriptor descriptor)
    : productDescriptor (std::move (descriptor))
{
    const auto directory = getDiagnosticsDirectory();
    directory.createDirectory();

    // Runs before this session's live file exists, so the scan only finds files of other sessions.
    const auto droppedReports = recoverStaleSessions();

    // The pid alone can repeat between instances of one process, so 8 characters of a fresh UUID
    // keep the name unique.
    liveFile = directory.getChildFile ("session-" + juce::String (PlatformPaths::currentProcessId()) + "-"
                                       + juce::Uuid().toString().substring (0, 8) + ".live");
    pendingCrashFile = directory.getChildFile ("pending-crash.json");

    appendEvent (SessionEventType::sessionStart, productDescriptor.version.c_str());

    if (droppedReports > 0)
    {
        const auto detail = "Dropped " + std::to_string (droppedReports) + " older crash reports";
        appendEvent (SessionEventType::error, detail.c_str());
        // The dropped-reports event also goes to a separate file, so it survives after this
        // session's log is moved or overwritten.
        keepDroppedReportsEvent (detail);
    }

    // Writes the live file at once instead of waiting for the first tick.
    flush();
    startTimer (flushIntervalMs);
}

OrvaneSessionLog::~OrvaneSessionLog()
{
    // Stops the timer before the final flush, so no tick flushes after the file has been moved
    // away.
    stopTimer();

    {
        const std::lock_guard<std::mutex> lock (mutex);
        appendEvent (SessionEventType::sessionEnd, "clean");
    }

    flush();

    // Held while the file is moved, so no concurrent flush can recreate the live file behind the
    // move.
    const std::lock_guard<std::mutex> fileLock (fileMutex);

    // A session that ended cleanly is never a crash report: when it cannot become the last
    // session (something in the way), it goes.
    if (! SafeFileWriter::moveOver (liveFile, getDiagnosticsDirectory().getChildFile ("last-session.json")))
        liveFile.deleteFile();

    // The lock is released only after the file is gone or renamed, so a recovering instance never
    // sees it half ended.
    liveFileLock.unlock();
}

void OrvaneSessionLog::log (int type, const juce::String& detail)
{
    const std::lock_guard<std::mutex> lock (mutex);
    appendEvent (type, detail.toRawUTF8());
}

// Never blocks. When another thread holds the lock, the event is dropped.
void OrvaneSessionLog::tryLog (int type, const char* detail) noexcept
{
    if (! mutex.try_lock())
        return;

    appendEvent (type, detail);
    mutex.unlock();
}

void OrvaneSessionLog::flush()
{
    const std::lock_guard<std::mutex> fileLock (fileMutex);

    juce::String text;

    {
        // Only building the text needs the event lock; the slow write happens outside it, so
        // loggers are not held up by file I/O.
        const std::lock_guard<std::mutex> lock (mutex);
        text = createSessionJson();
    }

    // Failure keeps the previous file; the next flush tries again.
    SafeFileWriter::writeText (liveFile, text, &liveFileLock);
}

juce::File OrvaneSessionLog::getDiagnosticsDirectory() const
{
    return PlatformPaths::diagnosticsDirectory (juce::String::fromUTF8 (productDescriptor.name.c_str()));
}

juce::File OrvaneSessionLog::getPendingCrashFile() const
{
    return pendingCrashFile;
}

juce::String OrvaneSessionLog::getSessionJson() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return createSessionJson();
}

void OrvaneSessionLog::timerCallback()
{
    flush();
}

// Callers hold mutex, except the constructor, which runs before the timer starts. Once writeIndex
// wraps, the oldest event is overwritten.
void OrvaneSessionLog::appendEvent (int type, const char* detail) noexcept
{
    auto& event = events[static_cast<std::size_t> (writeIndex)];
    event.time = juce::Time::currentTimeMillis();
    event.type = type;

    std::size_t used = 0;
    int characters = 0;

    if (detail != nullptr)
    {
        forEachCodePoint (detail, [&] (char32_t c, const unsigned char* bytes, std::size_t length) {
            // Caps the detail at maximumDetailCharacters code points; each stored code point takes
            // 1 to 4 bytes.
            if (characters == maximumDetailCharacters)
                return false;

            // A length of 1 means an invalid byte rather than a real encoded U+FFFD (length 3), so
            // the three-byte encoding of U+FFFD is stored in its place.
            if (c == replacementCharacter && length == 1)
            {
                static constexpr unsigned char encoded[] = { 0xef, 0xbf, 0xbd };
                bytes = encoded;
                length = sizeof (encoded);
            }

            for (std::size_t i = 0; i < length; ++i)
                event.detail[used++] = static_cast<char> (bytes[i]);

            ++characters;
            return true;
        });
    }

    event.detail[used] = 0;

    ++eventCount;
    writeIndex = (writeIndex + 1) % sessionEventCapacity;
}

juce::String OrvaneSessionLog::createSessionJson() const
{
    std::string json;
    json.reserve (4096);

    json += "{\"schemaVersion\":1,\"productId\":";
    appendJsonString (json, productDescriptor.productId.c_str());
    json += ",\"productVersion\":";
    appendJsonString (json, productDescriptor.version.c_str());
    json += ",\"events\":[";

    // If the capacity were 4 and 6 events had been logged, writeIndex is 2, count is 4, and start
    // is 2. The output reads slots 2, 3, 0 and 1, oldest to newest.
    const auto count = std::min<std::uint64_t> (eventCount, sessionEventCapacity);
    const auto start = eventCount <= sessionEventCapacity ? 0 : writeIndex;

    for (std::uint64_t i = 0; i < count; ++i)
    {
        const auto& event = events[static_cast<std::size_t> ((start + i) % sessionEventCapacity)];

        if (i > 0)
            json += ',';

        json += "{\"time\":" + std::to_string (event.time) + ",\"type\":";
        appendJsonString (json, sessionEventTypeName (event.type));
        json += ",\"detail\":";
        appendJsonString (json, event.detail.data());
        json += '}';
    }

    json += "]}";
    return juce::String::fromUTF8 (json.data(), static_cast<int> (json.size()));
}

// Returns how many pending reports were deleted to stay within the limit.
int OrvaneSessionLog::recoverStaleSessions()
{
    const auto directory = getDiagnosticsDirectory();

    // What flushes killed midway left.
    SafeFileWriter::removeStaleTemporaryFiles (directory, [] (std::string_view name) {
        return name.starts_with ("session-") && name.ends_with (".live");
    });

    for (const auto& file : directory.findChildFiles (juce::File::findFiles, false, "session-*.live"))
    {
        // A running session keeps its live file locked, also against other instances in this
        // process; only an unlocked one was left behind. The pid in the name is no proof of
        // life: a host in its own pid namespace gets the same pid at every start.
        FileLock lock;

        // Fails for a file a running session holds, whether in this process or another, so that
        // file is left alone.
        if (! lock.tryLock (file))
            continue;

        // Killed between its last flush and the rename, or unable to rename: a clean end all
        // the same, never a crash report.
        if (endedCleanly (file))
        {
            // When the move fails, the file is deleted rather than kept, because a clean end must
            // not turn into a crash report.
            if (! SafeFileWriter::moveOver (file, directory.getChildFile ("last-session.json")))
                file.deleteFile();

            continue;
        }

        keepAsPendingCrash (file);
    }

    return dropOldestPendingCrashes();
}

void OrvaneSessionLog::keepDroppedReportsEvent (const std::string& detail) const
{
    const auto file = getDroppedReportsFile();

    // Droppers in other processes take turns, so that neither undoes the other's event.
    UserLockFile lock;

    // If the lock is not had in time, the event is not recorded at all; the reports are dropped
    // all the same.
    if (! lock.lock (file.getSiblingFile (file.getFileName() + ".lock"), droppedReportsLockTimeoutMs))
        return;

    juce::Array<juce::var> kept;
    std::string text;
    juce::var parsed;

    // isSessionJson has already checked that "events" is an array, so dereferencing getArray is
    // sound. A file that fails any check is started afresh.
    if (SafeFileReader::readSingleLinkFile (file, maximumFileBytes, text) == SafeFileReader::Status::ok
        && isSessionJson (text, productDescriptor.productId) && JsonReader::parse (text, parsed))
        kept = *parsed["events"].getArray();

    juce::DynamicObject::Ptr event (new juce::DynamicObject());
    event->setProperty ("time", juce::Time::currentTimeMillis());
    event->setProperty ("type", sessionEventTypeName (SessionEventType::error));
    event->setProperty ("detail", juce::String::fromUTF8 (detail.c_str()));
    kept.add (juce::var (event.get()));

    // Keeps the newest events within the capacity, so the file passes isSessionJson next time.
    while (kept.size() > sessionEventCapacity)
        kept.remove (0);

    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("schemaVersion", 1);
    object->setProperty ("productId", juce::String::fromUTF8 (productDescriptor.productId.c_str()));
    object->setProperty ("productVersion", juce::String::fromUTF8 (productDescriptor.version.c_str()));
    object->setProperty ("events", kept);

    SafeFileWriter::removeStaleTemporaryFiles (file.getParentDirectory(), [name = file.getFileName().toStdString()] (std::string_view candidate) {
        return candidate == name;
    });

    SafeFileWriter::writeText (file, juce::JSON::toString (juce::var (object.get()), true));
}

juce::File OrvaneSessionLog::getDroppedReportsFile() const
{
    return getDiagnosticsDirectory().getChildFile ("dropped-crash-reports.json");
}

void OrvaneSessionLog::keepAsPendingCrash (const juce::File& staleLiveFile) const
{
    const auto directory = staleLiveFile.getParentDirectory();
    // Example: "session-1234-ab12cd34.live" gives the tag "1234-ab12cd34".
    const auto session = staleLiveFile.getFileNameWithoutExtension().fromFirstOccurrenceOf ("session-", false, false);

    // Each crashed session keeps its own report. The first waits in the usual place, further
    // ones beside it under their session's name. One that could not be moved stays live and is
    // tried again at the next start.
    moveToFreePendingName (staleLiveFile, directory.getChildFile ("pending-crash.json"), session);
}

bool OrvaneSessionLog::moveToFreePendingName (const juce::File& report, const juce::File& preferred, const juce::String& tag)
{
    auto result = SafeFileWriter::moveToNewName (report, preferred);
    const auto stem = "pending-crash" + (tag.isEmpty() ? juce::String() : "-" + tag);

    // With a tag, the first retry tries "pending-crash-<tag>.json"; every other retry adds 8 UUID
    // characters. There are at most 8 retries, and any result other than alreadyExists ends the
    // loop.
    for (int attempt = 0; result == NewFileResult::alreadyExists && attempt < 8; ++attempt)
    {
        const auto unique = attempt == 0 && tag.isNotEmpty() ? juce::String() : "-" + juce::Uuid().toString().substring (0, 8);
        result = SafeFileWriter::moveToNewName (report, preferred.getSiblingFile (stem + unique + ".json"));
    }

    return result == NewFileResult::created;
}

int OrvaneSessionLog::dropOldestPendingCrashes() const
{
    const auto pending = findPendingCrashFiles (getDiagnosticsDirectory().getChildFile ("pending-crash.json"));
    int dropped = 0;

    // The files are sorted oldest first, so the oldest go. Example: with 7 files and a maximum of
    // 5, indices 0 and 1 are tried. When there are no more files than the maximum, the bound is
    // zero or negative and nothing is dropped.
    for (int i = 0; i < pending.size() - maximumPendingCrashReports; ++i)
    {
        // One that another instance is forwarding right now is not ours to drop.
        FileLock claim;

        // A file another instance holds is skipped, so fewer than the excess may be dropped. The
        // claim is released at the end of each iteration.
        if (claim.tryLock (pending[i]) && pending[i].deleteFile())
            ++dropped;
    }

    return dropped;
}

bool OrvaneSessionLog::endedCleanly (const juce::File& sessionFile)
{
    std::string text;
    juce::var parsed;

    // A file that is unreadable, unparsable or has no events counts as not clean.
    if (SafeFileReader::readSingleLinkFile (sessionFile, maximumFileBytes, text) != SafeFileReader::Status::ok
        || ! JsonReader::parse (text, parsed))
        return false;

    const auto* events = parsed["events"].getArray();

    if (events == nullptr || events->isEmpty())
        return false;

    const auto& last = events->getReference (events->size() - 1);
    // Matches only the exact final event the destructor appends.
    return last["type"].toString() == sessionEventTypeName (SessionEventType::sessionEnd) && last["detail"].toString() == "clean";
}

juce::Array<juce::File> OrvaneSessionLog::findPendingCrashFiles (const juce::File& pendingCrashFile)
{
    const auto stem = pendingCrashFile.getFileNameWithoutExtension();
    const auto extension = pendingCrashFile.getFileExtension();
    std::vector<std::pair<juce::int64, juce::File>> found;

    // The wildcard also matches names such as "pending-crashX.json"; the check keeps only the
    // exact name and names with "-" after the stem.
    for (const auto& file : pendingCrashFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, stem + "*" + extension))
        if (file == pendingCrashFile || file.getFileName().startsWith (stem + "-"))
            found.emplace_back (SafeFileReader::modificationTimeMillis (file).value_or (0), file);

    std::sort (found.begin(), found.end(), [] (const auto& a, const auto& b) {
        // Ties are broken by file name, so the order, and thus which reports get dropped, is
        // deterministic.
        return a.first != b.first ? a.first < b.first : a.second.getFileName() < b.second.getFileName();
    });

    juce::Array<juce::File> files;

    for (const auto& entry : found)
        files.add (entry.second);

    return files;
}

bool OrvaneSessionLog::isSessionJson (std::string_view text, const std::string& productId)
{
    juce::var parsed;

    if (! JsonReader::parse (text, parsed) || parsed.getDynamicObject() == nullptr)
        return false;

    const auto& events = parsed["events"];
    const auto& schemaVersion = parsed["schemaVersion"];

    // Accepts only the shape this file writes: schema 1, this product's id, and no more events
    // than the ring holds.
    if (! schemaVersion.isInt() || static_cast<int> (schemaVersion) != 1
        || ! parsed["productId"].isString() || parsed["productId"].toString() != juce::String::fromUTF8 (productId.c_str())
        || ! parsed["productVersion"].isString()
        || ! events.isArray() || events.size() > sessionEventCapacity)
        return false;

    for (const auto& event : *events.getArray())
        if (event.getDynamicObject() == nullptr || ! (event["time"].isInt() || event["time"].isInt64())
            || ! event["type"].isString() || ! event["detail"].isString())
            return false;

    return true;
}

const char* OrvaneSessionLog::sessionEventTypeName (int type) noexcept
{
    switch (type)
    {
        case SessionEventType::sessionStart: return "session_start";
        case SessionEventType::sessionEnd: return "session_end";
        case SessionEventType::host: return "host";
        case SessionEventType::preset: return "preset";
        case SessionEventType::parameter: return "parameter";
        case SessionEventType::dspAnomaly: return "dsp_anomaly";
        case SessionEventType::error: return "error";
        // Any other type number is written as "unknown" rather than rejected.
        default: return "unknown";
    }
}

} // namespace orvane::dsp
