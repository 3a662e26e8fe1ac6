#!/usr/bin/python3
"""Two runs of the shipped viewer in one folder. While one records, a second one started in
the same folder leaves its file alone: it records into a file named after its own start and
says so in a notice. A viewer started after the first one ended keeps the first one's
recording as Wav8kHz-YYYYMMDD-HHMMSS.wav (the local time of its last change), completing a
header that a killed run left stale, and starts a fresh "Wav8kHz.wav"."""

import os
import re
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
from e2e_support import (BUTTON_CENTRE, RECORDING, TestRun, Xvfb, audio_lines,  # noqa: E402
                         check, enter_network_namespace, file_size, match_recording,
                         parse_arguments, read_record, read_wav, start_demo, start_viewer,
                         wait_for)

START_NAMED = re.compile(r"^Wav8kHz-\d{8}-\d{6}(-\d+)?\.wav$")


def named_files(workdir):
    return sorted(n for n in os.listdir(workdir) if START_NAMED.match(n))


def main():
    args = parse_arguments()
    enter_network_namespace()

    run = TestRun("kestrovin-e2e-restart-")
    workdir, processes = run.workdir, run.processes
    record_path = os.path.join(workdir, "demo-record.jsonl")
    wav_path = os.path.join(workdir, RECORDING)
    with run:
        xvfb = Xvfb(processes, workdir)
        first, window = start_viewer(run, xvfb, args.viewer, "--server", "127.0.0.1",
                                     log="first.log")
        xvfb.click(window, *BUTTON_CENTRE)
        demo = start_demo(run, args.demo, "--push", "127.0.0.1:5902", "--seed", "11",
                          "--audio-rate", "40", "--record", record_path)
        wait_for(lambda: file_size(wav_path) >= 44 + 800 * 10, 60, "recorded audio")

        # A second viewer in the same folder.
        second, _ = start_viewer(run, xvfb, args.viewer, "--server", "127.0.0.1",
                                 log="second.log")
        wait_for(xvfb.message_boxes, 60, "the second viewer's notice")
        own = named_files(workdir)
        check(len(own) == 1, f"the second viewer made {own}, not one file of its own")
        size = file_size(wav_path)
        wait_for(lambda: file_size(wav_path) >= size + 800 * 10, 30,
                 "the first viewer to record on")
        check(processes.stop(second) == 0, "the second viewer did not end cleanly")
        read_wav(os.path.join(workdir, own[0]))  # complete, if empty: it was not connected

        check(processes.stop(demo) == 0, "the demo server did not stop cleanly")
        time.sleep(0.5)
        check(processes.stop(first) == 0, "the first viewer did not end cleanly")
        samples = read_wav(wav_path)
        audio = audio_lines(read_record(record_path))
        first_frame, count = match_recording(samples, audio)
        check(first_frame + count == len(audio), "the first viewer's recording lacks frames")

        # As a killed run of an older viewer would have left it: sizes 0.
        with open(wav_path, "r+b") as f:
            f.seek(4)
            f.write(struct.pack("<I", 0))
            f.seek(40)
            f.write(struct.pack("<I", 0))
        modified = time.time() - 3600
        os.utime(wav_path, (modified, modified))
        previous = open(wav_path, "rb").read()
        kept = time.strftime("Wav8kHz-%Y%m%d-%H%M%S.wav", time.localtime(modified))
        check(kept not in os.listdir(workdir), f"{kept} exists before the third run")

        third, _ = start_viewer(run, xvfb, args.viewer, "--server", "127.0.0.1",
                                log="third.log")
        wait_for(lambda: os.path.exists(os.path.join(workdir, kept)), 30,
                 f"the earlier recording kept as {kept}")
        time.sleep(1)  # time for a message the third viewer should not show
        check(not xvfb.message_boxes(), "the third viewer showed a message")
        check(processes.stop(third) == 0, "the third viewer did not end cleanly")

        kept_bytes = open(os.path.join(workdir, kept), "rb").read()
        check(kept_bytes[44:] == previous[44:], "the kept recording's audio changed")
        check(len(read_wav(os.path.join(workdir, kept))) == len(samples),
              "the kept recording's header was not completed")
        check(os.path.getmtime(os.path.join(workdir, kept)) == modified,
              "the kept recording lost its time")
        check(len(read_wav(wav_path)) == 0, "the third run did not start a fresh file")
        print(f"second viewer recorded into {own[0]}; {count} frames kept as {kept}")
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
