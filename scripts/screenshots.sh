#!/usr/bin/env bash
# Makes the screenshots of docs/ from the debug build's window, drawn offscreen at each screen's
# size and scale. Run after `cmake --build --preset debug`.
set -euo pipefail
cd "$(dirname "$0")/.."
draw=build/debug/tests/app/justkeys_screenshots
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
shoot() {  # OUT WIDTH HEIGHT SCALE [dark]
    HOME="$home" XDG_CONFIG_HOME="$home" QT_SCALE_FACTOR="$4" "$draw" "docs/$1" "$2" "$3" "${@:5}"
}
shoot screenshot-1366x768.png 1366 768 1
shoot screenshot-1366x768-125.png 1366 768 1.25
shoot screenshot-1920x1080.png 1920 1080 1
shoot screenshot-dark.png 1366 768 1 dark
