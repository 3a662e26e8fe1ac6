#!/usr/bin/python3
"""Latency of live listening: from an audio frame's arrival at the viewer's socket to its
first sample at the sound server's sink.

The viewer (started with --listen, connected, under a private X server and with a private
sound server whose null sink's monitor is captured) gets a stream of silent frames at 20 a
second; every CLICK_EVERY seconds one frame starts with a click. For each click the time at
which its first loud sample reached the capture, less the time its frame was sent on
loopback, is its latency. Prints the median and the worst of them.

    bench/listen_latency.py --viewer build/release/app/kestrovin [--clicks 20] [--jitter 0.03]

Needs root (network namespace), Xvfb, xdotool, pulseaudio, parec and Debian's python3-numpy.
"""

import argparse
import os
import sys
import time

import numpy as np

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
os.environ.setdefault("KESTROVIN_SOURCE_DIR", SOURCE)
sys.path.insert(0, os.path.join(SOURCE, "tools", "e2e"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
from e2e_support import TestRun, check, enter_network_namespace  # noqa: E402
from listen_audio import (Capture, Encoder, ListeningViewer, Sender, SoundServer,  # noqa: E402
                          jittered)

CLICK_EVERY = 1.5  # seconds
LEAD_IN = 2.0  # seconds of silent frames before the first click
CLICK_LEVEL = 12000
DETECT_LEVEL = 4000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--clicks", type=int, default=20)
    parser.add_argument("--jitter", type=float, default=0.03,
                        help="seconds each frame's sending time may move either way")
    args = parser.parse_args()
    args.viewer = os.path.abspath(args.viewer)
    enter_network_namespace()

    frames_per_click = int(round(CLICK_EVERY / 0.05))
    count = int(round(LEAD_IN / 0.05)) + args.clicks * frames_per_click
    click_frames = [int(round(LEAD_IN / 0.05)) + k * frames_per_click for k in range(args.clicks)]
    encoder = Encoder()
    frames = []
    for n in range(count):
        samples = [0] * 500
        if n in click_frames:
            samples[:20] = [CLICK_LEVEL] * 10 + [-CLICK_LEVEL] * 10
        frames.append(encoder.frame(samples))

    run = TestRun("kestrovin-bench-listen-")
    with run:
        server = SoundServer(SOURCE, os.path.join(run.workdir, "pulse"))
        run.on_exit(server.stop)
        env = server.start()
        capture = Capture(run.processes, dict(os.environ, **env))
        time.sleep(2.0)  # the null sink stalls the first stream unless its monitor is read
        ListeningViewer(run, args.viewer, env)
        sender = Sender()
        run.on_exit(sender.close)
        time.sleep(0.5)

        offsets = jittered(count, args.jitter, np.random.default_rng(11))
        sent = sender.send_at(frames, offsets)
        time.sleep(1.0)
        samples, arrived = capture.timed_samples()

        latencies = []
        loud = np.nonzero(np.abs(samples) > DETECT_LEVEL)[0]
        for n in click_frames:
            after = loud[arrived[loud] >= sent[n]]
            check(len(after) > 0, f"the click of frame {n} never reached the sink")
            first = after[0]
            latency = arrived[first] - sent[n]
            check(latency < CLICK_EVERY / 2, f"frame {n}: no click within {CLICK_EVERY / 2} s")
            latencies.append(latency * 1000)
        latencies = np.array(latencies)
        print(f"listen latency over {len(latencies)} clicks (jitter +-{args.jitter * 1000:.0f} ms):"
              f" median {np.median(latencies):.0f} ms, worst {latencies.max():.0f} ms, "
              f"best {latencies.min():.0f} ms")
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
