#!/usr/bin/python3
"""With UDP port 5902 already bound by another process, the viewer starts, shows its window,
survives "Connect", and stays up until it is told to end; its recording is then a valid,
empty WAV file."""

import os
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
from e2e_support import (BUTTON_CENTRE, RECORDING, TestRun, Xvfb, check,  # noqa: E402
                         enter_network_namespace, parse_arguments, read_wav, start_viewer)

STAY_UP_SECONDS = 4


def main():
    args = parse_arguments(needed=["viewer"])  # no demo: nobody answers here
    enter_network_namespace()

    run = TestRun("kestrovin-e2e-port-")
    workdir, processes = run.workdir, run.processes
    blocker = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    run.on_exit(blocker.close)
    with run:
        blocker.bind(("0.0.0.0", 5902))
        xvfb = Xvfb(processes, workdir)
        viewer, window = start_viewer(run, xvfb, args.viewer)
        time.sleep(STAY_UP_SECONDS)  # nothing to wait for: the point is that nothing happens
        check(viewer.poll() is None, f"the viewer ended (code {viewer.returncode})")
        xvfb.click(window, *BUTTON_CENTRE)
        time.sleep(STAY_UP_SECONDS)
        check(viewer.poll() is None, f"the viewer ended after Connect ({viewer.returncode})")
        check(xvfb.window() is not None, "the viewer's window went away")
        check(processes.stop(viewer) == 0, "the viewer did not end cleanly on SIGTERM")
        check(len(read_wav(os.path.join(workdir, RECORDING))) == 0, "audio recorded from nowhere")
        print("the viewer stayed up with port 5902 taken")
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
