#!/usr/bin/env bash
# Builds the viewer and runs every test: unit, window (offscreen), audio through a private
# sound server, and end-to-end runs of the real program under a private X server.
#
#   tools/run-tests.sh [preset] [extra ctest arguments]     preset: dev (default), asan, release
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${1:-dev}
shift || true

tools/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"

# Everything started here is stopped here, by PID.
work=$(mktemp -d /tmp/kestrovin-tests.XXXXXX)
chmod 700 "$work"
xvfb_pid=""
cleanup() {
  KESTROVIN_PULSE_DIR="$work" .ci/pulse.sh stop >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$work"
eval "$(KESTROVIN_PULSE_DIR="$work" .ci/pulse.sh start)"

# A private X server for the tests that show the real window.
for display in $(seq 90 120); do
  [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] && continue
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.1
  done
  export KESTROVIN_TEST_DISPLAY=":$display"
  break
done

ctest --preset "$preset" "$@"
