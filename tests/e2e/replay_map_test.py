#!/usr/bin/python3
"""The replay shows what was seen. The shipped viewer runs against the demo server; at several
moments the demo is held still, the live window's map is saved and the moment noted. Afterwards
a viewer started with `--replay MOMENT` opens the replay window paused there, and its map draws
the same rings at the same pixels in the same colours as the live map did."""

import datetime
import os
import signal
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
from e2e_support import (BUTTON_CENTRE, TestRun, Xvfb, check, enter_network_namespace,  # noqa: E402
                         parse_arguments, read_png, start_demo, start_viewer, wait_for)

REPLAY_TITLE = "Kestrovin — Replay"
MAP_PNG = os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "assets", "map.png")
MOMENTS = 4


def map_region(shot, bare, search_y=60):
    """The map image's pixels on a screenshot: found where the picture agrees best with the map
    without markers, within the first rows (a menu bar may sit above it)."""
    h, w = bare.shape[:2]
    best = None
    for dy in range(search_y):
        for dx in range(6):
            region = shot[dy:dy + h, dx:dx + w].astype(np.int16)
            if region.shape != bare.shape:
                continue
            score = np.mean(np.all(np.abs(region - bare) <= 8, axis=2))
            if best is None or score > best[0]:
                best = (score, dx, dy)
    check(best and best[0] > 0.8, f"no map on the screenshot (best match {best})")
    return shot[best[2]:best[2] + h, best[1]:best[1] + w].astype(np.int16)


def capture(xvfb, window, path):
    result = xvfb.run(["import", "-window", window, path])
    check(result.returncode == 0, f"screenshot failed: {result.stderr}")
    return read_png(path)


def iso(utc_ms):
    moment = datetime.datetime.fromtimestamp(utc_ms / 1000, datetime.timezone.utc)
    return moment.isoformat(timespec="milliseconds").replace("+00:00", "Z")


def main():
    args = parse_arguments()
    enter_network_namespace()
    bare = read_png(MAP_PNG).astype(np.int16)
    with TestRun("kestrovin-replay-") as run:
        xvfb = Xvfb(run.processes, run.workdir)
        viewer, window = start_viewer(run, xvfb, args.viewer, "--server", "127.0.0.1",
                                      "--recordings", run.workdir)
        xvfb.click(window, *BUTTON_CENTRE)
        demo = start_demo(run, args.demo, "--push", "127.0.0.1:5902", "--seed", "11")
        time.sleep(6)
        seen = []
        for k in range(MOMENTS):
            # Held still, the live map shows one moment: the last datagrams taken, no ageing
            # yet (2.5 s after the last audio frame).
            os.kill(demo.pid, signal.SIGSTOP)
            time.sleep(0.5)
            # A datagram the viewer takes late (a busy machine) changes the map during the
            # capture: the moment counts only when the map is the same on both sides of it.
            for attempt in range(5):
                shot = capture(xvfb, window, os.path.join(run.workdir, f"live-{k}.png"))
                moment = int(time.time() * 1000)
                time.sleep(0.3)
                again = capture(xvfb, window, os.path.join(run.workdir, f"live-{k}-again.png"))
                if np.array_equal(map_region(shot, bare), map_region(again, bare)):
                    break
            else:
                check(False, f"moment {k}: the live map kept changing with the demo stopped")
            os.kill(demo.pid, signal.SIGCONT)
            live = map_region(shot, bare)
            rings = np.sum(np.any(np.abs(live - bare) > 40, axis=2))
            check(rings > 500, f"moment {k}: the live map shows no rings ({rings} pixels)")
            seen.append((moment, live))
            time.sleep(2.3)
        run.processes.stop(demo)
        time.sleep(1)  # the log's last batch is committed
        check(run.processes.stop(viewer) == 0, "the live viewer did not end cleanly")

        for k, (moment, live) in enumerate(seen):
            replay, _ = start_viewer(run, xvfb, args.viewer, "--server", "127.0.0.1",
                                     "--recordings", run.workdir, "--replay", iso(moment),
                                     log=f"replay-{k}.log")
            replay_window = wait_for(lambda: xvfb.window(REPLAY_TITLE), 30,
                                     "the replay window")
            time.sleep(1)
            shot = capture(xvfb, replay_window, os.path.join(run.workdir, f"replay-{k}.png"))
            replayed = map_region(shot, bare)
            differ = np.any(np.abs(replayed - live) > 24, axis=2)
            ys, xs = np.nonzero(differ)
            check(differ.sum() <= 40,
                  f"moment {k} ({iso(moment)}): {differ.sum()} pixels differ from the live map, "
                  f"around {list(zip(xs[:5], ys[:5]))}")
            check(run.processes.stop(replay) == 0, "the replaying viewer did not end cleanly")
            print(f"moment {k}: {iso(moment)} replayed with {differ.sum()} pixels apart")
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
