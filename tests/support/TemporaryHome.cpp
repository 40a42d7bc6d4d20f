/*
 * Creates a unique folder with mkdtemp in the system temporary directory, adds .config inside it
 * and points HOME there, remembering whether HOME was set. The destructor restores or unsets HOME,
 * then deletes the folder, ignoring errors.
 */
#include "TemporaryHome.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace tarn::test
{

TemporaryHome::TemporaryHome()
{
    auto pattern = (std::filesystem::temp_directory_path() / "tarn-home-XXXXXX").string();

    if (::mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("could not create a temporary home folder");

    folder = pattern;
    std::filesystem::create_directories (folder / ".config");

    if (const char* home = std::getenv ("HOME"))
    {
        previousHome = home;
        hadPreviousHome = true;
    }

    ::setenv ("HOME", folder.c_str(), 1);
}

TemporaryHome::~TemporaryHome()
{
    if (hadPreviousHome)
        ::setenv ("HOME", previousHome.c_str(), 1);
    else
        ::unsetenv ("HOME");

    std::error_code ignored;
    std::filesystem::remove_all (folder, ignored);
}

} // namespace tarn::test
