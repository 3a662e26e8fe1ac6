#!/usr/bin/env bash
# Builds the viewer and runs every test: unit, window (offscreen), audio through a private
# sound server started here, and end-to-end runs of the real program (each starts its own
# private X server and network namespace).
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
cleanup() {
  KESTROVIN_PULSE_DIR="$work" .ci/pulse.sh stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$work"
eval "$(KESTROVIN_PULSE_DIR="$work" .ci/pulse.sh start)"

ctest --preset "$preset" "$@"
