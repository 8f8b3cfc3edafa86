#!/usr/bin/env bash
# Runs one build's tests many times over while every core is kept busy, to show that they pass
# however loaded the machine is: `stress-ng --cpu 0` beside STREAMS test runs at once, each in a
# /dev/shm (and so a set of JACK servers) of its own, each repeating every test until it fails.
# Leaves out the package tests and the format check, which neither play nor show anything, and
# the command-line export, whose work folder is one per build. A failed test's output is kept
# whole, so that the reason a rare failure gives is never cut off.
#   scripts/repeat-under-load.sh PRESETS REPEATS STREAMS
# PRESETS is one build or several joined by commas ("debug,asan,tsan"): several run at once, each
# with STREAMS streams of its own, beside one stress-ng. REPEATS is the number of runs of each test
# in all for each build, shared among its streams.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/private-shm.sh

IFS=, read -r -a presets <<<"${1:?presets: debug, asan or tsan, or several joined by commas}"
repeats=${2:-30}
streams=${3:-6}
per_stream=$(((repeats + streams - 1) / streams))
left_out='^(clang-format|package|package_installs_in_a_fresh_root|justkeys_export_tuning)$'
logs=$(mktemp -d "/tmp/justkeys-repeat-XXXXXX")

command -v stress-ng >/dev/null || { echo "stress-ng is not installed (scripts/install-deps.sh)"; exit 1; }
stress-ng --cpu 0 --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null || true' EXIT

start=$(date +%s)
declare -A pid_of
for preset in "${presets[@]}"; do
    for stream in $(seq 1 "$streams"); do
        private_shm ctest --preset "$preset" -j 2 --output-on-failure -E "$left_out" \
            --test-output-size-failed 10000000 --repeat "until-fail:${per_stream}" \
            >"${logs}/${preset}-stream-${stream}.log" 2>&1 &
        pid_of["${preset}-${stream}"]=$!
    done
done
failed=0
for run in "${!pid_of[@]}"; do
    wait "${pid_of[$run]}" || failed=$((failed + 1))
done
seconds=$(($(date +%s) - start))

for preset in "${presets[@]}"; do
    for stream in $(seq 1 "$streams"); do
        log="${logs}/${preset}-stream-${stream}.log"
        echo "${preset} stream ${stream}: $(grep -E 'tests passed' "$log" || echo 'no summary')"
        grep -E '\(Failed\)|\(Timeout\)|\(SEGFAULT\)|\(Subprocess aborted\)' "$log" || true
    done
done
echo "${1}: ${streams} streams each x ${per_stream} repeats under stress-ng --cpu 0 in ${seconds} s;" \
    "${failed} streams failed; logs in ${logs}"
[ "$failed" -eq 0 ]
