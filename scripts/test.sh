#!/usr/bin/env bash
# Installs what is missing, builds justkeys in its normal and sanitizer builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# libjack keeps its metadata in a Berkeley DB under /dev/shm that every JACK client of the user
# opens; a process that died holding its lock leaves each later client waiting forever in
# jack_client_open. While no JACK server runs nothing uses it, so each run starts on a fresh one.
fresh_jack_metadata() {
    if ! pgrep -x jackd >/dev/null 2>&1; then
        rm -rf "/dev/shm/jack_db-$(id -u)"
    fi
}

jobs=$(nproc)
for preset in debug asan tsan; do
    echo "=== ${preset} build ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    fresh_jack_metadata
    ctest --preset "$preset" -j "$jobs"
done
