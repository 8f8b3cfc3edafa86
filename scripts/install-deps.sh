#!/usr/bin/env bash
# Installs every Debian package that justkeys needs to build, run and test, where missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git clang-format
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core
    librtaudio-dev librtmidi-dev libjack-jackd2-dev jackd2
    libsndfile1-dev fluidsynth timgm6mb-soundfont
    xvfb xdotool x11-utils
    python3-pyatspi at-spi2-core dbus-daemon
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

echo "Installing: ${missing[*]}"
# jackd2 asks whether to enable real-time scheduling for the audio group; answer it up front.
echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo[@]}" debconf-set-selections
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
