#!/usr/bin/python3
"""The replay's audio at 1x. The shipped viewer records a stretch of the demo server's talk
spurts; then a viewer opens the replay just before the first transmission and plays it (Space)
through a private sound server. What the sink hears of each transmission the playhead passes
matches that transmission's samples in the recording."""

import datetime
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (BUTTON_CENTRE, RECORDING, TestRun, Xvfb, check,  # noqa: E402
                         enter_network_namespace, parse_arguments, read_wav, start_demo,
                         start_viewer, wait_for)
from listen_audio import Capture, SoundServer, find  # noqa: E402

REPLAY_TITLE = "Kestrovin — Replay"
LEAD_MS = 400  # the playhead starts this much before the first transmission


def iso(utc_ms):
    moment = datetime.datetime.fromtimestamp(utc_ms / 1000, datetime.timezone.utc)
    return moment.isoformat(timespec="milliseconds").replace("+00:00", "Z")


def utc_ms(text):
    return int(datetime.datetime.fromisoformat(text.replace("Z", "+00:00")).timestamp() * 1000)


def main():
    args = parse_arguments()
    enter_network_namespace()
    with TestRun("kestrovin-replay-audio-") as run:
        xvfb = Xvfb(run.processes, run.workdir)
        viewer, window = start_viewer(run, xvfb, args.viewer, "--server", "127.0.0.1",
                                      "--recordings", run.workdir)
        xvfb.click(window, *BUTTON_CENTRE)
        demo = start_demo(run, args.demo, "--push", "127.0.0.1:5902", "--seed", "5")
        time.sleep(20)
        run.processes.stop(demo)
        time.sleep(1.5)  # the last transmission ends and is written
        check(run.processes.stop(viewer) == 0, "the live viewer did not end cleanly")

        listed = subprocess.run([args.viewer, "--transmissions", "--recordings", run.workdir],
                                capture_output=True, text=True, timeout=60, env=xvfb.env)
        check(listed.returncode == 0, f"--transmissions failed: {listed.stderr}")
        transmissions = [json.loads(line) for line in listed.stdout.splitlines()]
        played = [t for t in transmissions if t["samples"] >= 4000][:2]
        check(played, f"no transmission of half a second or more in {transmissions}")
        recording = read_wav(os.path.join(run.workdir, RECORDING))
        first = utc_ms(played[0]["start"])
        last = utc_ms(played[-1]["end"])

        server = SoundServer(os.environ["KESTROVIN_SOURCE_DIR"], os.path.join(run.workdir, "pulse"))
        run.on_exit(server.stop)
        sound = server.start()
        capture = Capture(run.processes, dict(os.environ, **sound))
        time.sleep(2.0)  # the null sink stalls the first stream unless its monitor is read
        env = dict(xvfb.env, **sound)
        replay, _ = start_viewer(run, xvfb, args.viewer, "--server", "127.0.0.1",
                                 "--recordings", run.workdir,
                                 "--replay", iso(first - LEAD_MS), env=env, log="replay.log")
        replay_window = wait_for(lambda: xvfb.window(REPLAY_TITLE), 30, "the replay window")
        time.sleep(0.5)
        focus = xvfb.run(["xdotool", "windowfocus", "--sync", replay_window])
        check(focus.returncode == 0, f"xdotool windowfocus failed: {focus.stderr}")
        time.sleep(0.3)
        key = xvfb.run(["xdotool", "key", "space"])
        check(key.returncode == 0, f"xdotool key failed: {key.stderr}")
        time.sleep((last - first + LEAD_MS) / 1000 + 1.5)
        capture.stop()
        check(run.processes.stop(replay) == 0, "the replaying viewer did not end cleanly")

        heard = capture.samples()
        check(len(heard) > 4000, f"the sink heard {len(heard)} samples")
        starts = []
        for t in played:
            slice_ = recording[t["first_sample"]:t["first_sample"] + t["samples"]]
            # The capture may miss its first tens of milliseconds: match the middle.
            middle = slice_[len(slice_) // 8:len(slice_) * 7 // 8]
            offset, score = find(middle, heard)
            print(f"transmission at {t['start']} ({t['samples']} samples): best match at "
                  f"{offset}, correlation {score:.3f}")
            check(score > 0.95, f"the replay did not play the transmission at {t['start']} "
                                f"(correlation {score:.3f})")
            starts.append((utc_ms(t["start"]), offset - len(slice_) // 8))
        if len(starts) == 2:
            # In step with the map: heard as far apart as they were spoken.
            spoken = (starts[1][0] - starts[0][0]) / 1000
            apart = (starts[1][1] - starts[0][1]) / 8000
            print(f"spoken {spoken:.3f} s apart, heard {apart:.3f} s apart")
            check(abs(apart - spoken) < 0.15, f"heard {apart:.3f} s apart, spoken {spoken:.3f}")
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
