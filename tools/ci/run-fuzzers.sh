#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs each one for a
# bounded time, starting from the committed corpus. Fails when a target crashes or breaks one
# of the properties it checks; the input that did it is left in the artifacts folder.
#
#   tools/ci/run-fuzzers.sh                      # 60 s per target, build folder build-fuzz
#   TARN_FUZZ_SECONDS=600 TARN_FUZZ_BUILD_DIR=/tmp/fz tools/ci/run-fuzzers.sh
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TARN_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${TARN_FUZZ_SECONDS:-60}"
targets=(preset_file plugin_state)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARN_BUILD_FUZZERS=ON \
    -DTARN_BUILD_BENCHMARKS=OFF
cmake --build "$build" --target "${targets[@]/%/_fuzzer}"

status=0

for target in "${targets[@]}"; do
    # New inputs go to a scratch folder; the committed corpus is only read.
    work="$build/fuzz-work/$target"
    artifacts="$build/fuzz-artifacts/$target/"
    mkdir -p "$work" "$artifacts"

    echo "== $target: ${seconds} s"
    if ! "$build/tests/fuzz/${target}_fuzzer" \
            -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
            -artifact_prefix="$artifacts" "$work" "$root/tests/fuzz/corpus/$target"; then
        echo "!! $target failed: see $artifacts (add the input to tests/fuzz/corpus/$target once fixed)"
        status=1
    fi
done

exit "$status"
