#!/usr/bin/python3
"""The viewer against the demo server pushing on loopback, in a network namespace of its own:
while connected the map shows the units' rings in their state colours where the demo's record
puts them; after SIGTERM the recording holds exactly the decoded audio of the frames that
arrived while connected, and none sent before "Connect"."""

import os
import signal
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
from e2e_support import (BUTTON_CENTRE, RECORDING, TestFailure, TestRun, Xvfb,  # noqa: E402
                         audio_lines, check, check_rings, decode_frame, enter_network_namespace,
                         file_size, final_states, find_map_origin, match_recording,
                         parse_arguments, project, read_record, read_wav, start_demo,
                         start_viewer, stopped, wait_for)


def freeze_after_audio(demo, record_path):
    """Stops the demo just after it sent an audio frame; returns the record lines complete at
    that point. Retries if the next datagram it was about to record is a unit list, so that
    the positions on screen are those of the last unit list in the returned lines."""
    for _ in range(10):
        wait_for(lambda: (read_record(record_path) or [{}])[-1].get("kind") == "audio", 60,
                 "the demo to be in a talk spurt")
        os.kill(demo.pid, signal.SIGSTOP)
        wait_for(lambda: stopped(demo.pid), 30, "the demo to stop")
        lines = read_record(record_path)
        if lines[-1]["kind"] == "audio":
            return lines
        os.kill(demo.pid, signal.SIGCONT)
    raise TestFailure("could not stop the demo right after an audio frame")


def frames_since_first_recorded(wav_path, record):
    """How many audio frames the demo sent from the one the recording starts with."""
    with open(wav_path, "rb") as f:
        head = [int(s) for s in np.frombuffer(f.read(844)[44:], dtype="<i2")]
    decodes = [decode_frame(bytes.fromhex(line["hex"])) for line in audio_lines(record)]
    check(head in decodes, "the recording's first frame is none of the frames the demo sent")
    return len(decodes) - decodes.index(head)


def stable_screenshot(xvfb, path):
    previous = None
    for _ in range(20):
        shot = xvfb.screenshot(path)
        if previous is not None and (shot == previous).all():
            return shot
        previous = shot
        time.sleep(0.2)
    raise TestFailure("the window keeps changing with the demo stopped")


def main():
    args = parse_arguments()
    enter_network_namespace()
    source = os.environ["KESTROVIN_SOURCE_DIR"]

    run = TestRun("kestrovin-e2e-push-")
    workdir, processes = run.workdir, run.processes
    record_path = os.path.join(workdir, "demo-record.jsonl")
    wav_path = os.path.join(workdir, RECORDING)
    with run:
        xvfb = Xvfb(processes, workdir)
        viewer, window = start_viewer(run, xvfb, args.viewer, "--server", "127.0.0.1")
        demo = start_demo(run, args.demo, "--push", "127.0.0.1:5902", "--seed", "3",
                          "--duration", "300", "--record", record_path)

        # Audio arrives before "Connect", and is not recorded.
        wait_for(lambda: len(audio_lines(read_record(record_path))) >= 10, 60,
                 "audio frames sent before Connect")
        check(file_size(wav_path) == 44, "the viewer recorded audio while not connected")
        clicked_at = time.time()
        xvfb.click(window, *BUTTON_CENTRE)
        wait_for(lambda: file_size(wav_path) > 44, 30, "recorded audio after Connect")
        recording_seen_at = time.time()
        wait_for(lambda: len([a for a in audio_lines(read_record(record_path))
                              if a["time"] > recording_seen_at]) >= 60, 120,
                 "three seconds of audio while connected")

        # The picture of the latest positions and states.
        lines = freeze_after_audio(demo, record_path)
        frozen_at = len(lines)
        shot = stable_screenshot(xvfb, os.path.join(workdir, "connected.png"))
        os.kill(demo.pid, signal.SIGCONT)

        wait_for(lambda: len(read_record(record_path)) > frozen_at + 10, 30,
                 "the demo to go on")
        check(processes.stop(demo) == 0, "the demo server did not stop cleanly")
        # Let the viewer take what is still on its way: every frame from its first
        # recorded one to the demo's last.
        expected = 44 + 800 * frames_since_first_recorded(wav_path, read_record(record_path))
        wait_for(lambda: file_size(wav_path) >= expected, 60,
                 f"the recording to reach {expected} bytes")
        check(viewer.poll() is None, "the viewer ended by itself")
        check(processes.stop(viewer) == 0, "the viewer did not end cleanly on SIGTERM")

        record = read_record(record_path)
        # Rings: positions of the last unit list before the freeze, the states of the frames
        # up to it, or those states without their low bits once 2.5 s passed without audio.
        units = [line for line in lines if line["kind"] == "units"][-1]
        states = final_states(lines[:frozen_at])
        markers = {}
        for unit, position in enumerate(units["positions"]):
            if position is not None:
                state = states.get(unit, 0)
                markers[unit] = (project(*position), {state, state & 12})
        origin = find_map_origin(shot, os.path.join(source, "assets", "map.png"))
        checked = check_rings(shot, origin, markers)
        check(len(checked) >= 12, f"only units {checked} could be checked on the map")
        shown = {states.get(u, 0) for u in checked}
        print(f"map at {origin}; rings of units {checked} checked, states {sorted(shown)}")

        # The recording: exactly the decoded frames from the first one after Connect to the end.
        samples = read_wav(wav_path)
        audio = audio_lines(record)
        first, count = match_recording(samples, audio)
        check(first + count == len(audio),
              f"the recording ends {len(audio) - first - count} frames before the demo did")
        check(audio[first]["time"] >= clicked_at,
              "the recording holds a frame sent before Connect was pressed")
        check(audio[first]["time"] <= recording_seen_at, "frames after Connect are missing")
        print(f"recording: frames {first}..{first + count - 1} of {len(audio)} "
              f"({count * 0.05:.2f} s), {first} sent before Connect left out")
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
