#!/usr/bin/env bash
# Installs every Debian package that justkeys needs to build, run and test, where missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git clang-format
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core
    librtaudio-dev librtmidi-dev libjack-jackd2-dev jackd2 libsamplerate0-dev
    libasound2-dev libxkbcommon-dev libxkbcommon-x11-dev xkb-data
    libsndfile1-dev fluidsynth timgm6mb-soundfont
    xvfb xdotool x11-utils x11-xserver-utils
    python3-pyatspi at-spi2-core dbus-daemon
    locales procps stress-ng
    lintian appstream help2man desktop-file-utils debootstrap
    liblo-dev
    lv2-dev lv2-examples jalv lilv-utils sordi liblilv-dev
)

# Numbers and tuning files are tested under a decimal-comma locale, which must exist.
test_locale=de_DE.UTF-8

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

if [ ${#missing[@]} -ne 0 ]; then
    echo "Installing: ${missing[*]}"
    # jackd2 asks whether to enable real-time scheduling for the audio group; answer it up front.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo[@]}" debconf-set-selections
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# locale -a spells UTF-8 as "utf8"; localedef works where /etc/locale.gen is absent too.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    echo "Generating the locale $test_locale"
    "${sudo[@]}" localedef -i de_DE -c -f UTF-8 "$test_locale"
fi
