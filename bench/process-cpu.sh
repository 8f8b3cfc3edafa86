#!/usr/bin/env bash
# CPU of justkeys and of FluidSynth side by side: a private JACK dummy server, justkeys under
# Xvfb with its window shown and its output started, FluidSynth on the same server, and one MIDI
# client playing 100 notes a second into both for 10 seconds. Prints each process's CPU as a
# percentage of one core over those seconds, from /proc (utime + stime), and justkeys' window
# thread apart.
#
#     bench/process-cpu.sh [JUSTKEYS_EXECUTABLE] [SECONDS]
#
# Needs jackd, jack_midiseq, jack_connect, jack_lsp, Xvfb (xvfb-run), xdotool and fluidsynth.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
executable="$(realpath "${1:-$here/build/release/app/justkeys}")"
seconds="${2:-10}"
rate=48000
period=256
soundfont=/usr/share/sounds/sf2/default-GM.sf2

# JACK keeps its servers in /dev/shm, at most 8 to a machine: as root, in a /dev/shm of our own.
if [ -z "${JUSTKEYS_CPU_PRIVATE_SHM:-}" ] && [ "$(id -u)" = 0 ]; then
    JUSTKEYS_CPU_PRIVATE_SHM=1 exec unshare --mount --propagation private sh -c \
        'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$0" "$@"' "$0" "$executable" "$seconds"
fi
if [ -z "${JUSTKEYS_CPU_ON_DISPLAY:-}" ]; then
    JUSTKEYS_CPU_ON_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
        "$0" "$executable" "$seconds"
fi

for tool in jackd jack_midiseq jack_connect jack_lsp xdotool fluidsynth; do
    command -v "$tool" >/dev/null || { echo "process-cpu: $tool is not installed" >&2; exit 1; }
done

# A server of our own name, and a home of our own, so that nothing meets another run's.
work="$(mktemp -d)"
export JACK_DEFAULT_SERVER="justkeys-cpu-$$"
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 20 s for a JACK port whose name matches.
wait_for_port() {
    for _ in $(seq 200); do
        if jack_lsp 2>/dev/null | grep -q -- "$1"; then
            jack_lsp | grep -- "$1" | head -n 1
            return 0
        fi
        sleep 0.1
    done
    echo "process-cpu: no JACK port $1; the logs:" >&2
    tail -n 5 "$work"/*.log >&2
    return 1
}

ticks() {  # utime + stime of a process or a thread, from its stat line
    awk '{ sub(/.*\) /, ""); print $12 + $13 }' "$1"
}

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p "$period" \
    >"$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 20 >/dev/null 2>&1 || { echo "process-cpu: jackd did not start:" >&2; cat "$work/jackd.log" >&2; exit 1; }

JUSTKEYS_AUDIO=jack QT_QPA_PLATFORM=xcb "$executable" >"$work/justkeys.log" 2>&1 &
justkeys=$!
pids+=("$justkeys")
window="$(xdotool search --sync --onlyvisible --name '^justkeys' | head -n 1)"
xdotool windowfocus --sync "$window" key F5  # Start
justkeys_in="$(wait_for_port 'justkeys:midi_in')"

# Its shell reads a pipe that stays open, as with -i it would leave at once.
mkfifo "$work/fluidsynth.in"
exec 3<>"$work/fluidsynth.in"
fluidsynth -q -a jack -m jack -r "$rate" -o midi.jack.id=fluidsynth -o audio.jack.id=fluidsynth \
    -o audio.jack.autoconnect=0 "$soundfont" <&3 >"$work/fluidsynth.log" 2>&1 &
fluidsynth=$!
pids+=("$fluidsynth")
fluidsynth_in="$(wait_for_port 'fluidsynth.*midi')"

# 100 notes a second over the 40 keys' notes (36 ... 75), each 5 ms long, looped.
notes=()
step=$((rate / 100))
for i in $(seq 0 99); do
    notes+=($((i * step)) $((36 + i % 40)) $((rate / 200)))
done
jack_midiseq notes "$rate" "${notes[@]}" >"$work/midiseq.log" 2>&1 &
pids+=($!)
sequencer_out="$(wait_for_port 'notes:out')"
jack_connect "$sequencer_out" "$justkeys_in"
jack_connect "$sequencer_out" "$fluidsynth_in"
sleep 1  # past the first notes' start-up

hz="$(getconf CLK_TCK)"
declare -A before
for name in justkeys fluidsynth; do
    before[$name]="$(ticks "/proc/${!name}/stat")"
done
before[window]="$(ticks "/proc/$justkeys/task/$justkeys/stat")"
declare -A threads
for task in /proc/"$justkeys"/task/*; do
    threads[${task##*/}]="$(ticks "$task/stat")"
done
sleep "$seconds"
# The busiest thread but the window's over the same seconds: libjack's process thread.
jack_thread=0
for tid in "${!threads[@]}"; do
    [ "$tid" = "$justkeys" ] && continue
    used=$(($(ticks "/proc/$justkeys/task/$tid/stat" 2>/dev/null || echo "${threads[$tid]}") - threads[$tid]))
    [ "$used" -ge "$jack_thread" ] && jack_thread=$used
done
percent() {
    awk -v a="$1" -v b="$2" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.1f", (b - a) * 100 / hz / s }'
}
echo "CPU % of one core over ${seconds} s at 100 notes/s (period $period, rate $rate):"
echo "  justkeys      $(percent "${before[justkeys]}" "$(ticks "/proc/$justkeys/stat")")"
echo "    its window thread $(percent "${before[window]}" "$(ticks "/proc/$justkeys/task/$justkeys/stat")")"
echo "    its JACK thread $(percent 0 "$jack_thread")"
echo "  fluidsynth    $(percent "${before[fluidsynth]}" "$(ticks "/proc/$fluidsynth/stat")")"
