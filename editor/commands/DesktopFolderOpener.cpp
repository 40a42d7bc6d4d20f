#include "DesktopFolderOpener.h"

#include <memory>
#include <vector>

#include <unistd.h>

namespace orvane::dsp
{

namespace
{
// Openers still running. Asking whether one runs collects its exit status, so none is left
// behind as a zombie for the life of the host; the list only ever holds recent launches.
std::vector<std::unique_ptr<juce::ChildProcess>>& launchedOpeners()
{
    static std::vector<std::unique_ptr<juce::ChildProcess>> processes;
    return processes;
}

void forgetFinishedOpeners()
{
    auto& processes = launchedOpeners();
    std::erase_if (processes, [] (const auto& process) { return ! process->isRunning(); });
}
} // namespace

juce::File DesktopFolderOpener::findOpener()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});

    for (const auto& directory : juce::StringArray::fromTokens (path, ":", {}))
    {
        if (! juce::File::isAbsolutePath (directory))
            continue;

        const auto candidate = juce::File (directory).getChildFile ("xdg-open");

        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }

    return {};
}

bool DesktopFolderOpener::open (const juce::File& folder, juce::String& error)
{
    forgetFinishedOpeners();

    const auto opener = findOpener();

    if (opener == juce::File())
    {
        error = "No program to open folders was found (xdg-open). The folder is:\n" + folder.getFullPathName();
        return false;
    }

    auto process = std::make_unique<juce::ChildProcess>();

    if (! process->start (juce::StringArray { opener.getFullPathName(), folder.getFullPathName() }, 0))
    {
        error = "Could not start " + opener.getFullPathName() + ". The folder is:\n" + folder.getFullPathName();
        return false;
    }

    launchedOpeners().push_back (std::move (process));
    return true;
}

} // namespace orvane::dsp
