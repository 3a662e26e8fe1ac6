#!/usr/bin/env bash
# The first command to run: builds the viewer and the demo server if needed, then shows the
# viewer at work with the demo server pushing to it on 127.0.0.1:5902.
#
# With a display: press "Connect" and watch the units move and change colour; close the
# window when done, and the recording Wav8kHz.wav is in demo-run/.
# Without one (no DISPLAY or WAYLAND_DISPLAY): runs both under a private X server for a few
# seconds, presses "Connect" itself, and leaves a screenshot and the recording in demo-run/.
#
# Both programs run in a network namespace of their own where the system allows it, so that
# port 5902 is theirs. The viewer is told that its server is 127.0.0.1, where the demo pushes
# from: it takes datagrams from its server only.
#
#   tools/quickstart.sh [--seconds N]     N: how long the headless run lasts (default 12)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=12
if [ "${1:-}" = "--seconds" ] && [ -n "${2:-}" ]; then seconds=$2; fi

if [ "${KESTROVIN_QUICKSTART_INNER:-}" != 1 ]; then
  [ -x tools/install-deps.sh ] && tools/install-deps.sh
  cmake --preset release >/dev/null
  cmake --build --preset release --target kestrovin kestrovin-demo-server
  export KESTROVIN_QUICKSTART_INNER=1
  if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
    exec unshare -n "$0" "$@"
  elif unshare -rn true 2>/dev/null; then
    exec unshare -rn "$0" "$@"
  fi
  echo "note: no private network namespace here; the viewer shares port 5902 with the machine"
else
  ip link set lo up
fi

build=${KESTROVIN_BUILD_DIR:-$root/build/release}
viewer=$build/app/kestrovin
demo=$build/tools/demo-server/kestrovin-demo-server
run=$root/demo-run
mkdir -p "$run"
# The viewer writes over an existing recording without truncating it: start from none.
# The shift log goes with it, so that the log window lists this run's transmissions only.
rm -f "$run/Wav8kHz.wav" "$run/screenshot.png" "$run/shift-log.png" "$run"/Kestrovin.sqlite*
record=$run/demo-record.jsonl

# Everything started here is stopped here, by PID, and only while it is still ours.
declare -A running=()
stop() { # PID: SIGTERM, then wait for it
  if [ -n "${running[$1]:-}" ]; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    unset "running[$1]"
  fi
}
cleanup() { for pid in "${!running[@]}"; do stop "$pid"; done; }
trap cleanup EXIT

# The shift log window opens beside the map: each transmission appears there with its unit.
# With a sound server to play through, the viewer plays the units' audio live as well.
viewer_args=(--server 127.0.0.1 --log)
if command -v pactl >/dev/null 2>&1 && info=$(timeout 5 pactl info 2>/dev/null); then
  viewer_args+=(--listen)
  # Name the server outright: the headless run below gives the viewer a runtime folder of its own.
  server=$(printf '%s\n' "$info" | sed -n 's/^Server String: //p')
  if [ -z "${PULSE_SERVER:-}" ] && [ -n "$server" ]; then
    case $server in /*) server=unix:$server ;; esac
    export PULSE_SERVER=$server
  fi
  echo "A sound server answers: the viewer plays the demo's audio live (click the loudspeaker to mute)."
fi

"$demo" --push 127.0.0.1:5902 --record "$record" 2>"$run/demo.log" &
demo_pid=$!
running[$demo_pid]=1

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Press \"Connect\" in the Kestrovin window; transmissions appear in the shift log window"
  echo "beside it as they end (Enter plays one). Close the main window to finish."
  (cd "$run" && "$viewer" "${viewer_args[@]}") || true
  stop "$demo_pid"
  echo "Recording:           $run/Wav8kHz.wav"
  echo "What the demo sent:  $record"
  exit 0
fi

# No display: a private X server, and this script as the user.
export XDG_RUNTIME_DIR=$run/xdg-runtime
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
# An explicit display number: Xvfb then takes the display's lock file first, and exits if
# another server holds it, also one in another network namespace. -noreset: a server that
# resets when its last client (xdotool) leaves refuses the viewer while it resets.
display_number=""
for n in $(seq 300 399); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  # Wide enough for the shift log window beside the main window.
  Xvfb ":$n" -screen 0 1600x900x24 -nolisten tcp -noreset 2>"$run/xvfb.log" &
  xvfb_pid=$!
  running[$xvfb_pid]=1
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
    display_number=$n
    break
  fi
  stop "$xvfb_pid"
done
[ -n "$display_number" ] || { echo "could not start Xvfb; see $run/xvfb.log"; exit 1; }
export DISPLAY=:$display_number
unset WAYLAND_DISPLAY

(cd "$run" && exec "$viewer" "${viewer_args[@]}") >"$run/viewer.log" 2>&1 &
viewer_pid=$!
running[$viewer_pid]=1

window=""
for _ in $(seq 300); do
  window=$(timeout 10 xdotool search --name '^Kestrovin$' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the viewer's window did not appear; see $run/viewer.log"; exit 1; }

sleep 1
timeout 10 xdotool mousemove --window "$window" 184 663 click 1 # the "Connect" button
echo "Connected; letting the demo run for $seconds s under a private X server..."
sleep "$seconds"
timeout 30 import -window "$window" "$run/screenshot.png"
log_window=$(timeout 10 xdotool search --name 'Shift log$' 2>/dev/null | head -1) || true
[ -n "$log_window" ] && timeout 30 import -window "$log_window" "$run/shift-log.png"

stop "$demo_pid"
stop "$viewer_pid" # SIGTERM closes the window, which finishes the recording
stop "$xvfb_pid"
echo "Screenshot:          $run/screenshot.png"
[ -f "$run/shift-log.png" ] && echo "Shift log window:    $run/shift-log.png"
echo "Recording:           $run/Wav8kHz.wav"
echo "What the demo sent:  $record"
