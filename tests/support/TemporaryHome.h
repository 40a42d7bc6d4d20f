#pragma once

#include <filesystem>
#include <string>

namespace tarn::test
{

// Points HOME at a fresh temporary folder for the lifetime of the object, so that everything
// written under the user's application-data folder stays inside it. Restores HOME and removes
// the folder afterwards.
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

    const std::filesystem::path& path() const noexcept { return folder; }

    // ~/.config, where the plug-in keeps its files on Linux.
    std::filesystem::path applicationDataDirectory() const { return folder / ".config"; }

private:
    std::filesystem::path folder;
    std::string previousHome;
    bool hadPreviousHome = false;
};

} // namespace tarn::test
