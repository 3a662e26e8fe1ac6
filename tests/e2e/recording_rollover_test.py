#!/usr/bin/python3
"""The shipped viewer records past the position cap: the demo server pushes unbroken audio far
faster than real time, the viewer finishes "Wav8kHz.wav" when the next frame would pass the
cap, keeps it as Wav8kHz-YYYYMMDD-HHMMSS.wav and goes on in a fresh "Wav8kHz.wav". The two
files together hold every frame that arrived after "Connect", once, in order, none split."""

import argparse
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
from e2e_support import (BUTTON_CENTRE, RECORDING, AudioDump, TestRun, Xvfb, check,  # noqa: E402
                         enter_network_namespace, file_size, log_text, parse_arguments,
                         read_wav, start_demo, start_viewer, wait_for, wait_until_steady)

FRAMES_PER_FILE = 167772  # (2^27 - 1 - 45) // 800: the frames a file holds below the cap
KEPT = re.compile(r"^Wav8kHz-\d{8}-\d{6}(-\d+)?\.wav$")


def udp_drops():
    """Datagrams the kernel dropped in this namespace for want of receive buffer."""
    with open("/proc/net/snmp") as f:
        lines = [line.split() for line in f if line.startswith("Udp:")]
    return int(lines[1][lines[0].index("RcvbufErrors")])


def frame_samples(wav_path, index):
    """The 400 samples of frame `index` in a recording, read without loading the file."""
    with open(wav_path, "rb") as f:
        f.seek(44 + 800 * index)
        data = f.read(800)
    check(len(data) == 800, f"{wav_path} has no frame {index}")
    return list(memoryview(data).cast("h"))


def recorded_frames(workdir):
    return sum((file_size(os.path.join(workdir, name)) - 44) // 800
               for name in os.listdir(workdir) if name.startswith("Wav8kHz"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rate", type=int, default=20000, help="audio frames a second")
    args = parse_arguments(parser)
    enter_network_namespace()

    run = TestRun("kestrovin-e2e-rollover-")
    workdir, processes = run.workdir, run.processes
    dump = AudioDump(os.path.join(workdir, "sent-audio.bin"))
    wav_path = os.path.join(workdir, RECORDING)
    with run:
        xvfb = Xvfb(processes, workdir)
        viewer, window = start_viewer(run, xvfb, args.viewer, "--server", "127.0.0.1")
        xvfb.click(window, *BUTTON_CENTRE)
        drops_before = udp_drops()
        demo = start_demo(run, args.demo, "--push", "127.0.0.1:5902", "--seed", "5",
                          "--audio-rate", str(args.rate), "--audio-dump", dump.path)
        # Past the cap by a few seconds of audio, whatever rate the demo manages.
        wanted = FRAMES_PER_FILE + 2000
        started = time.monotonic()
        wait_for(lambda: dump.count() >= wanted, 600, f"the demo to send {wanted} audio frames")
        send_seconds = time.monotonic() - started
        check(processes.stop(demo) == 0, "the demo server did not stop cleanly")
        sent = dump.count()
        check(f"sent {sent} audio frames" in log_text(run, "demo.log"),
              "the demo's count differs from its dump")

        wait_until_steady(lambda: recorded_frames(workdir), 1, 120,
                          "the viewer to take in what is on its way")
        check(viewer.poll() is None, "the viewer ended by itself")
        check(processes.stop(viewer) == 0, "the viewer did not end cleanly on SIGTERM")
        drops = udp_drops() - drops_before

        kept = sorted(name for name in os.listdir(workdir) if KEPT.match(name))
        check(len(kept) == 1, f"expected one finished part beside {RECORDING}, found {kept}")
        part1 = os.path.join(workdir, kept[0])
        check(file_size(part1) == 44 + 800 * FRAMES_PER_FILE,
              f"{kept[0]} holds {file_size(part1)} bytes, not a full file of whole frames")
        read_wav(part1)  # the header describes all of it
        current = read_wav(wav_path)
        check(len(current) % 400 == 0 and len(current) > 0,
              f"{RECORDING} holds {len(current)} samples, not whole frames")
        in_current = len(current) // 400
        total = FRAMES_PER_FILE + in_current

        check(drops == 0, f"the kernel dropped {drops} datagrams: the viewer did not keep up "
                          f"with {args.rate} frames a second")
        # Frames sent before "Connect" took effect are not recorded; all after it are.
        first = sent - total
        check(first >= 0, f"{total} frames recorded but only {sent} sent")
        checks = [(part1, 0, first), (part1, 1, first + 1), (wav_path, in_current - 1, sent - 1)]
        # Across the cap: the last frames of the full file and the first of the fresh one.
        for k in range(1, 4):
            checks.append((part1, FRAMES_PER_FILE - k, first + FRAMES_PER_FILE - k))
            checks.append((wav_path, k - 1, first + FRAMES_PER_FILE + k - 1))
        for path, index, sent_index in checks:
            check(frame_samples(path, index) == dump.decoded(sent_index),
                  f"frame {index} of {os.path.basename(path)} is not sent frame {sent_index}")
        print(f"sent {sent} frames in {send_seconds:.1f} s ({sent / send_seconds:.0f}/s), "
              f"{first} before Connect took effect; recorded {FRAMES_PER_FILE} in {kept[0]} "
              f"and {in_current} in {RECORDING}")
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
