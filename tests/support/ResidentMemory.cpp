/*
 * Reads the resident page count, the second field of /proc/self/statm, and multiplies it by the
 * system page size. An unreadable file gives 0.
 */
#include "ResidentMemory.h"

#include <fstream>
#include <unistd.h>

namespace tarn::test
{

size_t residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t> (::sysconf (_SC_PAGESIZE));
}

} // namespace tarn::test
