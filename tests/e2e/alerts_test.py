#!/usr/bin/python3
"""Alerts from the shipped viewer: the viewer in a network namespace, fed by a small server of
the test's own in the other one, with a private session bus. A unit goes offline, a watched
unit talks, the server falls silent for longer than the watchdog and comes back. With the
test's notification service on the bus, the viewer sends one notification for each, with the
expected words, and a click on one brings the window to the front. With no service on the
bus, the same alerts appear in the window and in the log output, and the polls keep their
100 ms pace meanwhile."""

import argparse
import json
import os
import re
import socket
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
from e2e_support import (BUTTON_CENTRE, NetworkPair, TestRun, Xvfb, check,  # noqa: E402
                         need_root, open_log, start_viewer, wait_for)

SERVICE = os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e",
                       "notification_service.py")
PORT = 5902
SILENT_FROM, SILENT_UNTIL = 5.0, 16.5  # seconds after the first poll: past the watchdog
TALK_FROM, TALK_UNTIL = 3.0, 4.0
OFFLINE_WORD = 3 << 15  # group 0: unit index 2 (unit 3) "Offline"
TALKING_WORD = 1 << 9  # unit index 4 (unit 5) "RX active"
POSITION = "52°30.60′ N 6°05.30′ E"
NOTICE_COLOUR = (255, 244, 160)

SETTINGS = """[alerts]
link=true
[units]
3\\name=Ambulance 12
3\\offline=true
5\\watch=true
"""

EXPECTED = [
    ("Unit 3 (Ambulance 12) is offline", rf"At \d\d:\d\d:\d\d, at {POSITION}\."),
    ("Unit 5 is talking", r"At \d\d:\d\d:\d\d, position unknown\."),
    ("Link to the server lost", r"At \d\d:\d\d:\d\d: nothing has come from the server for 10 s\."),
    ("Link to the server back", r"At \d\d:\d\d:\d\d\."),
]


def entry(lat, lon):
    text = lat.ljust(12) + lon
    return text.ljust(24).encode()


def serve(poll_log):
    """The server: answers each poll with a state frame (two audio frames while unit 5 talks),
    a unit list at first, and nothing at all during the silence. Logs each poll's time."""
    units = b"U" + entry("5222.2000", "00453.4000") + entry("5313.2000", "00634.2000") + \
        entry("5230.6000", "00605.3000") + b" " * 24 * 21
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("0.0.0.0", PORT))
    first = None
    with open(poll_log, "a") as log:
        while True:
            data, peer = sock.recvfrom(2048)
            now = time.monotonic()
            if data != b"\xaa":
                continue
            log.write(f"{now}\n")
            log.flush()
            if first is None:
                first = now
                sock.sendto(units, peer)
            t = now - first
            if SILENT_FROM <= t < SILENT_UNTIL:
                continue
            if TALK_FROM <= t < TALK_UNTIL:
                word = OFFLINE_WORD | TALKING_WORD
                frame = bytes([0x40, word >> 16 & 255, word >> 8 & 255, word & 255])
                frame += (b"\x00" * 4 + b"\x00" * 124) * 2
                sock.sendto(frame, peer)
                sock.sendto(frame, peer)
            else:
                sock.sendto(bytes([0x00, OFFLINE_WORD >> 16, OFFLINE_WORD >> 8 & 255, 0]), peer)


def recorded(path):
    try:
        with open(path) as record:
            text = record.read()
    except FileNotFoundError:
        return []
    return [json.loads(line) for line in text.splitlines() if line]


def start_bus(run):
    folder = os.path.join(run.workdir, "bus")
    os.makedirs(folder)
    bus = run.processes.start(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                               f"--address=unix:path={folder}/socket"],
                              stdout=subprocess.PIPE, text=True)
    return bus.stdout.readline().strip()


def run_viewer(run, args, network, xvfb, address, tag):
    """Starts the viewer with the settings and the bus, and the server; presses Connect."""
    config = os.path.join(run.workdir, f"config-{tag}")
    os.makedirs(os.path.join(config, "kestrovin"))
    with open(os.path.join(config, "kestrovin", "kestrovin.conf"), "w") as settings:
        settings.write(SETTINGS)
    env = dict(xvfb.env, DBUS_SESSION_BUS_ADDRESS=address, XDG_CONFIG_HOME=config,
               XDG_DATA_HOME=os.path.join(run.workdir, f"data-{tag}"))
    folder = os.path.join(run.workdir, f"viewer-{tag}")
    os.makedirs(folder)
    viewer, window = start_viewer(run, xvfb, args.viewer, prefix=network.exec_in(network.viewer),
                                  cwd=folder, env=env, log=f"viewer-{tag}.log")
    polls = os.path.join(run.workdir, f"polls-{tag}.log")
    server = run.processes.start(
        [*network.exec_in(network.server), sys.executable, os.path.abspath(__file__),
         "--serve", polls], stdout=open_log(run, f"server-{tag}.log"), stderr=subprocess.STDOUT)
    time.sleep(0.5)
    xvfb.click(window, *BUTTON_CENTRE)
    return viewer, window, server, polls, folder


def logged_alerts(folder):
    """The alerts the shift log beside the recording kept: (kind, unit number, words)."""
    with sqlite3.connect(f"file:{os.path.join(folder, 'Kestrovin.sqlite')}?mode=ro",
                         uri=True) as db:
        return db.execute("SELECT kind, value, text FROM log_events WHERE kind LIKE 'alert%' "
                          "ORDER BY utc").fetchall()


def with_service(run, args, network, xvfb, address):
    record = os.path.join(run.workdir, "notifications.jsonl")
    service_env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
    service = run.processes.start(["/usr/bin/python3", SERVICE, "--record", record],
                                  env=service_env, stdout=subprocess.PIPE, text=True)
    check(service.stdout.readline().strip() == "serving", "the notification service did not start")
    viewer, window, server, _, folder = run_viewer(run, args, network, xvfb, address, "desktop")

    wait_for(lambda: len(recorded(record)) >= len(EXPECTED), 60, "the four notifications")
    time.sleep(1.0)  # nothing more comes
    notes = recorded(record)
    check(len(notes) == len(EXPECTED),
          f"{len(notes)} notifications: {[n['summary'] for n in notes]}")
    for note, (summary, body) in zip(notes, EXPECTED):
        check(note["summary"] == summary, f"summary {note['summary']!r}, expected {summary!r}")
        check(re.fullmatch(body, note["body"]), f"body {note['body']!r} for {summary!r}")
        check(note["app_name"] == "Kestrovin" and note["app_icon"] == "org.kestrovin.viewer",
              f"sent as {note['app_name']!r} with icon {note['app_icon']!r}")
        check("default" in note["actions"], f"no default action in {note['actions']}")

    # Another window covers the viewer's top-left corner; a click on the notification brings
    # the viewer back to the front.
    other = run.processes.start(["xmessage", "-name", "other", "-geometry", "200x100+0+0",
                                 "other window"], env=xvfb.env)
    other_window = wait_for(lambda: xvfb.window("other"), 30, "the other window")
    xvfb.run(["xdotool", "windowraise", other_window])

    def corner():
        shot = xvfb.screenshot(os.path.join(run.workdir, "corner.png"))
        return shot[5:95, 5:195].copy()
    time.sleep(0.5)
    covered = corner()
    clicked = subprocess.run(["gdbus", "call", "--address", address, "--dest",
                              "org.freedesktop.Notifications", "--object-path",
                              "/org/freedesktop/Notifications", "--method",
                              "org.kestrovin.Test.Click", str(notes[0]["id"])],
                             capture_output=True, text=True)
    check(clicked.returncode == 0, f"gdbus call failed: {clicked.stderr}")
    wait_for(lambda: (corner() != covered).any(), 30, "the viewer's window to come to the front")
    for process in (other, server, viewer, service):
        run.processes.stop(process)

    # Every alert is in the shift log, in the words of its notification.
    kept = logged_alerts(folder)
    check([(kind, unit) for kind, unit, _ in kept] ==
          [("alert_offline", 3), ("alert_talking", 5), ("alert_link_lost", 0),
           ("alert_link_back", 0)], f"the shift log kept {kept}")
    for (_, _, text), (summary, _) in zip(kept, EXPECTED):
        check(text.startswith(summary + ". At "), f"{text!r} kept for {summary!r}")
    print(f"desktop: {len(notes)} notifications as expected, each kept in the shift log; "
          "a click raised the window")


def without_service(run, args, network, xvfb, address):
    viewer, window, server, polls, _ = run_viewer(run, args, network, xvfb, address, "window")
    log_path = os.path.join(run.workdir, "viewer-window.log")

    def logged():
        with open(log_path) as log:
            return log.read()
    wait_for(lambda: "Unit 3 (Ambulance 12) is offline" in logged(), 60,
             "the offline alert in the log output")
    shot = xvfb.screenshot(os.path.join(run.workdir, "notice.png"))
    strip = (shot[6:16, 4:615] == NOTICE_COLOUR).all(axis=2).mean()
    check(strip > 0.5, f"no notice over the map: {strip:.0%} of its strip in its colour")
    wait_for(lambda: "Link to the server back" in logged(), 60, "the link's return in the log")
    for summary, _ in EXPECTED:
        check(summary in logged(), f"{summary!r} not in the log output")

    with open(polls) as log:
        times = [float(line) for line in log if line.strip()]
    gaps = [b - a for a, b in zip(times, times[1:])]
    span = times[-1] - times[0]
    check(abs(len(gaps) / span - 10) < 1.0, f"{len(gaps)} polls in {span:.1f} s")
    check(max(gaps) < 0.3, f"a gap of {max(gaps) * 1000:.0f} ms between two polls")
    for process in (server, viewer):
        run.processes.stop(process)
    print(f"window: notice shown, {len(gaps)} polls in {span:.1f} s, longest gap "
          f"{max(gaps) * 1000:.0f} ms")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--serve")
    parser.add_argument("--viewer")
    parser.add_argument("--demo")
    args = parser.parse_args()
    if args.serve:
        serve(args.serve)
        return 0
    need_root()
    run = TestRun("kestrovin-e2e-alerts-")
    with run:
        network = NetworkPair(run)
        xvfb = Xvfb(run.processes, run.workdir)
        address = start_bus(run)
        with_service(run, args, network, xvfb, address)
        without_service(run, args, network, xvfb, address)
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
