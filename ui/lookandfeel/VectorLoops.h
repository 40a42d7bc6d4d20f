#pragma once

// Per-pixel loops built for AVX2 too, the version chosen when the library loads. Not under
// ThreadSanitizer: the choice is made while the loader relocates the program, before the
// sanitizer's runtime is up, and the instrumented choosing code crashes there.
#if defined(__SANITIZE_THREAD__)
 #define TARN_VECTOR_LOOP
#else
 #define TARN_VECTOR_LOOP __attribute__ ((target_clones ("avx2", "default")))
#endif
