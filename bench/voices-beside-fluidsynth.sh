#!/usr/bin/env bash
# The CPU per sounding voice of our voices and of FluidSynth, side by side on one private JACK
# dummy server: both idle, then both hold 64 notes, SECONDS_EACH s each (10 by default); each
# process's CPU is the sum of its threads' run time in /proc. FluidSynth plays an organ of the
# General MIDI soundfont, whose notes sound as long as they are held, as ours do.
# Usage: bench/voices-beside-fluidsynth.sh [build dir ...]   (default build/release; several
# build dirs, say of two branches, each play their voices as a client of their own)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" != "--inside" ]; then
    # A /dev/shm of its own, so the server meets no other JACK server of the machine.
    exec unshare --mount --propagation private \
        bash -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec bash "$0" --inside "$@"' \
        "$0" "$@"
fi
shift
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(build/release)
seconds=${SECONDS_EACH:-10}
rate=44100
period=256
notes=64
soundfont=/usr/share/sounds/sf2/TimGM6mb.sf2
work=$(mktemp -d)
pids=()
finish() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; --i)); do  # the clients before their server
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap finish EXIT

# Nanoseconds every thread of a process has run for.
cpu_ns() {
    local sum=0 task run
    for task in /proc/"$1"/task/*/schedstat; do
        read -r run _ <"$task" || continue
        sum=$((sum + run))
    done
    echo "$sum"
}

export JACK_DEFAULT_SERVER=voicesbench
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p "$period" >"$work/jackd.log" 2>&1 &
jackd=$!
pids+=("$jackd")
jack_wait -w -t 10 >/dev/null

names=() players=()
for build in "${builds[@]}"; do
    "$build/bench/voices_jack_host" "$notes" &
    names+=("voices of $build") players+=($!)
    pids+=($!)
done
mkfifo "$work/commands"
fluidsynth -a jack -n -o synth.polyphony=256 "$soundfont" <"$work/commands" >"$work/fluidsynth.log" 2>&1 &
names+=(FluidSynth) players+=($!)
pids+=($!)
names+=(jackd) players+=("$jackd")
exec 3>"$work/commands"
echo "prog 0 16" >&3  # the drawbar organ: sustained
until [ "$(jack_lsp 2>/dev/null | grep -c -e '^fluidsynth' -e '^justkeys-voices')" -ge \
    $((2 * ${#builds[@]} + 2)) ]; do
    sleep 0.2
done
sleep 1

# Percent of a core each player took over `seconds`, one line.
measure() {
    local before=() after=() i
    for i in "${!players[@]}"; do before[i]=$(cpu_ns "${players[i]}"); done
    sleep "$seconds"
    for i in "${!players[@]}"; do after[i]=$(cpu_ns "${players[i]}"); done
    for i in "${!players[@]}"; do
        awk -v d=$((after[i] - before[i])) -v s="$seconds" 'BEGIN { printf "%.3f ", d / s / 1e7 }'
    done
    echo
}

read -r -a idle < <(measure)
for ((i = 0; i < ${#builds[@]}; ++i)); do
    kill -USR1 "${players[i]}"
done
for ((key = 0; key < notes; ++key)); do
    echo "noteon 0 $((30 + key)) 100" >&3
done
sleep 1
read -r -a held < <(measure)
printf '%-44s %8s %10s %14s\n' "% of a core at ${rate} Hz" idle "$notes held" "per held note"
for i in "${!players[@]}"; do
    awk -v n="${names[i]}" -v i="${idle[i]}" -v h="${held[i]}" -v c="$notes" \
        'BEGIN { printf "%-44s %8.3f %10.3f %14.4f\n", n, i, h, (h - i) / c }'
done
