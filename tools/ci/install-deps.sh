#!/usr/bin/env bash
# Installs everything the build, the main job and the tests need on a fresh Debian 12 machine.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
    # JUCE and the system libraries it builds against
    juce-modules-source libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev
    libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libgl1-mesa-dev libgl1-mesa-dri libcurl4-openssl-dev libpng-dev libjpeg-dev
    # our own dependencies
    libsodium-dev libexpat1-dev rapidjson-dev patch fonts-jetbrains-mono
    # the panel lettering's serif and the readout's monospaced face
    fonts-dejavu-core
    # tests and benchmarks; Ardour 7 runs the projects in a real DAW (ardour7-lua)
    libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev xvfb xauth ardour
)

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
