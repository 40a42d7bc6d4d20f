#pragma once

#if defined(__SANITIZE_ADDRESS__)
 #include <dlfcn.h>
#endif

namespace tarn::host
{

// Under AddressSanitizer only: keeps Mesa's software OpenGL driver (and the LLVM it links)
// loaded until the process ends. Mesa unloads it when the last OpenGL display closes, and what it
// still holds would then be reported at exit as leaks from an unknown module, which no
// suppression can name. Called first thing in main by the programs that open OpenGL windows.
inline void keepGraphicsDriverLoaded()
{
#if defined(__SANITIZE_ADDRESS__)
    dlopen ("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
#endif
}

} // namespace tarn::host
