/*
 * Routes open, flock, renameat2 and chmod through hooks that tests can install: the linker's
 * --wrap sends each call to its __wrap_ function, which asks the matching slot for a hook, fails
 * the call with the returned errno when that is nonzero, and otherwise passes every argument to
 * the __real_ function. Each slot keeps its hook behind a shared pointer guarded by a mutex. A
 * hook replaced or cleared while it runs stays alive until that run ends.
 */
#include "SystemCallHooks.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <memory>
#include <mutex>

namespace tarn::test::hooks
{

namespace
{
template <typename Hook>
struct Slot
{
    std::mutex mutex;
    std::shared_ptr<const Hook> hook;

    void set (Hook newHook)
    {
        // An empty function becomes a null pointer, which run reads as no hook; the copy is built
        // before the lock is taken.
        auto installed = newHook ? std::make_shared<const Hook> (std::move (newHook)) : nullptr;
        const std::lock_guard<std::mutex> lock (mutex);
        hook = std::move (installed);
    }

    // Runs outside the lock, so a hook may make hooked calls or block.
    template <typename... Args>
    int run (Args... args)
    {
        std::shared_ptr<const Hook> current;

        {
            const std::lock_guard<std::mutex> lock (mutex);
            current = hook;
        }

        // No hook yields 0, which every wrapper reads as letting the call through.
        return current != nullptr ? (*current) (args...) : 0;
    }
};

struct Slots
{
    Slot<PathHook> open;
    Slot<LockHook> flock;
    Slot<RenameHook> rename;
    Slot<PathHook> chmod;
};

Slots& slots()
{
    // A function-local static is built on first use, so a hooked call made before main still finds
    // its slots.
    static Slots installed;
    return installed;
}

// Sets errno and returns -1, the failure convention shared by all four wrapped calls.
int failWith (int error)
{
    errno = error;
    return -1;
}
} // namespace

void onOpen (PathHook hook) { slots().open.set (std::move (hook)); }
void onFlock (LockHook hook) { slots().flock.set (std::move (hook)); }
void onRename (RenameHook hook) { slots().rename.set (std::move (hook)); }
void onChmod (PathHook hook) { slots().chmod.set (std::move (hook)); }

void clear()
{
    onOpen ({});
    onFlock ({});
    onRename ({});
    onChmod ({});
}

} // namespace tarn::test::hooks

using namespace tarn::test::hooks;

extern "C"
{
    int __real_open (const char* path, int flags, ...);
    int __real_flock (int descriptor, int operation);
    int __real_renameat2 (int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags);
    int __real_chmod (const char* path, mode_t mode);

    int __wrap_open (const char* path, int flags, ...)
    {
        mode_t mode = 0;

        // Only a call that may create a file passes a mode; O_TMPFILE shares bits with
        // O_DIRECTORY, so its whole mask must match.
        if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        {
            va_list arguments;
            va_start (arguments, flags);
            mode = static_cast<mode_t> (va_arg (arguments, unsigned int));
            va_end (arguments);
        }

        if (const int error = slots().open.run (path))
            return failWith (error);

        // Without a creating flag the mode is 0, and the real open does not read it.
        return __real_open (path, flags, mode);
    }

    int __wrap_flock (int descriptor, int operation)
    {
        if (const int error = slots().flock.run (descriptor, operation))
            return failWith (error);

        return __real_flock (descriptor, operation);
    }

    int __wrap_renameat2 (int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
    {
        // The rename hook sees only the two names, not the folder descriptors or flags.
        if (const int error = slots().rename.run (from, to))
            return failWith (error);

        return __real_renameat2 (fromFolder, from, toFolder, to, flags);
    }

    int __wrap_chmod (const char* path, mode_t mode)
    {
        if (const int error = slots().chmod.run (path))
            return failWith (error);

        return __real_chmod (path, mode);
    }
}
