#!/usr/bin/python3
"""The shift log of the shipped viewer against the demo server. After a minute of the demo's
talk spurts, `--transmissions` lists every transmission with the unit the demo made "RX active"
while it talked, and the samples each one points at in the WAV file are the decode of exactly
the frames the demo sent meanwhile. Then a viewer killed with SIGKILL in the middle of a
transmission: the next start finds a sound database and closes that transmission at the end of
its audio."""

import json
import os
import signal
import subprocess
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
from e2e_support import (BUTTON_CENTRE, RECORDING, TestRun, Xvfb, audio_lines,  # noqa: E402
                         check, decode_frame, enter_network_namespace, file_size,
                         match_recording, parse_arguments, read_record, read_wav, start_demo,
                         start_viewer, wait_for)

LOG = "Kestrovin.sqlite"


def transmissions(viewer, folder, *filters):
    result = subprocess.run([viewer, "--transmissions", "--recordings", folder, *filters],
                            capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, f"--transmissions failed: {result.stderr}")
    return [json.loads(line) for line in result.stdout.splitlines()]


def sqlite(path, sql):
    return subprocess.run(["sqlite3", path, sql], capture_output=True, text=True,
                          check=True).stdout.strip()


def talkers(record):
    """For each audio frame of the record, in order, the units (numbers) in "RX active" once
    its state word is applied: the demo's state table followed frame by frame."""
    states = {}
    result = []
    for line in record:
        if line["kind"] in ("audio", "state"):
            for k, s in enumerate(line["states"]):
                states[8 * line["group"] + k] = s
        if line["kind"] == "audio":
            result.append({u + 1 for u, s in states.items() if s & 3 == 1})
    return result


def check_demo_run(args, run, xvfb):
    workdir = run.workdir
    record_path = os.path.join(workdir, "demo-record.jsonl")
    viewer, window = start_viewer(run, xvfb, args.viewer, "--server", "127.0.0.1",
                                  log="viewer.log")
    xvfb.click(window, *BUTTON_CENTRE)
    demo = start_demo(run, args.demo, "--push", "127.0.0.1:5902", "--seed", "5",
                      "--record", record_path)
    time.sleep(60)
    check(run.processes.stop(demo) == 0, "the demo server did not stop cleanly")
    time.sleep(1.5)  # the last transmission ends and is written
    check(run.processes.stop(viewer) == 0, "the viewer did not end cleanly")

    record = read_record(record_path)
    audio = audio_lines(record)
    samples = read_wav(os.path.join(workdir, RECORDING))
    first_frame, count = match_recording(samples, audio)
    spoke = talkers(record)
    listed = transmissions(args.viewer, workdir)
    check(len(listed) >= 3, f"{len(listed)} transmissions in a minute of talk spurts")
    covered = 0
    for t in listed:
        check(t["file"] == os.path.join(workdir, RECORDING), f"audio in {t['file']}")
        check(t["first_sample"] % 400 == 0 and t["samples"] % 400 == 0, f"not whole frames: {t}")
        frames = range(first_frame + t["first_sample"] // 400,
                       first_frame + (t["first_sample"] + t["samples"]) // 400)
        expected = np.array([s for i in frames for s in decode_frame(bytes.fromhex(
            audio[i]["hex"]))], dtype=np.int64)
        got = samples[t["first_sample"]:t["first_sample"] + t["samples"]].astype(np.int64)
        check(np.array_equal(expected, got), f"the samples of {t['start']} are not its frames")
        talked = set().union(*(spoke[i] for i in frames))
        check(talked and set(t["units"]) == talked,
              f"{t['start']} names {t['units']}, the demo made {sorted(talked)} RX active")
        check(abs(t["duration_ms"] - t["samples"] / 8) < 500,
              f"{t['start']}: {t['duration_ms']} ms for {t['samples']} samples")
        covered += t["samples"]
    check(covered == count * 400, f"transmissions cover {covered} of {count * 400} samples")

    unit = listed[0]["units"][0]
    only = transmissions(args.viewer, workdir, "--unit", str(unit), "--since", listed[0]["start"])
    check(only and all(unit in t["units"] for t in only), f"--unit {unit} lists {only}")
    check(len(only) == len([t for t in listed if unit in t["units"]]),
          "--unit left out a transmission")
    print(f"{len(listed)} transmissions, {count} frames; unit {unit} talked in {len(only)}")


def check_kill_and_restart(args, run, xvfb):
    folder = os.path.join(run.workdir, "killed")
    os.mkdir(folder)
    viewer, window = start_viewer(run, xvfb, args.viewer, "--server", "127.0.0.1",
                                  "--recordings", folder, log="killed.log")
    xvfb.click(window, *BUTTON_CENTRE)
    demo = start_demo(run, args.demo, "--push", "127.0.0.1:5902", "--seed", "3",
                      "--audio-rate", "20", log="demo-kill.log")
    # A transmission that has been written at least once (the writer commits more than once a second).
    wait_for(lambda: os.path.exists(os.path.join(folder, LOG)) and
             sqlite(os.path.join(folder, LOG), "SELECT COUNT(*) FROM transmissions WHERE "
                    "open = 1 AND end_utc - start_utc > 2000") == "1", 60,
             "an open transmission in the log")
    run.processes.stop(viewer, sig=signal.SIGKILL)
    run.processes.stop(demo)
    killed_part = os.path.join(folder, RECORDING)
    part_samples = (file_size(killed_part) - 44) // 2

    again, _ = start_viewer(run, xvfb, args.viewer, "--recordings", folder, log="again.log")
    time.sleep(1)
    check(sqlite(os.path.join(folder, LOG), "PRAGMA integrity_check") == "ok",
          "the log fails its integrity check after the kill")
    check(run.processes.stop(again) == 0, "the restarted viewer did not end cleanly")
    listed = transmissions(args.viewer, folder)
    check(len(listed) == 1, f"{len(listed)} transmissions, want the one that was killed")
    t = listed[0]
    check(sqlite(os.path.join(folder, LOG), "SELECT COUNT(*) FROM transmissions WHERE open = 1")
          == "0", "the killed transmission is still open")
    check(t["first_sample"] + t["samples"] == part_samples,
          f"closed at sample {t['first_sample'] + t['samples']}, its part holds {part_samples}")
    check(os.path.basename(t["file"]).startswith("Wav8kHz-"), f"{t['file']} was not kept")
    print(f"the killed transmission was closed after {t['samples']} samples")


def main():
    args = parse_arguments()
    enter_network_namespace()
    run = TestRun("kestrovin-e2e-shift-log-")
    with run:
        xvfb = Xvfb(run.processes, run.workdir)
        check_demo_run(args, run, xvfb)
        check_kill_and_restart(args, run, xvfb)
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
