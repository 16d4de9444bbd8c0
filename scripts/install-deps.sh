#!/usr/bin/env bash
# Installs every Debian package FuzzMarlin needs to build, test and run. Safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache python3 git clang-format patch
    juce-modules-source
    libgtest-dev libgmock-dev libbenchmark-dev
    libconcurrentqueue-dev libfftw3-dev zlib1g-dev libstb-dev libpng-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libxtst-dev
    libfreetype-dev libfontconfig1-dev
    libasound2-dev libjack-jackd2-dev libcurl4-openssl-dev libssl-dev
    libgl-dev libglu1-mesa-dev mesa-common-dev libgl1-mesa-dri
    xvfb xauth x11-utils x11-xkb-utils imagemagick openbox xdotool xclip
    fonts-inter
    jackd2
    xdg-utils
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    sudo_cmd=()
elif command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
else
    echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
    exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
