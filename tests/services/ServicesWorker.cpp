// A second process for the tests of the files that several processes share: it does what one
// plug-in process does with them, at the moment the test chooses, and prints what happened.
//
//   services_worker privacy <flag> <0|1> <go file> [<end file>]
//       reads the privacy settings, prints "ready", waits for the go file, stores the flags
//       with that one changed and prints "saved" or "not saved". With an end file, waits for
//       that file before the instance goes (and the process ends).
//   services_worker crash <instances> <label>
//       opens that many session logs, each logging "<label>-<n>", prints "ready" and waits to
//       be killed, as a host with several instances that dies.
//   services_worker start <go file>
//       prints "ready", waits for the go file, then creates the platform services as a new
//       instance does (recovering crashed sessions), forwards the pending crash reports as the
//       hub client's first tick does, ends cleanly and prints "done".
#include "ServicesTestSupport.h"

#include "OrvanePrivacySettings.h"
#include "OrvaneSessionLog.h"
#include "PlatformServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace orvane::dsp;

void say (const char* line)
{
    std::printf ("%s\n", line);
    std::fflush (stdout);
}

// Everyone starts within a fraction of a millisecond of the others.
void waitFor (const char* goFile)
{
    while (! std::filesystem::exists (goFile))
        std::this_thread::sleep_for (std::chrono::microseconds (100));
}

bool PrivacyFlags::*flagNamed (const char* name)
{
    const struct
    {
        const char* name;
        bool PrivacyFlags::*flag;
    } flags[] = {
        { "localHubCommunication", &PrivacyFlags::localHubCommunication },
        { "productDiscovery", &PrivacyFlags::productDiscovery },
        { "announcements", &PrivacyFlags::announcements },
        { "shareCrashReports", &PrivacyFlags::shareCrashReports },
        { "anonymousTelemetry", &PrivacyFlags::anonymousTelemetry },
    };

    for (const auto& f : flags)
        if (std::strcmp (f.name, name) == 0)
            return f.flag;

    return nullptr;
}

int changePrivacyFlag (const char* name, bool value, const char* goFile, const char* endFile)
{
    const auto flag = flagNamed (name);

    if (flag == nullptr)
        return 2;

    OrvanePrivacySettings settings;
    say ("ready");
    waitFor (goFile);

    auto flags = settings.getFlags();
    flags.*flag = value;
    say (settings.setFlags (flags) ? "saved" : "not saved");

    if (endFile != nullptr)
        waitFor (endFile);

    return 0;
}

[[noreturn]] void crashWithSessions (int instances, const juce::String& label)
{
    std::vector<std::unique_ptr<OrvaneSessionLog>> logs;

    for (int i = 0; i < instances; ++i)
    {
        logs.push_back (std::make_unique<OrvaneSessionLog> (tarn::test::tarnDescriptor()));
        logs.back()->log (SessionEventType::preset, label + "-" + juce::String (i));
        logs.back()->flush();
    }

    say ("ready");

    for (;;)
        std::this_thread::sleep_for (std::chrono::seconds (1));
}

int startInstance (const char* goFile)
{
    say ("ready");
    waitFor (goFile);

    {
        PlatformServices services (tarn::test::tarnDescriptor(), tarn::test::tarnIdentity());
        services.getHubClient().forwardCrashReport();
    }

    say ("done");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const std::vector<std::string> arguments (argv + 1, argv + argc);

    if ((arguments.size() == 4 || arguments.size() == 5) && arguments[0] == "privacy")
        return changePrivacyFlag (arguments[1].c_str(), arguments[2] == "1", arguments[3].c_str(),
                                  arguments.size() == 5 ? arguments[4].c_str() : nullptr);

    if (arguments.size() == 3 && arguments[0] == "crash")
        crashWithSessions (std::stoi (arguments[1]), juce::String (arguments[2]));

    if (arguments.size() == 2 && arguments[0] == "start")
        return startInstance (arguments[1].c_str());

    std::fprintf (stderr, "usage: services_worker privacy <flag> <0|1> <go file> [<end file>] | crash <instances> <label> | start <go file>\n");
    return 2;
}
