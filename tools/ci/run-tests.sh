#!/usr/bin/env bash
# The whole test suite: the Release build with every test, the concurrency tests again under
# ThreadSanitizer, and a bounded run of each fuzzer.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
"$root/tools/ci/install-deps.sh"

jobs="$(nproc)"

echo "== Release build and tests"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j"$jobs"
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir build/release -j"$jobs" --output-on-failure --timeout 600

echo "== ThreadSanitizer build and concurrency tests"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARN_SANITIZER=thread -DTARN_BUILD_BENCHMARKS=OFF
cmake --build build/tsan -j"$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir build/tsan -L concurrency -j"$jobs" --output-on-failure --timeout 900

echo "== Fuzzers"
TARN_FUZZ_BUILD_DIR="$root/build/fuzz" "$root/tools/ci/run-fuzzers.sh"
