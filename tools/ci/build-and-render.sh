#!/usr/bin/env bash
# Builds the plug-in and renders a test signal (or the WAV file given as $1) through the built
# VST3 with the headless host. Further arguments go to the host, e.g. --param tarn=0.9; without
# any, the factory preset "Open Highs" is used.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
"$root/tools/ci/install-deps.sh" build

# The plug-in and the host only: the tests and the benchmarks need the tests' packages.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTARN_BUILD_TESTS=OFF -DTARN_BUILD_BENCHMARKS=OFF
cmake --build build/release -j"$(nproc)" --target Tarn_VST3 tarn-host

mkdir -p out
args=(render --output "$root/out/tarn-render.wav")
if [ $# -gt 0 ] && [ -f "$1" ]; then
    args+=(--input "$1")
    shift
fi
# Without options, the factory preset "Open Highs" shows what the plug-in does.
if [ $# -eq 0 ]; then
    set -- --program 1
fi
"$root/build/release/tools/host/tarn-host" "${args[@]}" "$@"
