#!/usr/bin/env bash
# Runs one build's tests many times over while every core is kept busy, to show that they pass
# however loaded the machine is: `stress-ng --cpu 0` beside STREAMS test runs at once, each in a
# /dev/shm (and so a set of JACK servers) of its own, each repeating every test until it fails.
# Leaves out the package tests and the format check, which neither play nor show anything, and
# the command-line export, whose work folder is one per build.
#   scripts/repeat-under-load.sh PRESET REPEATS STREAMS
# REPEATS is the number of runs of each test in all, shared among the streams.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/private-shm.sh

preset=${1:?preset: debug, asan or tsan}
repeats=${2:-30}
streams=${3:-6}
per_stream=$(((repeats + streams - 1) / streams))
left_out='^(clang-format|package|package_installs_in_a_fresh_root|justkeys_export_tuning)$'
logs=$(mktemp -d "/tmp/justkeys-repeat-${preset}-XXXXXX")

command -v stress-ng >/dev/null || { echo "stress-ng is not installed (scripts/install-deps.sh)"; exit 1; }
stress-ng --cpu 0 --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null || true' EXIT

start=$(date +%s)
pids=()
for stream in $(seq 1 "$streams"); do
    private_shm ctest --preset "$preset" -j 2 --output-on-failure -E "$left_out" --repeat "until-fail:${per_stream}" \
        >"${logs}/stream-${stream}.log" 2>&1 &
    pids+=($!)
done
failed=0
for stream in $(seq 1 "$streams"); do
    wait "${pids[stream - 1]}" || failed=$((failed + 1))
done
seconds=$(($(date +%s) - start))

for stream in $(seq 1 "$streams"); do
    echo "stream ${stream}: $(grep -E 'tests passed' "${logs}/stream-${stream}.log" || echo 'no summary')"
    grep -E '\(Failed\)|\(Timeout\)|\(SEGFAULT\)|\(Subprocess aborted\)' "${logs}/stream-${stream}.log" || true
done
echo "${preset}: ${streams} streams x ${per_stream} repeats under stress-ng --cpu 0 in ${seconds} s;" \
    "${failed} streams failed; logs in ${logs}"
[ "$failed" -eq 0 ]
