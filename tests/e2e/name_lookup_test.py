#!/usr/bin/python3
"""A server name that cannot be looked up when the viewer starts (the network is not up yet)
must not leave the link dead. The viewer and a poll listener run in two network namespaces;
the viewer's hosts file lacks the server's name at first, and "Connect" is pressed. No poll
can go out then, and the server box turns red. Once the test adds the name to the hosts file,
polls reach the server within 5 s, from the viewer's port 5902, and the box is green again."""

import os
import subprocess
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
from e2e_support import (BUTTON_CENTRE, SERVER_NAME, NetworkPair, TestRun, Xvfb,  # noqa: E402
                         check, log_text, need_root, open_log, parse_arguments, start_viewer,
                         wait_for)

UNKNOWN_FOR = 3.0  # seconds the name stays unknown after "Connect"
LIMIT = 5.0  # seconds from the name becoming known to the first poll at the server
SERVER_BOX = (47, 655, 143, 672)  # left, top, right, bottom on screen (the window is at 0, 0)

# Prints the arrival time, sender address and port and contents of each datagram to port 5902.
LISTENER = """
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 5902))
print("ready", flush=True)
while True:
    data, (host, port) = s.recvfrom(65536)
    print(time.time(), host, port, data.hex(), flush=True)
"""


def rewrite_in_place(path, text):
    """Truncates and writes, so that the file the namespace has mounted over /etc/hosts
    changes; a rename would leave the mount on the old file."""
    with open(path, "r+") as f:
        f.seek(0)
        f.truncate()
        f.write(text)


def polls(log_path):
    with open(log_path) as log:
        lines = log.read().splitlines()
    return [line.split() for line in lines if line and line != "ready"]


def server_box_colour(xvfb, workdir):
    """The colour that covers most of the server box, its background."""
    left, top, right, bottom = SERVER_BOX
    box = xvfb.screenshot(os.path.join(workdir, "window.png"))[top:bottom, left:right]
    for name, colour in (("green", (0, 255, 0)), ("red", (255, 0, 0))):
        if (np.abs(box.astype(int) - colour).max(axis=2) <= 8).mean() > 0.5:
            return name
    return "neither green nor red"


def main():
    args = parse_arguments()
    need_root()

    run = TestRun("kestrovin-e2e-lookup-")
    workdir, processes = run.workdir, run.processes
    with run:
        network = NetworkPair(run)
        hosts = os.path.join(network.hosts_dir, "hosts")
        rewrite_in_place(hosts, "127.0.0.1 localhost\n")
        # Names not in the hosts file go to a resolver on the namespace's own loopback, where
        # nothing answers: no query leaves the machine.
        with open(os.path.join(network.hosts_dir, "resolv.conf"), "w") as resolv:
            resolv.write("nameserver 127.0.0.1\n")

        xvfb = Xvfb(processes, workdir)
        listener_log = os.path.join(workdir, "listener.log")
        processes.start(network.exec_in(network.server) + ["/usr/bin/python3", "-c", LISTENER],
                        stdout=open_log(run, "listener.log"), stderr=subprocess.STDOUT)
        wait_for(lambda: "ready" in log_text(run, "listener.log"), 30, "the poll listener")
        viewer, window = start_viewer(run, xvfb, args.viewer,
                                      prefix=network.exec_in(network.viewer))
        xvfb.click(window, *BUTTON_CENTRE)

        # While the name is unknown no poll can be addressed; the viewer keeps trying.
        time.sleep(UNKNOWN_FOR)
        check(not polls(listener_log), "a poll reached the server before its name was known")
        colour = server_box_colour(xvfb, workdir)
        check(colour == "red", f"the server box is {colour} while the name cannot be looked up")

        rewrite_in_place(hosts, f"127.0.0.1 localhost\n{network.server_ip} {SERVER_NAME}\n")
        known_at = time.time()
        first = wait_for(lambda: polls(listener_log), 30, "a poll at the server")[0]
        delay = float(first[0]) - known_at
        check(delay <= LIMIT, f"the first poll came {delay:.2f} s after the name was known")
        check(first[1:] == [network.viewer_ip, "5902", "aa"],
              f"the first poll was {first[1:]}, not 0xAA from {network.viewer_ip}:5902")
        wait_for(lambda: server_box_colour(xvfb, workdir) == "green", 10,
                 "the server box to turn green again")
        check(viewer.poll() is None, "the viewer ended by itself")
        check(processes.stop(viewer) == 0, "the viewer did not end cleanly on SIGTERM")
        print(f"first poll {delay:.2f} s after the server's name was added to the hosts file "
              f"({UNKNOWN_FOR:.0f} s after Connect)")
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
