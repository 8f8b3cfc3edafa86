#!/usr/bin/env bash
# Launch to window mapped, on JACK: runs the instrument RUNS times under a private Xvfb and a
# private JACK server (dummy driver, 44100 Hz), and prints min/median/max in milliseconds.
# Usage: bench/measure-startup.sh [EXECUTABLE] [RUNS]
set -euo pipefail
executable=${1:-build/release/app/justkeys}
runs=${2:-15}
display=:${JUSTKEYS_BENCH_DISPLAY:-93}
server=justkeys-startup-bench
config=$(mktemp -d)

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
JACK_NO_AUDIO_RESERVATION=1 jackd -n "$server" -d dummy -r 44100 -p 256 >/dev/null 2>&1 &
jackd=$!
trap 'kill $xvfb $jackd 2>/dev/null; sleep 1; kill -9 $xvfb $jackd 2>/dev/null; wait 2>/dev/null; rm -rf "$config"' EXIT
sleep 1.5

export DISPLAY=$display JACK_DEFAULT_SERVER=$server XDG_CONFIG_HOME=$config
export JUSTKEYS_AUDIO=jack JACK_NO_START_SERVER=1
times=()
for ((i = 0; i < runs; ++i)); do
    start=$(date +%s%N)
    "$executable" 2>/dev/null &
    app=$!
    until xdotool search --onlyvisible --name '^justkeys' >/dev/null 2>&1; do :; done
    mapped=$(date +%s%N)
    times+=($(((mapped - start) / 1000000)))
    # Its JACK clients open just after the window maps: a program killed in the middle of that
    # can leave libjack's shared metadata database locked for every later client.
    sleep 0.5
    kill $app
    wait $app 2>/dev/null || true
    sleep 0.3
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "launch to window mapped on JACK over $runs runs (ms): min ${sorted[0]}" \
     "median ${sorted[$((runs / 2))]} max ${sorted[$((runs - 1))]}"
echo "all: ${times[*]}"
