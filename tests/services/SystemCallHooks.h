#pragma once

#include <functional>

// Lets a test step in before chosen system calls that the code under test makes: to fail them as
// a system at its limits does, or to change the file system at that very moment, as another
// process could. Only a program linked with -Wl,--wrap for open, flock, renameat2 and chmod has
// them. A hook returns 0 to let the call run, or an errno to fail it with; it runs on the
// caller's thread, and may itself make the calls it hooks.
namespace tarn::test::hooks
{

using PathHook = std::function<int (const char* path)>;
using RenameHook = std::function<int (const char* from, const char* to)>;
using LockHook = std::function<int (int descriptor, int operation)>;

void onOpen (PathHook hook);
void onFlock (LockHook hook);
void onRename (RenameHook hook); // renameat2, names relative to the working folder
void onChmod (PathHook hook);

// Removes every hook; the calls run as they are.
void clear();

// Removes every hook on construction and destruction, so no hook outlives its test.
struct ClearedHooks
{
    ClearedHooks() { clear(); }
    ~ClearedHooks() { clear(); }
};

} // namespace tarn::test::hooks
