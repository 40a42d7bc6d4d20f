#!/usr/bin/env bash
# Installs on a fresh Debian 12 machine what one of two jobs needs:
#   install-deps.sh build   the build of the plug-in and tarn-host, and a render through them
#                           (configured with -DTARN_BUILD_TESTS=OFF -DTARN_BUILD_BENCHMARKS=OFF)
#   install-deps.sh tests   that, and what the tests, the benchmarks, the sanitizer and fuzzer
#                           builds and the format check add (Ardour among them)
# Without an argument, the tests' set.
set -euo pipefail

build_packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config
    # JUCE and the system libraries it builds against
    juce-modules-source libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev
    libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libgl1-mesa-dev libgl1-mesa-dri libcurl4-openssl-dev libpng-dev libjpeg-dev
    # our own dependencies
    libsodium-dev libexpat1-dev rapidjson-dev patch fonts-jetbrains-mono
    # the panel lettering's serif and the readout's monospaced face
    fonts-dejavu-core
)

test_packages=(
    # the fuzzers and the sanitizers' runtime (clang), the format check
    clang libclang-rt-14-dev clang-format
    # tests and benchmarks (FFTW is the FFT benchmark's reference); the editor's tests run under
    # Xvfb; Ardour 7 runs the projects in a real DAW (ardour7-lua)
    libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev xvfb xauth ardour
)

case "${1:-tests}" in
    build) packages=("${build_packages[@]}") ;;
    tests) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
    *)
        echo "usage: $0 [build|tests]" >&2
        exit 2
        ;;
esac

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
