#!/usr/bin/python3
"""Load figures of the shipped viewer: CPU when idle, at the live rate and in a flood, memory,
frames sent against frames recorded, and the time to a viewable window.

The viewer runs under a private Xvfb in a network namespace of its own, joined by a veth pair
to a second namespace where this script's sender sits at the server's address (the viewer's
/etc/hosts there names it). The sender answers nothing; it pushes unit lists, audio frames and
state frames, and counts the viewer's polls. Needs root (namespaces) and Debian's
/usr/bin/python3.

    bench/viewer_load.py --viewer build/release/app/kestrovin [--live-seconds 60]

CPU comes from /proc/PID/stat in 10 ms ticks, so short phases read coarsely; the 60 s live phase
resolves 0.02 % of a core. On a machine shared with other work the CPU figures move with its
load: compare runs made under the same conditions.
"""

import argparse
import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "e2e"))
from e2e_support import (BUTTON_CENTRE, RECORDING, NetworkPair, Processes, Xvfb,  # noqa: E402
                         file_size, wait_for)

PORT = 5902
FRAME_BYTES = 260
RECORDED_PER_FRAME = 800  # 400 samples of 16 bits at 8 kHz
WAV_HEADER = 44
CLK_TCK = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")

TARGET_LIVE_CPU = 0.5  # % of a core
TARGET_RSS_MB = 32
TARGET_WINDOW_MS = 100


# --- Network ----------------------------------------------------------------------------------

class ServerNetwork(NetworkPair):
    """The viewer's namespace and the sender's, as the end-to-end tests make them."""

    def socket_in_server(self):
        """A UDP socket made inside the server's namespace (it stays there)."""
        libc = ctypes.CDLL(None, use_errno=True)
        clone_newnet = 0x40000000
        own = os.open("/proc/self/ns/net", os.O_RDONLY)
        target = os.open(f"/var/run/netns/{self.server}", os.O_RDONLY)
        try:
            if libc.setns(target, clone_newnet) != 0:
                raise OSError(ctypes.get_errno(), "setns into the server namespace")
            sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            if libc.setns(own, clone_newnet) != 0:
                raise OSError(ctypes.get_errno(), "setns back")
        finally:
            os.close(own)
            os.close(target)
        sock.bind((self.server_ip, PORT))
        sock.connect((self.viewer_ip, PORT))
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4 << 20)
        return sock


# --- Datagrams ---------------------------------------------------------------------------------

def unit_list():
    entries = b""
    for unit in range(24):
        latitude = f"{5200 + (unit % 6) * 20 + unit // 6 * 3}.{unit * 137 % 10000:04d}"
        longitude = f"00{500 + (unit // 6) * 45 + unit % 6 * 9}.0000"
        entries += f"{latitude:<12}{longitude:<12}".encode()
    return b"U" + entries


def state_word(states):
    word = 0
    for s in states:
        word = word << 3 | s
    return struct.pack(">I", word)[1:]


def audio_block(phase):
    codes = bytes((phase + 17 * n) & 0x77 for n in range(125))
    return struct.pack("<hB", 16384, 20) + codes


def audio_frame(status, states, phase=0):
    frame = bytes([status]) + state_word(states) + audio_block(phase) + audio_block(phase + 1)
    assert len(frame) == FRAME_BYTES
    return frame


class MultiSender:
    """Sends one datagram many times with one sendmmsg call per 1,024 copies."""

    class IoVec(ctypes.Structure):
        _fields_ = [("base", ctypes.c_void_p), ("len", ctypes.c_size_t)]

    class MsgHdr(ctypes.Structure):
        _fields_ = [("name", ctypes.c_void_p), ("namelen", ctypes.c_uint32),
                    ("iov", ctypes.c_void_p), ("iovlen", ctypes.c_size_t),
                    ("control", ctypes.c_void_p), ("controllen", ctypes.c_size_t),
                    ("flags", ctypes.c_int)]

    class MMsgHdr(ctypes.Structure):
        pass

    MMsgHdr._fields_ = [("hdr", MsgHdr), ("len", ctypes.c_uint)]
    MAX = 1024

    def __init__(self, sock, datagram):
        self.sock = sock
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.buffer = ctypes.create_string_buffer(datagram, len(datagram))
        self.iov = self.IoVec(ctypes.cast(self.buffer, ctypes.c_void_p), len(datagram))
        self.messages = (self.MMsgHdr * self.MAX)()
        for m in self.messages:
            m.hdr.iov = ctypes.addressof(self.iov)
            m.hdr.iovlen = 1

    def send(self, count):
        sent = 0
        while sent < count:
            n = self.libc.sendmmsg(self.sock.fileno(), self.messages, min(self.MAX, count - sent), 0)
            if n < 0:
                errno = ctypes.get_errno()
                if errno in (11, 105):  # EAGAIN, ENOBUFS: the sender's own queue is full
                    time.sleep(0.0002)
                    continue
                raise OSError(errno, "sendmmsg")
            sent += n
        return sent


# --- The viewer process ---------------------------------------------------------------------------

def cpu_split(pid):
    """CPU seconds used so far, in user space and in the kernel."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) / CLK_TCK, int(fields[12]) / CLK_TCK  # utime, stime


def cpu_seconds(pid):
    return sum(cpu_split(pid))


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def rss_breakdown(pid):
    """RSS in MB: file-backed (libraries, fonts, resources), anonymous, and shared memory."""
    rollup = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 3 and parts[2] == "kB":
                rollup[parts[0].rstrip(":")] = int(parts[1]) / 1024
    anonymous = rollup.get("Anonymous", 0)
    rss = rollup.get("Rss", 0)
    shmem = 0.0
    with open(f"/proc/{pid}/smaps") as f:
        current = ""
        for line in f:
            first = line.split()[0] if line.strip() else ""
            if "-" in first and not first.endswith(":"):
                current = line
            elif first == "Rss:" and ("SYSV" in current or "/dev/shm" in current
                                      or "memfd:" in current):
                shmem += int(line.split()[1]) / 1024
    return {"rss": rss, "file": rss - anonymous - shmem, "anonymous": anonymous,
            "shared memory": shmem, "private dirty": rollup.get("Private_Dirty", 0)}


def udp_receive_errors(pid):
    with open(f"/proc/{pid}/net/snmp") as f:
        lines = [line.split() for line in f if line.startswith("Udp:")]
    header, values = lines[0], lines[1]
    return int(values[header.index("RcvbufErrors")])


class WindowWatch:
    """Waits for the first window mapped on the X display, from a client connected before the
    viewer starts, so that the time is that of the map request itself."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display}")
        substructure_notify = 1 << 19
        self.x.XSelectInput(self.display, self.x.XDefaultRootWindow(self.display),
                            substructure_notify)
        self.x.XFlush(self.display)

    def wait_mapped(self, timeout):
        map_notify = 19
        event = (ctypes.c_long * 24)()
        deadline = time.monotonic() + timeout
        fd = self.x.XConnectionNumber(self.display)
        while time.monotonic() < deadline:
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, ctypes.byref(event))
                if ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0] == map_notify:
                    return time.monotonic()
            select.select([fd], [], [], 0.005)
        return None

    def close(self):
        self.x.XCloseDisplay(self.display)


def window_time(viewer, workdir, xvfb, processes):
    """Milliseconds from starting the viewer (alone in an empty network namespace, which
    `unshare` sets up in about a millisecond) to its window being mapped; None if not seen."""
    watch = WindowWatch(xvfb.env["DISPLAY"])
    started = time.monotonic()
    process = processes.start(["unshare", "-n", viewer], cwd=workdir, env=xvfb.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mapped = watch.wait_mapped(30)
    watch.close()
    time.sleep(0.2)
    processes.stop(process)
    os.unlink(os.path.join(workdir, RECORDING))
    return (mapped - started) * 1000 if mapped else None


class CpuShare(float):
    """% of one core, with the kernel's part of it."""

    def __new__(cls, total, kernel):
        share = super().__new__(cls, total)
        share.kernel = kernel
        return share


# --- Measuring --------------------------------------------------------------------------------

class Load:
    def __init__(self, args, workdir, net, xvfb, processes):
        self.args = args
        self.wav = os.path.join(workdir, RECORDING)
        self.net = net
        self.sock = net.socket_in_server()
        self.polls = 0
        self.frames_sent = 0
        self.window_ms = [window_time(args.viewer, workdir, xvfb, processes)
                          for _ in range(args.starts)]
        log = open(os.path.join(workdir, "viewer.log"), "w")
        self.viewer = processes.start(["ip", "netns", "exec", net.viewer, args.viewer],
                                      cwd=workdir, env=xvfb.env, stdout=log,
                                      stderr=subprocess.STDOUT)
        self.pid = self.viewer.pid  # `ip netns exec` execs the viewer in its own process
        window = xvfb.wait_window(self.viewer)
        time.sleep(1.0)  # let start-up settle before the first figures
        self.rss_started = rss_mb(self.pid)
        self.breakdown_started = rss_breakdown(self.pid)
        xvfb.click(window, *BUTTON_CENTRE)
        wait_for(lambda: self.drain_polls() or self.polls > 0, 10, "the viewer's first poll")

    def drain_polls(self):
        while True:
            try:
                self.sock.recv(64, socket.MSG_DONTWAIT)
                self.polls += 1
            except BlockingIOError:
                return False

    def sleep_until(self, moment):
        while True:
            left = moment - time.monotonic()
            if left <= 0:
                return
            time.sleep(min(left, 0.05))
            self.drain_polls()

    def recorded(self):
        return max(0, file_size(self.wav) - WAV_HEADER) // RECORDED_PER_FRAME

    def phase(self, run):
        """CPU of run() and the audio frames it sent and the viewer recorded."""
        sent0, recorded0 = self.frames_sent, self.recorded()
        cpu = run()
        self.settle()
        return cpu, (self.frames_sent - sent0, self.recorded() - recorded0)

    def cpu_over(self, run):
        """Runs run(); returns the viewer's CPU meanwhile in % of one core, and the part of
        it spent in the kernel."""
        (user0, kernel0), wall0 = cpu_split(self.pid), time.monotonic()
        run()
        (user1, kernel1), wall1 = cpu_split(self.pid), time.monotonic()
        span = wall1 - wall0
        return CpuShare(100.0 * (user1 - user0 + kernel1 - kernel0) / span,
                        100.0 * (kernel1 - kernel0) / span)

    def idle(self):
        return self.cpu_over(lambda: self.sleep_until(time.monotonic() + self.args.idle_seconds))

    def live(self):
        """20 audio frames/s, the groups in turn, a unit now and then changing state; the
        viewer's own 10 polls/s go on meanwhile."""
        self.sock.send(unit_list())
        states = [1, 2, 0, 4, 1, 3, 2, 1] * 3
        status_of = [64 + 6, 1, 2]  # group 0 carries the delay (6 x 25 ms), like a server
        seconds = self.args.live_seconds

        def run():
            start = time.monotonic()
            for k in range(int(seconds * 20)):
                self.sleep_until(start + k * 0.05)
                group = k % 3
                if k % 20 == 0:  # about once a second one unit changes its state
                    unit = (k // 20 * 7) % 24
                    states[unit] = (states[unit] + 1) % 5
                self.sock.send(audio_frame(status_of[group], states[8 * group:8 * group + 8], k))
                self.frames_sent += 1
            self.sleep_until(start + seconds)
        return self.cpu_over(run)

    def burst(self, count):
        sender = MultiSender(self.sock, audio_frame(1, [1] * 8))

        cpu0 = cpu_seconds(self.pid)
        sender.send(count)
        self.frames_sent += count
        self.settle()
        return (cpu_seconds(self.pid) - cpu0) * 1000  # ms of CPU to take the whole burst

    def flood(self, rate, seconds):
        batch = rate // 100
        sender = MultiSender(self.sock, audio_frame(2, [2] * 8))

        def run():
            start = time.monotonic()
            for k in range(int(seconds * 100)):
                self.sleep_until(start + k * 0.01)
                sender.send(batch)
                self.frames_sent += batch
            self.sleep_until(start + seconds)
        return self.cpu_over(run)

    def settle(self):
        """Waits until the recording stops growing (the viewer has taken what it got)."""
        last, still = -1, 0
        while still < 5:
            self.sleep_until(time.monotonic() + 0.1)
            now = file_size(self.wav)
            still = still + 1 if now == last else 0
            last = now


def verdict(ok):
    return "ok" if ok else "MISSED"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--viewer", required=True, help="the shipped (release) viewer binary")
    parser.add_argument("--idle-seconds", type=float, default=10)
    parser.add_argument("--live-seconds", type=float, default=60)
    parser.add_argument("--flood-rate", type=int, default=50000, help="frames/s, 10 ms batches")
    parser.add_argument("--flood-seconds", type=float, default=3)
    parser.add_argument("--burst", type=int, default=5000, help="frames sent back to back")
    parser.add_argument("--starts", type=int, default=5, help="start-ups timed for the window")
    args = parser.parse_args()
    args.viewer = os.path.abspath(args.viewer)
    if os.geteuid() != 0:
        print("needs root to create network namespaces")
        return 77

    workdir = tempfile.mkdtemp(prefix="kestrovin-load-")
    processes = Processes()
    net = ServerNetwork()
    try:
        xvfb = Xvfb(processes, workdir)
        load = Load(args, workdir, net, xvfb, processes)
        idle_cpu = load.idle()
        live_cpu, live = load.phase(load.live)
        burst_cpu, burst = load.phase(lambda: load.burst(args.burst))
        flood_cpu, flood = load.phase(lambda: load.flood(args.flood_rate, args.flood_seconds))
        rss_flood = rss_mb(load.pid)
        breakdown_flood = rss_breakdown(load.pid)
        kernel_drops = udp_receive_errors(load.pid)
        polls = load.polls
        load.viewer.send_signal(signal.SIGTERM)
        load.viewer.wait(20)
    finally:
        processes.stop_all()
        net.close()

    b = load.breakdown_started
    f = breakdown_flood
    seen = sorted(t for t in load.window_ms if t is not None)
    median = seen[len(seen) // 2] if len(seen) == len(load.window_ms) else None
    window = f"{median:.0f} ms" if median is not None else "not seen"
    print(f"viewer: {args.viewer}")
    print(f"window viewable after exec   {window:>10}   target < {TARGET_WINDOW_MS} ms: "
          f"{verdict(median is not None and median < TARGET_WINDOW_MS)} (median of "
          f"{', '.join(f'{t:.0f}' for t in seen)})")
    print(f"idle CPU ({args.idle_seconds:.0f} s, polling)    {idle_cpu:8.2f} %   of one core "
          f"({idle_cpu.kernel:.2f} in the kernel)")
    print(f"live CPU ({args.live_seconds:.0f} s, 20 frames/s) {live_cpu:8.2f} %   "
          f"target < {TARGET_LIVE_CPU} %: {verdict(live_cpu < TARGET_LIVE_CPU)} "
          f"({live_cpu / TARGET_LIVE_CPU:.2f} x target; {live_cpu.kernel:.2f} in the kernel)")
    print(f"burst CPU ({args.burst} back to back) {burst_cpu:6.0f} ms   in all, to take the burst")
    print(f"flood CPU ({args.flood_rate}/s, {args.flood_seconds:.0f} s)  {flood_cpu:8.2f} %   of one "
          f"core while it lasts ({flood_cpu.kernel:.2f} in the kernel)")
    for name, value in (("RSS after start-up", load.rss_started), ("RSS after flood", rss_flood)):
        print(f"{name:<28} {value:8.1f} MB  target < {TARGET_RSS_MB} MB: "
              f"{verdict(value < TARGET_RSS_MB)} ({value / TARGET_RSS_MB:.2f} x target)")
    print("RSS parts, start-up / flood: " + ", ".join(
        f"{k} {b[k]:.1f} / {f[k]:.1f} MB" for k in ("file", "anonymous", "shared memory",
                                                     "private dirty")))
    for name, (sent, recorded) in (("live", live), (f"burst of {args.burst}", burst),
                                   (f"flood at {args.flood_rate}/s", flood)):
        print(f"frames sent / recorded, {name:<18} {sent:7d} / {recorded:<7d} lost {sent - recorded}"
              f", target 0: {verdict(sent == recorded)}")
    print(f"frames sent / recorded, in all {load.frames_sent} / {load.recorded()}")
    print(f"kernel receive-buffer drops    {kernel_drops:8d}")
    print(f"polls received                 {polls:8d}")
    shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
