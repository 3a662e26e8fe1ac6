#!/usr/bin/python3
"""Only the server drives the viewer. The viewer and the server run in two network namespaces;
the server's namespace holds a second address, another host on the server's side. Connected to
the server by its name, the viewer is sent each kind of datagram, first by the other host and
then by the server, both from port 5902: a unit list (rings appear), a state frame (the rings
change colour), an audio frame (it is recorded) and a port message (the polls move to the new
port). What the other host sends has no effect; what the server sends has. After the server's
redirect, its data comes from its new port and is still taken. Started with
--accept-any-sender, the viewer takes the other host's data too."""

import os
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
from e2e_support import (BUTTON_CENTRE, RECORDING, NetworkPair, TestFailure,  # noqa: E402
                         TestRun, Xvfb, check, check_rings, file_size, find_map_origin,
                         log_text, need_root, parse_arguments, project, start_viewer,
                         wait_for)

PORT = 5902
NEW_PORT = 5977
SETTLE = 1.5  # seconds in which the viewer would have acted on a datagram (15 ticks)

# Eight units (one state group) spread over the map, in decimal degrees.
POSITIONS = [(lat, lon) for lat in (52.2, 52.9) for lon in (5.0, 5.6, 6.2, 6.8)]


def degree_minutes(value, width):
    degrees = int(value)
    return f"{degrees * 100 + (value - degrees) * 60:0{width}.4f}"


def unit_list():
    entries = b""
    for unit in range(24):
        if unit < len(POSITIONS):
            lat, lon = POSITIONS[unit]
            entries += f"{degree_minutes(lat, 9):<12}{degree_minutes(lon, 10):<12}".encode()
        else:
            entries += b" " * 24
    return b"U" + entries


def state_word(states):
    word = 0
    for s in states:
        word = word << 3 | s
    return struct.pack(">I", word)[1:]


GPS_UNFIX = 4  # survives the ageing of states after 2.5 s without audio
STATE_FRAME = b"0" + state_word([GPS_UNFIX] * 8)  # status 48: no delay, units 0-7


def audio_frame():
    block = struct.pack("<hB", 16384, 20) + bytes((17 * n) & 0x77 for n in range(125))
    # Status 104: a delay of 40 (1000 ms) for units 8-15, which have no position.
    return bytes([64 + 40]) + state_word([0] * 8) + block + block


def drain(sock):
    """The datagrams waiting on a non-blocking socket, with their senders."""
    received = []
    while True:
        try:
            received.append(sock.recvfrom(65536))
        except BlockingIOError:
            return received


class Viewer:
    """What can be seen of the viewer from outside: its map, its recording, its polls."""

    def __init__(self, run, xvfb, network, server, server_moved):
        self.run, self.xvfb = run, xvfb
        self.network = network
        self.server, self.server_moved = server, server_moved
        self.polls = {PORT: 0, NEW_PORT: 0}
        self.origin = None

    def count_polls(self):
        for port, sock in ((PORT, self.server), (NEW_PORT, self.server_moved)):
            for data, (host, from_port) in drain(sock):
                check(data == b"\xaa" and host == self.network.viewer_ip and from_port == port,
                      f"unexpected datagram {data!r} from {host}:{from_port} at port {port}")
                self.polls[port] += 1
        return dict(self.polls)

    def screenshot(self):
        return self.xvfb.screenshot(os.path.join(self.run.workdir, "map.png"))

    def rings_show(self, state):
        """Whether all eight units' rings are drawn in the colour of `state`."""
        markers = {u: (project(*pos), {state}) for u, pos in enumerate(POSITIONS)}
        try:
            return len(check_rings(self.screenshot(), self.origin, markers)) == len(POSITIONS)
        except TestFailure:
            return False

    def recorded_frames(self):
        return (file_size(os.path.join(self.run.workdir, RECORDING)) - 44) // 800

    def polls_at_new_port(self):
        return self.count_polls()[NEW_PORT] > 0


def main():
    args = parse_arguments(needed=("viewer",))
    need_root()

    run = TestRun("kestrovin-e2e-sender-")
    with run:
        network = NetworkPair(run)
        other_ip = network.add_other_host()
        server = network.udp_socket_in(network.server, network.server_ip, PORT)
        server_moved = network.udp_socket_in(network.server, network.server_ip, NEW_PORT)
        other = network.udp_socket_in(network.server, other_ip, PORT)
        other_moved = network.udp_socket_in(network.server, other_ip, NEW_PORT)
        for sock in (server, server_moved, other, other_moved):
            run.on_exit(sock.close)

        xvfb = Xvfb(run.processes, run.workdir)
        viewer_process, window = start_viewer(run, xvfb, args.viewer,
                                              prefix=network.exec_in(network.viewer))
        viewer = Viewer(run, xvfb, network, server, server_moved)
        viewer.origin = find_map_origin(viewer.screenshot(),
                                        os.path.join(os.environ["KESTROVIN_SOURCE_DIR"],
                                                     "assets", "map.png"))
        xvfb.click(window, *BUTTON_CENTRE)
        wait_for(lambda: viewer.count_polls()[PORT] > 0, 30, "the viewer's first poll")

        to_viewer = (network.viewer_ip, PORT)
        to_moved = (network.viewer_ip, NEW_PORT)
        frames = viewer.recorded_frames
        # kind, datagram, the viewer's address, what shows its effect, and the senders in turn.
        rows = [
            ("unit list", unit_list(), to_viewer, lambda: viewer.rings_show(0)),
            ("state frame", STATE_FRAME, to_viewer, lambda: viewer.rings_show(GPS_UNFIX)),
            ("audio frame", audio_frame(), to_viewer, lambda: frames() == 1),
            ("port message", str(NEW_PORT).encode(), to_viewer, viewer.polls_at_new_port),
            ("audio after the redirect", audio_frame(), to_moved, lambda: frames() == 2),
        ]
        senders = {"the other host": (other, other_moved), "the server": (server, server_moved)}
        results = []
        for kind, datagram, address, effect in rows:
            for sender, (sock, moved_sock) in senders.items():
                (moved_sock if address == to_moved else sock).sendto(datagram, address)
                if sender == "the server":
                    seen = wait_for(effect, 20, f"the effect of {kind} from the server")
                else:
                    time.sleep(SETTLE)
                    seen = effect()
                results.append((kind, sender, bool(seen)))
                print(f"{kind:>24} from {sender:<14}: {'taken' if seen else 'no effect'}")
                check(seen == (sender == "the server"),
                      f"{kind} from {sender}: {'taken' if seen else 'no effect'}")

        check(viewer_process.poll() is None, "the viewer ended by itself")
        check(run.processes.stop(viewer_process) == 0, "the viewer did not end cleanly")
        # The other host's datagrams are logged under the link's category, with the sender.
        log = log_text(run, "viewer.log")
        check("kestrovin.link: receive: 1 datagrams from senders other than" in log and
              f"the last from {other_ip}:{PORT}" in log,
              f"the viewer's log does not tell of the other host's datagrams:\n{log}")
        forged = [r for r in results if r[1] != "the server"]
        print(f"forged datagrams taken: {sum(r[2] for r in forged)} of {len(forged)}")

        # With --accept-any-sender the other host is heard as the server is.
        folder = os.path.join(run.workdir, "any-sender")
        os.mkdir(folder)
        anyone, window = start_viewer(run, xvfb, args.viewer, "--accept-any-sender",
                                      prefix=network.exec_in(network.viewer), cwd=folder,
                                      log="any-sender.log")
        xvfb.click(window, *BUTTON_CENTRE)

        def recorded_from_other_host():
            other.sendto(audio_frame(), to_viewer)  # until the click has connected the viewer
            return file_size(os.path.join(folder, RECORDING)) > 44
        wait_for(recorded_from_other_host, 20, "the other host's audio with --accept-any-sender")
        check(run.processes.stop(anyone) == 0, "the viewer did not end cleanly")
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
