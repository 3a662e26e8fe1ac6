#!/usr/bin/python3
"""A slow name server does not keep the viewer from its server. The viewer's namespace has no
hosts entry for the server's name, and its resolver is a name server of the test's own in the
server's namespace, which answers every A query only after 5.3 s (as a dead first name server
and a working second one would). Once "Connect" is pressed, polls reach the server."""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
from e2e_support import (BUTTON_CENTRE, NetworkPair, TestRun, Xvfb, check,  # noqa: E402
                         log_text, need_root, open_log, parse_arguments, start_viewer, wait_for)

ANSWER_AFTER = 5.3  # seconds
LIMIT = 20.0  # seconds from "Connect" to the first poll at the server

# Answers each A query after a delay with the server's address, any other query with no
# records. Prints a line per query and per answer.
NAME_SERVER = """
import socket, struct, sys, threading, time
address, delay = sys.argv[1], float(sys.argv[2])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((address, 53))
print("ready", flush=True)

def answer(query, peer):
    time.sleep(delay)
    end = 12
    while query[end]:
        end += 1 + query[end]
    question = query[12:end + 5]
    qtype = struct.unpack(">H", query[end + 1:end + 3])[0]
    records = b""
    if qtype == 1:
        records = struct.pack(">HHHIH", 0xC00C, 1, 1, 60, 4) + socket.inet_aton(address)
    header = query[:2] + struct.pack(">HHHHH", 0x8180, 1, 1 if records else 0, 0, 0)
    s.sendto(header + question + records, peer)
    print(time.time(), "answered", qtype, flush=True)

while True:
    query, peer = s.recvfrom(512)
    print(time.time(), "query", flush=True)
    threading.Thread(target=answer, args=(query, peer), daemon=True).start()
"""

# Prints the arrival time, sender address and port and contents of each datagram to port 5902.
LISTENER = """
import socket
import time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 5902))
print("ready", flush=True)
while True:
    data, (host, port) = s.recvfrom(65536)
    print(time.time(), host, port, data.hex(), flush=True)
"""


def lines(run, name, kind=None):
    found = [line.split() for line in log_text(run, name).splitlines() if line != "ready"]
    return [line for line in found if kind is None or line[1] == kind]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=30.0,
                        help="how long after Connect the polls are counted")
    args = parse_arguments(parser, needed=("viewer",))
    need_root()

    run = TestRun("kestrovin-e2e-slow-dns-")
    with run:
        network = NetworkPair(run)
        # The name is left out of the hosts file, so that its look-up goes to the name server.
        with open(os.path.join(network.hosts_dir, "hosts"), "w") as hosts:
            hosts.write("127.0.0.1 localhost\n")
        with open(os.path.join(network.hosts_dir, "resolv.conf"), "w") as resolv:
            resolv.write(f"nameserver {network.server_ip}\n")

        server_ns = network.exec_in(network.server)
        run.processes.start(server_ns + ["/usr/bin/python3", "-c", NAME_SERVER,
                                         network.server_ip, str(ANSWER_AFTER)],
                            stdout=open_log(run, "dns.log"), stderr=subprocess.STDOUT)
        run.processes.start(server_ns + ["/usr/bin/python3", "-c", LISTENER],
                            stdout=open_log(run, "listener.log"), stderr=subprocess.STDOUT)
        for name in ("dns.log", "listener.log"):
            wait_for(lambda: "ready" in log_text(run, name), 30, f"the server's {name[:-4]}")

        xvfb = Xvfb(run.processes, run.workdir)
        viewer, window = start_viewer(run, xvfb, args.viewer,
                                      prefix=network.exec_in(network.viewer))
        xvfb.click(window, *BUTTON_CENTRE)
        connected_at = time.time()

        time.sleep(max(0.0, connected_at + args.seconds - time.time()))
        polls = [line for line in lines(run, "listener.log")
                 if float(line[0]) < connected_at + args.seconds]
        first_after = f"{float(polls[0][0]) - connected_at:.1f} s" if polls else "never"
        print(f"name server answering after {ANSWER_AFTER} s: {len(polls)} polls in "
              f"{args.seconds:.0f} s after Connect, the first after {first_after}; "
              f"{len(lines(run, 'dns.log', 'query'))} queries, "
              f"{len(lines(run, 'dns.log', 'answered'))} answered")
        check(polls, f"no poll reached the server in {args.seconds:.0f} s")
        check(float(polls[0][0]) - connected_at <= LIMIT,
              f"the first poll came {first_after} after Connect")
        check(polls[0][1:] == [network.viewer_ip, "5902", "aa"],
              f"the first poll was {polls[0][1:]}, not 0xAA from {network.viewer_ip}:5902")
        check(viewer.poll() is None, "the viewer ended by itself")
        check(run.processes.stop(viewer) == 0, "the viewer did not end cleanly on SIGTERM")
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
