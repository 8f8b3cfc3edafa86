#!/usr/bin/env bash
# Main-thread wake-ups while the output runs with nothing played: starts a private JACK server
# (dummy driver) inside a private /dev/shm and a private Xvfb, starts the instrument on them,
# presses Start (F5), lets it run idle and counts the context switches (voluntary and not) of
# its main thread from /proc, RUNS times. Prints min/median/max wake-ups per second of the main
# thread, and for the last run every thread's.
# Usage: bench/idle-wakeups.sh [EXECUTABLE] [SECONDS] [RUNS] [PERIOD]
set -euo pipefail
executable=$(realpath "${1:-build/release/app/justkeys}")
seconds=${2:-10}
runs=${3:-3}
period=${4:-256}

# JACK's shared memory lives in /dev/shm: a tmpfs of our own there keeps this server from ever
# meeting another one on the machine.
if [[ -z ${JUSTKEYS_BENCH_PRIVATE_SHM:-} ]]; then
    export JUSTKEYS_BENCH_PRIVATE_SHM=1
    exec unshare --mount --propagation private \
        sh -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$0" "$@"' \
        "$0" "$executable" "$seconds" "$runs" "$period"
fi

for tool in Xvfb jackd jack_lsp xdotool; do
    command -v "$tool" >/dev/null || { echo "idle-wakeups: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
stop_all() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap stop_all EXIT

# Xvfb picks a free display itself and writes its number.
Xvfb -displayfd 3 -noreset -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
pids+=($!)
until [[ -s $work/display ]]; do sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")

server=justkeys-idle-bench-$$
JACK_NO_AUDIO_RESERVATION=1 jackd -n "$server" -d dummy -r 44100 -p "$period" \
    >"$work/jackd.log" 2>&1 &
pids+=($!)
export JACK_DEFAULT_SERVER=$server JACK_NO_START_SERVER=1
until jack_lsp >/dev/null 2>&1; do sleep 0.1; done

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export JUSTKEYS_AUDIO=jack QT_QPA_PLATFORM=xcb

# Voluntary plus nonvoluntary context switches of one thread.
switches() {
    awk '/^(non)?voluntary_ctxt_switches/ { sum += $2 } END { print sum }' \
        "/proc/$1/task/$2/status"
}

rates=()
for ((run = 0; run < runs; ++run)); do
    "$executable" >"$work/justkeys.log" 2>&1 &
    app=$!
    pids+=($app)
    window=$(xdotool search --sync --onlyvisible --name '^justkeys' | head -n1)
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers F5
    until jack_lsp 2>/dev/null | grep -q '^justkeys:out_1$'; do sleep 0.1; done
    sleep 2  # the start's own work done
    declare -A before=()
    for task in /proc/$app/task/*; do
        before[${task##*/}]=$(switches "$app" "${task##*/}")
    done
    sleep "$seconds"
    report=()
    for task in /proc/$app/task/*; do
        tid=${task##*/}
        [[ -n ${before[$tid]:-} ]] || continue
        now=$(switches "$app" "$tid")
        name=$(cat "$task/comm")
        report+=("$(awk -v d=$((now - before[$tid])) -v s="$seconds" -v n="$name" -v t="$tid" \
            'BEGIN { printf "%9.1f/s  %s (%s)", d / s, n, t }')")
        if [[ $tid == "$app" ]]; then
            rates+=("$(awk -v d=$((now - before[$tid])) -v s="$seconds" \
                'BEGIN { printf "%.1f", d / s }')")
        fi
    done
    unset before
    kill "$app"
    wait "$app" 2>/dev/null || true
    # Its JACK client gone before the next run's opens.
    while jack_lsp 2>/dev/null | grep -q '^justkeys:'; do sleep 0.1; done
done

sorted=($(printf '%s\n' "${rates[@]}" | sort -g))
echo "main-thread wake-ups per second, idle with the output on JACK (period $period)," \
     "over $runs runs of ${seconds} s: min ${sorted[0]} median ${sorted[$((runs / 2))]}" \
     "max ${sorted[$((runs - 1))]}"
echo "all runs: ${rates[*]}"
echo "every thread, last run:"
printf '%s\n' "${report[@]}"
