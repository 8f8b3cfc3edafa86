#!/usr/bin/env bash
# Installs every Debian package that justkeys needs to build, run and test, where missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git clang-format
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core
    librtaudio-dev librtmidi-dev libjack-jackd2-dev jackd2 libsamplerate0-dev
    xvfb xdotool x11-utils
    python3-pyatspi at-spi2-core dbus-daemon
    locales
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

# The tuning tests write their files under a decimal-comma locale, which must exist.
generate_test_locale() {
    if locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
        return 0
    fi
    if grep -qE '^# *de_DE\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        "${sudo[@]}" sed -i -E 's/^# *(de_DE\.UTF-8 UTF-8)/\1/' /etc/locale.gen
    elif ! grep -qE '^de_DE\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        echo "de_DE.UTF-8 UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${sudo[@]}" locale-gen
}

if [ ${#missing[@]} -eq 0 ]; then
    generate_test_locale
    exit 0
fi

echo "Installing: ${missing[*]}"
# jackd2 asks whether to enable real-time scheduling for the audio group; answer it up front.
echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo[@]}" debconf-set-selections
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
generate_test_locale
