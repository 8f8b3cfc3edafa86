#!/usr/bin/env bash
# Installs what is missing, builds justkeys in its normal and sanitizer builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

source scripts/lib/private-shm.sh

jobs=$(nproc)
for preset in debug asan tsan; do
    echo "=== ${preset} build ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    private_shm ctest --preset "$preset" -j "$jobs"
done
