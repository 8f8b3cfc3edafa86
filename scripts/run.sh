#!/usr/bin/env bash
# Installs what is missing, builds justkeys and starts the instrument.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target justkeys
exec build/release/app/justkeys "$@"
