#!/usr/bin/env bash
# The whole test suite: a check that the code is formatted, the Release build with every test (projects saved and reopened in
# Ardour 7 among them), the unit and in-process tests again
# under AddressSanitizer + UndefinedBehaviorSanitizer, the concurrency tests under
# ThreadSanitizer, and a bounded run of each fuzzer. Each stage builds in its own folder, so no
# stage reuses another's objects; each reports how long it took.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
"$root/tools/ci/install-deps.sh" tests

jobs="$(nproc)"
xvfb=(xvfb-run -a -s "-screen 0 1920x1080x24")
stage_times=()

stage_start()
{
    echo "== $1"
    stage_name="$1"
    stage_began=$SECONDS
}

stage_end()
{
    stage_times+=("$(printf '%5d s  %s' $((SECONDS - stage_began)) "$stage_name")")
}

trap 'printf "%s\n" "== Stage times" "${stage_times[@]}"' EXIT

stage_start "Formatting"
"$root/tools/ci/check-format.sh"
stage_end

stage_start "Release build and tests"
# The tests and the benchmarks named: the main job builds the same folder without them.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTARN_BUILD_TESTS=ON -DTARN_BUILD_BENCHMARKS=ON
cmake --build build/release -j"$jobs"
"${xvfb[@]}" ctest --test-dir build/release -j"$jobs" --output-on-failure --timeout 600
stage_end

# Every test but the benchmark runs (not built here: they measure nothing, and slowly under
# ASan), the exhaustive maths check (billions of calls, already run by the Release stage) and the
# projects in Ardour (whose processes do not load the sanitizer's runtime). The host-level tests
# run too: the plug-in and the host are both instrumented.
stage_start "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARN_SANITIZER=address -DTARN_BUILD_BENCHMARKS=OFF
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS="detect_leaks=1 strict_init_order=1 check_initialization_order=1" \
LSAN_OPTIONS="suppressions=$root/tools/ci/lsan-suppressions.txt" \
UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 suppressions=$root/tools/ci/ubsan-suppressions.txt" \
    "${xvfb[@]}" ctest --test-dir build/asan -LE "bench|exhaustive|daw" -j"$jobs" --output-on-failure --timeout 900
stage_end

stage_start "ThreadSanitizer build and concurrency tests"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARN_SANITIZER=thread -DTARN_BUILD_BENCHMARKS=OFF
cmake --build build/tsan -j"$jobs"
# The host-level editor runs (tarn-host view) are left to the other stages: their OpenGL windows
# run Mesa's LLVM-based driver and JUCE's render thread, which report races and lock inversions
# that are not ours. The in-process concurrency tests and the other host-level tests run here.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tools/ci/tsan-suppressions.txt" "${xvfb[@]}" \
    ctest --test-dir build/tsan -L concurrency -E "^Host(View|Workspace)Test\\." -j"$jobs" --output-on-failure --timeout 900
stage_end

stage_start "Fuzzers"
TARN_FUZZ_BUILD_DIR="$root/build/fuzz" "$root/tools/ci/run-fuzzers.sh"
stage_end
