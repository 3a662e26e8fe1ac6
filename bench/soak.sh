#!/usr/bin/env bash
# Soak run, not part of CI: the shipped (release) viewer against the demo server pushing
# unbroken audio at 50 times the live rate (1000 frames a second instead of 20), for a given
# number of minutes (default 10). Prints the viewer's resident memory every minute, then the
# frames sent, the frames recorded and the datagrams the kernel dropped.
#
# Usage: bench/soak.sh [MINUTES] [BUILD_DIR]   (BUILD_DIR default: build/release)
# Runs as root in a network namespace of its own, under a private Xvfb; it builds the viewer
# and the demo server in BUILD_DIR first if they are missing.
set -euo pipefail

minutes=${1:-10}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${2:-$source_dir/build/release}
rate=1000 # audio frames a second: 50 x the live 20

if [[ ${KESTROVIN_SOAK_NETNS:-} != 1 ]]; then
    if [[ ! -x $build_dir/app/kestrovin ||
        ! -x $build_dir/tools/demo-server/kestrovin-demo-server ]]; then
        (cd "$source_dir" && cmake --preset release >/dev/null &&
            cmake --build --preset release --target kestrovin kestrovin-demo-server >/dev/null)
    fi
    export KESTROVIN_SOAK_NETNS=1
    exec unshare -n "$0" "$minutes" "$build_dir"
fi
ip link set lo up

viewer_bin=$build_dir/app/kestrovin
demo_bin=$build_dir/tools/demo-server/kestrovin-demo-server
workdir=$(mktemp -d /tmp/kestrovin-soak-XXXXXX)
pids=()
cleanup() {
    local pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    done
    rm -rf "$workdir"
}
trap cleanup EXIT

# A private X server on a display nobody uses.
for ((n = 300 + $$ % 100; n < 500; n++)); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$workdir/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
    [[ $(cat "/tmp/.X$n-lock" 2>/dev/null | tr -d ' ') == "${pids[-1]}" ]] && break
    kill "${pids[-1]}"; unset 'pids[-1]'
done
export DISPLAY=:$n XDG_RUNTIME_DIR=$workdir/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The demo pushes from 127.0.0.1: the viewer takes datagrams from its server only.
(cd "$workdir" && exec "$viewer_bin" --server 127.0.0.1) >"$workdir/viewer.log" 2>&1 &
viewer=$!
pids+=($viewer)
window=
for _ in $(seq 300); do
    window=$(xdotool search --name '^Kestrovin$' 2>/dev/null | head -1) && [[ -n $window ]] && break
    sleep 0.2
done
[[ -n $window ]] || { echo "the viewer's window did not appear" >&2; exit 1; }
xdotool mousemove --window "$window" 184 663 click 1 # Connect
sleep 1

drops() {
    awk '/^Udp:/ { if (!h) { for (i = 1; i <= NF; i++) c[$i] = i; h = 1 }
                   else print $c["RcvbufErrors"] }' /proc/net/snmp
}
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$viewer/status"; }
recorded() {
    local total=0 size f
    for f in "$workdir"/Wav8kHz*.wav; do
        size=$(stat -c %s "$f")
        total=$((total + (size - 44) / 800))
    done
    echo "$total"
}

drops_before=$(drops)
"$demo_bin" --push 127.0.0.1:5902 --audio-rate "$rate" --duration $((minutes * 60)) \
    >"$workdir/demo.log" 2>&1 &
demo=$!
pids+=($demo)
echo "soak: $minutes min at $rate audio frames/s; viewer pid $viewer, start RSS $(rss) kB"
first_minute_rss=
for ((m = 1; m <= minutes; m++)); do
    sleep 60
    now=$(rss)
    [[ -z $first_minute_rss ]] && first_minute_rss=$now
    echo "minute $m: RSS $now kB ($((now - first_minute_rss)) kB since minute 1)," \
        "recorded $(recorded) frames"
done
wait "$demo" || true
# Let the viewer take in what is still on its way.
previous=-1
while [[ $(recorded) != "$previous" ]]; do previous=$(recorded); sleep 1; done
sent=$(sed -n 's/.*sent \([0-9]*\) audio frames.*/\1/p' "$workdir/demo.log")
echo "frames sent: $sent"
echo "frames recorded: $(recorded) (in $(ls "$workdir"/Wav8kHz*.wav | wc -l) files)"
echo "datagrams dropped by the kernel: $(($(drops) - drops_before))"
echo "RSS growth after minute 1: $(($(rss) - first_minute_rss)) kB"
