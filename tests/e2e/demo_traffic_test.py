#!/usr/bin/python3
"""The demo server's own traffic rules, on loopback in a namespace of the test's own: in
answer-polls mode only a peer that polled within the last two seconds gets data; after the
redirect, data goes out from the new port and a poll that still reaches the old port is
answered with the new port; every datagram sent is in the record, byte for byte; SIGTERM ends
the server with code 0. The redirect counts from the first poll: a client that comes late
(here on purpose, later than the redirect is due after the start) still sees all of it."""

import os
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
from e2e_support import (TestRun, check, enter_network_namespace, parse_arguments,  # noqa: E402
                         read_record, start_demo, wait_for)

POLL = b"\xaa"
REDIRECT_AFTER = 4


class Peer:
    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind(("127.0.0.1", 0))
        self.socket.settimeout(0.02)
        self.received = []  # (arrival time, bytes, source port)

    def poll(self, port):
        self.socket.sendto(POLL, ("127.0.0.1", port))

    def drain(self):
        try:
            while True:
                data, source = self.socket.recvfrom(2048)
                self.received.append((time.time(), data, source[1]))
        except socket.timeout:
            pass

    def poll_for(self, port, seconds):
        end = time.time() + seconds
        while time.time() < end:
            self.poll(port)
            self.drain()
            time.sleep(0.08)


def main():
    args = parse_arguments(needed=["demo"])
    enter_network_namespace()

    run = TestRun("kestrovin-e2e-demo-")
    workdir, processes = run.workdir, run.processes
    record_path = os.path.join(workdir, "record.jsonl")
    with run:
        demo = start_demo(run, args.demo, "--answer-polls", "--redirect-after",
                          str(REDIRECT_AFTER), "--duration", "120", "--record", record_path)
        time.sleep(REDIRECT_AFTER + 0.5)  # a late client
        polled, silent = Peer(), Peer()
        silent.poll(5902)  # one poll, then quiet: data for two seconds at most
        polled.poll_for(5902, 1.5)
        started = wait_for(lambda: read_record(record_path), 30, "the first data")[0]
        started = started["time"] - started["t"]  # the first poll, on the wall clock

        wait_for(lambda: time.time() > started + REDIRECT_AFTER + 0.5, 30, "the redirect")
        polled.poll_for(5902, 0.5)  # a straggler on the old port is told the new one
        announcements = [d for _, d, _ in polled.received if d == b"5950"]
        check(len(announcements) >= 2, f"{len(announcements)} port messages, want 2 or more")
        polled.poll_for(5950, 1.5)
        check(processes.stop(demo) == 0, "the demo did not stop cleanly on SIGTERM")
        polled.drain()  # what was sent until the end waits in the socket buffers
        silent.drain()

        record = read_record(record_path)
        sent = {}
        for line in record:
            for to in line["to"]:
                sent.setdefault(to, []).append(line)
        silent_name = f"127.0.0.1:{silent.socket.getsockname()[1]}"
        polled_name = f"127.0.0.1:{polled.socket.getsockname()[1]}"
        late = [line for line in sent.get(silent_name, []) if line["t"] > 2.5]
        check(not late, f"{len(late)} datagrams went to a peer that stopped polling")
        check(len(silent.received) == len(sent.get(silent_name, [])),
              "the peer that polled once did not get what the record says")
        data = [(t, d, p) for t, d, p in polled.received if d != b"5950"]
        check({p for _, _, p in data} == {5902, 5950}, "data did not come from both ports")
        check(len(data) == len([ln for ln in sent[polled_name] if ln["kind"] != "port"]),
              "the polled peer did not get every datagram the record lists")
        for (_, datagram, _), line in zip(data, [ln for ln in sent[polled_name]
                                                 if ln["kind"] != "port"]):
            if line["kind"] == "audio":
                check(datagram.hex() == line["hex"], "an audio frame differs from its record")
            else:
                check(len(datagram) == {"units": 577, "state": 4}[line["kind"]],
                      f"a {line['kind']} datagram of {len(datagram)} bytes")
        print(f"{len(data)} datagrams to the polling peer through 5902 and 5950, "
              f"{len(silent.received)} to the one that stopped")
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
