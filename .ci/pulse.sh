#!/bin/sh
# A private sound server with one null sink, for the audio tests.
#
#   exports=$(.ci/pulse.sh start) && eval "$exports"   # starts it; prints the exports that reach it
#   .ci/pulse.sh stop                                  # stops the server started here, by its PID
#
# Keep the output before evaluating it: in eval "$(.ci/pulse.sh start)" a failed start is an
# empty eval, which succeeds.
#
# KESTROVIN_PULSE_DIR chooses the folder for its socket, PID and log
# (default: $XDG_RUNTIME_DIR, or /tmp/xdg-<uid>).
set -eu

dir=${KESTROVIN_PULSE_DIR:-${XDG_RUNTIME_DIR:-/tmp/xdg-$(id -u)}}
pidfile=$dir/kestrovin-pulse.pid
socket=$dir/pulse/native

start() {
    mkdir -p "$dir/pulse"
    chmod 700 "$dir" "$dir/pulse"
    if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
        echo "pulse.sh: a server started here is still running (PID $(cat "$pidfile"))" >&2
        exit 1
    fi
    export XDG_RUNTIME_DIR="$dir"
    export PULSE_RUNTIME_PATH="$dir/pulse"
    export PULSE_STATE_PATH="$dir/pulse"
    export PULSE_SERVER="unix:$socket"
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" \
        -L "module-null-sink sink_name=ci_null" >"$dir/pulse.log" 2>&1 &
    echo $! >"$pidfile"
    i=0
    until pactl info >/dev/null 2>&1; do
        i=$((i + 1))
        if [ "$i" -ge 100 ] || ! kill -0 "$(cat "$pidfile")" 2>/dev/null; then
            echo "pulse.sh: the server did not come up; see $dir/pulse.log" >&2
            stop
            exit 1
        fi
        sleep 0.1
    done
    pactl set-default-sink ci_null
    echo "export XDG_RUNTIME_DIR='$dir'"
    echo "export PULSE_SERVER='unix:$socket'"
}

stop() {
    [ -f "$pidfile" ] || return 0
    pid=$(cat "$pidfile")
    if kill "$pid" 2>/dev/null; then
        i=0
        while kill -0 "$pid" 2>/dev/null && [ "$i" -lt 50 ]; do
            i=$((i + 1))
            sleep 0.1
        done
    fi
    rm -f "$pidfile"
}

case "${1:-}" in
start) start ;;
stop) stop ;;
*)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
