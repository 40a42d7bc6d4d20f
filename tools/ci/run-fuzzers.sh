#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs each one from the
# committed corpus. Fails when a target crashes or breaks one of the properties it checks; the
# input that did it is left in the artifacts folder.
#
# By default (CI) each target runs a fixed number of inputs from a fixed seed into an emptied
# work folder, in one process, so one commit always gets the same verdict. Open-ended
# exploration runs outside CI with tools/fuzz-explore.sh (or TARN_FUZZ_SECONDS here), with a new
# seed each time and, with TARN_FUZZ_WORKERS, that many processes per target sharing the work
# folder (libFuzzer's -jobs/-workers; each writes its log to the logs folder).
#
#   tools/ci/run-fuzzers.sh
#   TARN_FUZZ_SECONDS=600 TARN_FUZZ_WORKERS=3 TARN_FUZZ_BUILD_DIR=/tmp/fz tools/ci/run-fuzzers.sh
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TARN_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${TARN_FUZZ_SECONDS:-}"
workers="${TARN_FUZZ_WORKERS:-1}"
seed="${TARN_FUZZ_SEED:-20261212}"
targets=(preset_file plugin_state)

# Inputs per target for the fixed run: about 40 s each on one core.
declare -A runs=([preset_file]=400000 [plugin_state]=40000)

if ! [[ "$workers" =~ ^[1-9][0-9]*$ ]]; then
    echo "TARN_FUZZ_WORKERS must be a positive whole number, not '$workers'" >&2
    exit 2
fi

if [ -z "$seconds" ] && [ "$workers" != 1 ]; then
    echo "TARN_FUZZ_WORKERS needs TARN_FUZZ_SECONDS: the fixed run stays in one process" >&2
    exit 2
fi

# Undefined behaviour stops a run as a crash does (libFuzzer keeps the input); the fuzzers are
# built with UBSan, which otherwise only prints. Suppressions are the sanitizer stage's, for
# third-party code only.
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 suppressions=$root/tools/ci/ubsan-suppressions.txt"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARN_BUILD_FUZZERS=ON \
    -DTARN_BUILD_BENCHMARKS=OFF
cmake --build "$build" --target "${targets[@]/%/_fuzzer}"
build="$(cd "$build" && pwd)"

status=0

for target in "${targets[@]}"; do
    # New inputs go to a scratch folder; the committed corpus is only read.
    work="$build/fuzz-work/$target"
    artifacts="$build/fuzz-artifacts/$target/"
    logs="$build/fuzz-logs/$target"
    mkdir -p "$work" "$artifacts"
    parallel=()
    folder="$PWD"

    if [ -n "$seconds" ]; then
        echo "== $target: ${seconds} s, random seed, $workers worker(s)"
        limit=(-max_total_time="$seconds")

        if [ "$workers" != 1 ]; then
            # Each job runs for the whole time; libFuzzer writes fuzz-<job>.log where it runs.
            parallel=(-jobs="$workers" -workers="$workers")
            rm -rf "$logs" && mkdir -p "$logs"
            folder="$logs"
        fi
    else
        rm -rf "$work" && mkdir -p "$work"
        echo "== $target: ${runs[$target]} inputs, seed $seed"
        limit=(-runs="${runs[$target]}" -seed="$seed")
    fi

    if ! (cd "$folder" && "$build/tests/fuzz/${target}_fuzzer" \
              "${limit[@]}" "${parallel[@]}" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
              -artifact_prefix="$artifacts" "$work" "$root/tests/fuzz/corpus/$target"); then
        echo "!! $target failed: see $artifacts (add the input to tests/fuzz/corpus/$target once fixed)"
        status=1
    fi

    if [ "${#parallel[@]}" -gt 0 ]; then
        total=$(cat "$logs"/fuzz-*.log 2>/dev/null | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{ s += $1 } END { print s + 0 }' || true)
        echo "== $target: $total inputs in all from $workers workers; logs in $logs"
        grep -h -E '^(preset file|plugin state): |^==[0-9]+==ERROR|^SUMMARY' "$logs"/fuzz-*.log || true
    fi
done

exit "$status"
