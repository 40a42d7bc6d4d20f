#pragma once

#include "ChildProcessLock.h"
#include "OrvaneSessionLog.h"
#include "ProductRecords.h"
#include "TemporaryHome.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace orvane::dsp
{

// Holds a session log's ring lock, as a busy flush would.
struct SessionLogTestAccess
{
    static std::mutex& ringMutex (OrvaneSessionLog& log) { return log.mutex; }
};

} // namespace orvane::dsp

namespace tarn::test
{

inline orvane::dsp::ProductDescriptor tarnDescriptor()
{
    orvane::dsp::ProductDescriptor descriptor;
    descriptor.name = "Tarn";
    descriptor.productId = "tarn";
    descriptor.version = "1.0.0";
    return descriptor;
}

inline orvane::dsp::ChannelIdentity tarnIdentity()
{
    return { "tarn", "1.0.0", "1.1.1" };
}

inline std::filesystem::path vendorFolder (const TemporaryHome& home)
{
    return home.applicationDataDirectory() / "Orvane DSP";
}

inline std::filesystem::path diagnosticsFolder (const TemporaryHome& home)
{
    return vendorFolder (home) / "Tarn" / "Diagnostics";
}

inline std::filesystem::path hubFolder (const TemporaryHome& home)
{
    return vendorFolder (home) / "Hub";
}

inline juce::File toFile (const std::filesystem::path& path)
{
    return juce::File (juce::String::fromUTF8 (path.c_str()));
}

inline std::string readBytes (const std::filesystem::path& path)
{
    juce::MemoryBlock block;
    toFile (path).loadFileAsData (block);
    return block.toString().toStdString();
}

inline void writeBytes (const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories (path.parent_path());
    std::ofstream (path, std::ios::binary | std::ios::trunc) << bytes;
}

// Sets a file's modification time to the millisecond.
inline void setModificationTime (const std::filesystem::path& path, juce::int64 millis)
{
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t> (millis / 1000);
    times[1].tv_nsec = static_cast<long> ((millis % 1000) * 1000000);
    ::utimensat (AT_FDCWD, path.c_str(), times, 0);
}

// Names of the live session files in a folder, in the order the file system lists them.
inline std::vector<std::string> liveFileNames (const std::filesystem::path& folder)
{
    std::vector<std::string> names;

    if (! std::filesystem::is_directory (folder))
        return names;

    for (const auto& entry : std::filesystem::directory_iterator (folder))
    {
        const auto name = entry.path().filename().string();

        if (name.rfind ("session-", 0) == 0 && name.size() > 5 && name.substr (name.size() - 5) == ".live")
            names.push_back (name);
    }

    return names;
}

// Names of the crash reports waiting in the diagnostics folder, sorted.
inline std::vector<std::string> pendingCrashNames (const std::filesystem::path& folder)
{
    std::vector<std::string> names;

    if (! std::filesystem::is_directory (folder))
        return names;

    for (const auto& entry : std::filesystem::directory_iterator (folder))
        if (const auto name = entry.path().filename().string(); name.rfind ("pending-crash", 0) == 0)
            names.push_back (name);

    std::sort (names.begin(), names.end());
    return names;
}

// A file as a write killed midway leaves it, last touched ageMs ago.
inline void plantOldFile (const std::filesystem::path& path, juce::int64 ageMs)
{
    writeBytes (path, "partial");
    setModificationTime (path, juce::Time::currentTimeMillis() - ageMs);
}

// A session file as the session log writes it: the only content passed on as a crash report.
inline std::string crashedSessionJson (const std::string& productId = "tarn", const std::string& detail = "1.0.0")
{
    return "{\"schemaVersion\":1,\"productId\":\"" + productId + "\",\"productVersion\":\"1.0.0\",\"events\":["
                                                                 "{\"time\":1765500000000,\"type\":\"session_start\",\"detail\":\""
        + detail + "\"}]}";
}

inline juce::var parseJson (const std::string& text)
{
    return juce::JSON::parse (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
}

} // namespace tarn::test
