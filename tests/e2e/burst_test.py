#!/usr/bin/python3
"""Bursts reach the recording whole. The viewer, connected, in a network namespace of its own,
is sent 5,000 audio frames back to back (a server flushing what it queued during an outage),
then 50,000 frames a second for 3 s. Every frame carries its sequence number in its ADPCM
block headers, so the recording shows each frame once, in the order sent."""

import os
import socket
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
from e2e_support import (BUTTON_CENTRE, RECORDING, TestRun, Xvfb, check,  # noqa: E402
                         enter_network_namespace, file_size, parse_arguments, read_wav,
                         start_viewer, wait_for)

BURST = 5000
RATE = 50000  # frames per second
SECONDS = 3
BATCH_S = 0.01
HEADER = 44
FRAME_PCM = 800  # bytes recorded per audio frame


def frame(sequence):
    """An audio frame whose two blocks decode to constant samples: predictor a (then b) with
    step index 0 and all codes 0, which never moves the predictor. a and b carry the number."""
    a, b = sequence % 32768, sequence // 32768

    def block(predictor):
        return bytes([predictor & 0xFF, predictor >> 8, 0]) + bytes(125)
    return bytes([0x40, 0, 0, 0]) + block(a) + block(b)


def sequence_of(pcm_frames):
    """The sequence numbers of recorded frames (rows of 400 samples)."""
    a = pcm_frames[:, 0].astype(np.int64) + 16384
    b = pcm_frames[:, 200].astype(np.int64) + 16384
    return b * 32768 + a


def memory_of(pid):
    """The process's resident memory now and at its peak, in MB."""
    fields = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, value = line.partition(":")
            fields[key] = value.split()
    return int(fields["VmRSS"][0]) / 1024, int(fields["VmHWM"][0]) / 1024


def main():
    args = parse_arguments()
    enter_network_namespace()

    run = TestRun("kestrovin-e2e-burst-")
    workdir, processes = run.workdir, run.processes
    wav_path = os.path.join(workdir, RECORDING)
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    run.on_exit(sender.close)
    viewer_address = ("127.0.0.1", 5902)
    with run:
        xvfb = Xvfb(processes, workdir)
        viewer, window = start_viewer(run, xvfb, args.viewer, "--server", "127.0.0.1")
        xvfb.click(window, *BUTTON_CENTRE)

        # Connected once a frame is recorded.
        sequence = 0

        def one_recorded():
            nonlocal sequence
            sender.sendto(frame(sequence), viewer_address)
            sequence += 1
            return file_size(wav_path) > HEADER
        wait_for(one_recorded, 30, "a recorded frame after Connect")
        wait_for(lambda: file_size(wav_path) == HEADER + FRAME_PCM * sequence, 30,
                 "the first frames to be recorded")
        before = sequence
        memory_before = memory_of(viewer.pid)

        def recorded_frames():
            return (file_size(wav_path) - HEADER) // FRAME_PCM

        def wait_recorded(count, what):
            try:
                wait_for(lambda: recorded_frames() >= count, 120, what, interval=0.2)
            except Exception:
                check(False, f"{what}: {recorded_frames() - before} of "
                             f"{count - before} frames recorded")

        # Built beforehand, so that the sending runs at the socket's pace.
        frames = [frame(n) for n in range(before, before + BURST + RATE * SECONDS)]

        # The burst, as fast as this process can send.
        sender.connect(viewer_address)
        send = sender.send
        started = time.monotonic()
        for data in frames[:BURST]:
            send(data)
        sequence += BURST
        burst_rate = BURST / (time.monotonic() - started)
        wait_recorded(sequence, f"the burst of {BURST}")
        burst_done = time.monotonic() - started

        # Sustained, in batches every 10 ms.
        start_flood = sequence
        started = time.monotonic()
        for batch in range(round(SECONDS / BATCH_S)):
            for data in frames[sequence - before:sequence - before + int(RATE * BATCH_S)]:
                send(data)
            sequence += int(RATE * BATCH_S)
            delay = started + (batch + 1) * BATCH_S - time.monotonic()
            if delay > 0:
                time.sleep(delay)
        flood_rate = (sequence - start_flood) / (time.monotonic() - started)
        wait_recorded(sequence, f"{SECONDS} s at {RATE} frames/s")
        time.sleep(0.5)  # anything extra (a duplicate) would show in the count below
        memory = memory_of(viewer.pid)

        check(viewer.poll() is None, "the viewer ended by itself")
        check(processes.stop(viewer) == 0, "the viewer did not end cleanly on SIGTERM")

        samples = read_wav(wav_path)
        check(len(samples) == 400 * sequence,
              f"the recording holds {len(samples) / 400:g} frames, {sequence} were sent")
        recorded = sequence_of(samples.reshape(-1, 400))
        check(np.array_equal(recorded, np.arange(sequence)),
              "the recorded frames are not those sent, once each and in order")
        dropped = [line.strip() for line in open(os.path.join(workdir, "viewer.log"))
                   if "dropped" in line]
        check(not dropped, f"the viewer reported drops: {dropped[-1:]}")
        print(f"burst: {BURST} frames sent at {burst_rate:,.0f}/s, all recorded within "
              f"{burst_done:.2f} s; flood: {sequence - start_flood} frames at "
              f"{flood_rate:,.0f}/s, all recorded, in order; viewer RSS {memory_before[0]:.0f} MB "
              f"before, {memory[0]:.0f} MB after, {memory[1]:.0f} MB at its peak")
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
