#!/usr/bin/env bash
# Builds the viewer and runs every test: unit, window (offscreen), audio through a private
# sound server started here, and end-to-end runs of the real program (each starts its own
# private X server and network namespace).
#
#   tools/run-tests.sh [preset] [extra ctest arguments]     preset: dev (default), asan
#
# Everything a test needs is provided here, so a test that skips (for want of a sound server,
# a tool, a namespace) fails the run: a skip must never pass for a success.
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
# Captured first: a failed start inside "eval $(...)" would leave an empty, successful eval.
if ! pulse_env=$(KESTROVIN_PULSE_DIR="$work" .ci/pulse.sh start); then
  echo "run-tests.sh: the sound server did not start:" >&2
  cat "$work/pulse.log" >&2 2>/dev/null || true
  exit 1
fi
eval "$pulse_env"
[ -n "${PULSE_SERVER:-}" ] || { echo "run-tests.sh: no sound server address" >&2; exit 1; }

ctest --preset "$preset" --output-junit "$work/results.xml" "$@"

# ctest counts a skipped test as passed; here it is not.
skipped=$(/usr/bin/python3 - "$work/results.xml" <<'PY'
import sys
import xml.etree.ElementTree as tree
for case in tree.parse(sys.argv[1]).iter("testcase"):
    if case.find("skipped") is None and case.get("status") not in ("notrun", "disabled"):
        continue
    output = (case.findtext("system-out") or "").splitlines()
    # GoogleTest prints the reason on the line after "Skipped".
    reason = [output[i + 1] for i, line in enumerate(output[:-1]) if line.endswith("Skipped")]
    print(f"  {case.get('name')}: {reason[0] if reason else 'skipped'}")
PY
)
if [ -n "$skipped" ]; then
  echo "run-tests.sh: these tests skipped although this run provides what they need:" >&2
  echo "$skipped" >&2
  echo "(ctest --preset $preset -R NAME -V shows why)" >&2
  exit 1
fi
